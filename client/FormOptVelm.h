#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TAppData;

// "Настройки": the numbered options every client uses (periods, workbook, call directory,
// outside-line prefix), kept in the database.
class TFormOptVelm : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOptVelm(TAppData& appData, QWidget* parent = nullptr);

    void BtnOkClick();
    QLineEdit* EditTimeout1() const { return m_editTimeout1; }
    QLineEdit* EditTimeout2() const { return m_editTimeout2; }
    QLineEdit* FilenameEdit() const { return m_filenameEdit; }
    QLineEdit* DirectoryRing() const { return m_directoryRing; }
    QLineEdit* EditPrefix() const { return m_editPrefix; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FilenameEditButtonClick();
    void DirectoryRingButtonClick();

    TAppData& m_appData;
    QLineEdit* m_editTimeout1;
    QLineEdit* m_editTimeout2;
    QLineEdit* m_filenameEdit;
    QLineEdit* m_directoryRing;
    QLineEdit* m_editPrefix;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};
