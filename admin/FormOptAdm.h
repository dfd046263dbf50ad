#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class TAppData;

namespace VelmAdm {

// VelmAdm's "Настройки": the two refresh periods shown; the workbook path, the call directory
// and the outside-line prefix present but hidden, written back as they were loaded; the hidden
// "обновить структуру".
class TFormOptVelm : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOptVelm(TAppData& appData, QWidget* parent = nullptr);

    void BtnOkClick();
    void BtnRefreshClick();

    QLineEdit* EditTimeout1() const { return m_editTimeout1; }
    QLineEdit* EditTimeout2() const { return m_editTimeout2; }
    QLineEdit* FilenameEdit() const { return m_filenameEdit; }
    QLineEdit* DirectoryRing() const { return m_directoryRing; }
    QLineEdit* EditPrefix() const { return m_editPrefix; }
    QPushButton* BtnRefresh() const { return m_btnRefresh; }
    // The option that forbids the desks' local copies of the directory, in the context menu.
    QAction* NoCopies() const { return m_noCopies; }

protected:
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown

private:
    void FormCreate();

    TAppData& m_appData;
    QLineEdit* m_editTimeout1;
    QLineEdit* m_editTimeout2;
    QLineEdit* m_filenameEdit;
    QLineEdit* m_directoryRing;
    QLineEdit* m_editPrefix;
    QPushButton* m_btnOk;
    QPushButton* m_btnEsc;
    QPushButton* m_btnRefresh;
    QAction* m_noCopies;
};

} // namespace VelmAdm
