#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TAppData;

// "Экспорт и печать": the shared options on taking the directory out of the client: who may
// export and print the list (everyone, administrators, nobody) and the organisation's title
// printed on the list's pages. Reached from the options dialogs of the "Администратор" page
// and of velmadm (their context menu, Ctrl+E), so that neither dialog changes its face.
class TSharingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TSharingDialog(TAppData& appData, QWidget* parent = nullptr);

    QComboBox* WhoBox() const { return m_who; }
    QLineEdit* TitleEdit() const { return m_title; }
    void accept() override;

private:
    TAppData& m_appData;
    QComboBox* m_who = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_state = nullptr;
};
