#pragma once

#include "LdapSource.h"

#include <QDialog>
#include <atomic>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TAdminPanel;
class TAppData;

// "Загрузить из LDAP…" of velmadm's window and of the client's "Администратор" page: the
// directory server's address, account, password, mapping and CA file (proposed from the
// configuration's LDAP lines); "Проверить" reads the directory and shows the first people as
// they would be stored, with their count and what would be left out; "Загрузить" reads it
// into the administration panel's buffer and closes. A read runs on a thread of its own,
// with a bar and "Отмена"; nothing reaches the buffer unless the whole read succeeded.
class TLdapDialog : public QDialog
{
    Q_OBJECT
public:
    TLdapDialog(TAdminPanel& panel, TAppData& appData, QWidget* parent = nullptr);
    ~TLdapDialog() override;

    // Opens the dialog over parent; whether people were loaded into the buffer.
    static bool Open(TAdminPanel& panel, TAppData& appData, QWidget* parent);

    static constexpr int kPreviewRows = 20;

    // The buttons' work; each returns once the read ended.
    void Check();
    void Load();
    void Cancel();
    // Esc, "Закрыть" or the close box; while reading it cancels the read instead.
    void reject() override;
    bool Loaded() const { return m_loaded; }
    bool Reading() const { return m_reading; }

    Ldap::TSettings Settings() const;

    QLineEdit* EditUrl() const { return m_editUrl; }
    QLineEdit* EditUser() const { return m_editUser; }
    QLineEdit* EditPassword() const { return m_editPassword; }
    QComboBox* ComboMap() const { return m_comboMap; }
    QLineEdit* EditCaFile() const { return m_editCaFile; }
    QPushButton* BtnCheck() const { return m_btnCheck; }
    QPushButton* BtnLoad() const { return m_btnLoad; }
    QPushButton* BtnCancel() const { return m_btnCancel; }
    QTableWidget* Preview() const { return m_preview; }
    QLabel* Summary() const { return m_summary; }

signals:
    // Entries read so far, after every page.
    void Progressed(int entries);

private:
    // Reads with the fields' settings on a thread of its own while the dialog keeps
    // answering; no value when the read failed (said) or was cancelled.
    std::optional<Ldap::TResult> Read();
    void ShowPreview(const Ldap::TResult& result);
    void SetReading(bool on);

    TAdminPanel& m_panel;
    TAppData& m_app;
    std::atomic<bool> m_cancel = false;
    bool m_reading = false;
    bool m_loaded = false;

    QLineEdit* m_editUrl;
    QLineEdit* m_editUser;
    QLineEdit* m_editPassword;
    QComboBox* m_comboMap;
    QLineEdit* m_editCaFile;
    QPushButton* m_btnCaFile;
    QPushButton* m_btnCheck;
    QPushButton* m_btnLoad;
    QPushButton* m_btnClose;
    QPushButton* m_btnCancel;
    QTableWidget* m_preview;
    QLabel* m_summary;
    QProgressBar* m_progress;
};
