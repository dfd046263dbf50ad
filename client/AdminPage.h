#pragma once

#include "AccountEditor.h"
#include "AdminPanel.h"
#include "MemData.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TAppData;
class TNvDBGrid;

// The client's "Администратор" page (PanelAdmin): the workbook import into the directory
// itself, the database view, the administrator's connection, the database actions and the
// call switch. The work is the administration library's TAdminPanel; this page shows its
// state and forwards the clicks.
class TAdminPage : public QWidget
{
    Q_OBJECT
public:
    // memTel: the client's directory dataset, which the import fills.
    TAdminPage(TAppData& appData, TMemData& memTel, QWidget* parent = nullptr);

    TAdminPanel& Panel() { return m_panel; }
    TAccountEditor& AccountEditor() { return m_accountEditor; }
    TMemData& MemDBTel() { return m_memDBTel; }

    // The connection fields and the workbook path as the window's start fills them.
    void SetFields(const QString& server, const QString& user, const QString& password,
                   const QString& workbook);
    // Writes the fields into the panel (before every action that reads them).
    void TakeFields();

    void BtnImportClick();
    void BtnConnectClick();

    QComboBox* FilenameEdit() const { return m_filenameEdit; }
    QLineEdit* EditUserName() const { return m_editUserName; }
    QLineEdit* EditPSW() const { return m_editPSW; }
    QPushButton* BtnUserOk() const { return m_btnUserOk; }
    QPushButton* BtnUserDel() const { return m_btnUserDel; }
    QLineEdit* EditServerAdr() const { return m_editServerAdr; }
    QLineEdit* EditUserRoot() const { return m_editUserRoot; }
    QLineEdit* EditUserPSW() const { return m_editUserPSW; }
    QPushButton* BtnImport() const { return m_btnImport; }
    QPushButton* BtnDel() const { return m_btnDel; }
    QPushButton* BtnConnect() const { return m_btnConnect; }
    QLabel* TextConnect() const { return m_textConnect; }
    QCheckBox* CBoxRing() const { return m_cBoxRing; }
    QPushButton* BtnCreateVELM() const { return m_btnCreateVELM; }
    QPushButton* BtnDelVELM() const { return m_btnDelVELM; }
    QPushButton* BtnSaveVELM() const { return m_btnSaveVELM; }
    QPushButton* BtnTruncTableBook() const { return m_btnTruncTableBook; }
    QPushButton* BtnTimeOption() const { return m_btnTimeOption; }
    QLabel* LMemTelCnt() const { return m_lMemTelCnt; }
    QLabel* LMemDBTelCnt() const { return m_lMemDBTelCnt; }
    QLabel* LTimer3() const { return m_lTimer3; }
    QProgressBar* Indicator() const { return m_indicator; }

signals:
    // The directory dataset was filled by an import or a load (the window prepares its search).
    void DirectoryChanged();

private:
    void ShowState();
    void ShowProgress(int done, int total);
    void ConnectAccountEditor();

    TAppData& m_appData;
    TMemData& m_memTel;
    TMemData m_memDBTel;
    TAdminPanel m_panel;
    TAccountEditor m_accountEditor;

    QPushButton* m_btnImport;
    QComboBox* m_filenameEdit;
    QPushButton* m_btnBrowse;
    QPushButton* m_btnDel;
    QLabel* m_lMemTelCnt;
    TNvDBGrid* m_gridXLS;
    QLabel* m_lMemDBTelCnt;
    TNvDBGrid* m_gridSQL;
    QLineEdit* m_editUserName;
    QLineEdit* m_editPSW;
    QPushButton* m_btnUserOk;
    QPushButton* m_btnUserDel;
    QLineEdit* m_editServerAdr;
    QLineEdit* m_editUserRoot;
    QLineEdit* m_editUserPSW;
    QPushButton* m_btnConnect;
    QLabel* m_textConnect;
    QCheckBox* m_cBoxRing;
    QPushButton* m_btnCreateVELM;
    QPushButton* m_btnDelVELM;
    QPushButton* m_btnSaveVELM;
    QPushButton* m_btnTruncTableBook;
    QPushButton* m_btnTimeOption;
    QLabel* m_lTimer3;
    QProgressBar* m_indicator;
};
