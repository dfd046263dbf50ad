#include "AccountEditor.h"

#include "Accounts.h"
#include "MemData.h"
#include "Password.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QSqlQuery>
#include <QVariant>

TAccountEditor::TAccountEditor(TAppData& appData, TMemData& memDBTel, QObject* parent)
    : QObject(parent), m_app(appData), m_memDBTel(memDBTel)
{
    // The editor follows the selected person, also when the view is filled anew.
    connect(&m_memDBTel, &TMemData::AfterScroll, this, &TAccountEditor::MemDBTelAfterScroll);
    connect(&m_memDBTel, &TMemData::LayoutReset, this, &TAccountEditor::MemDBTelAfterScroll);
}

bool TAccountEditor::GetLinkUserName(QString* userName)
{
    userName->clear();
    if (m_memDBTel.IsEmpty())
        return false;
    QSqlQuery row = m_app.Select(QStringLiteral("SELECT USER_NAME FROM ") + TAppData::kUsers +
                                     QStringLiteral(" WHERE NAME = ?"),
                                 {m_memDBTel.AsString(QStringLiteral("name"))});
    if (!row.next())
        return false;
    *userName = row.value(0).toString();
    return true;
}

void TAccountEditor::MemDBTelAfterScroll()
{
    QString userName;
    bool linked = false;
    try {
        linked = GetLinkUserName(&userName);
    } catch (const std::exception&) {
        // No server or no table: the editor shows no account.
    }
    emit ShowAccount(userName);
    m_state.BtnUserDelEnabled = linked;
    m_state.BtnUserOkEnabled = false;
    emit Changed();
}

void TAccountEditor::EditUserNameChange()
{
    m_state.BtnUserOkEnabled = true;
    emit Changed();
}

bool TAccountEditor::LoginTakenByOther(const QString& userName, const QString& name)
{
    const QString where = QStringLiteral(" WHERE USER_NAME = ? AND NAME <> ?");
    if (m_app.IsClient()) {
        const QString count = m_app.GetMySQLQ(QStringLiteral("SELECT COUNT(*) AS CNT FROM ") +
                                                  TAppData::kUsers + where,
                                              {userName, name});
        if (count == QStringLiteral("0"))
            return false;
        prompts().Message(QStringLiteral("Внимание! Учетная запись: ") + userName +
                          QStringLiteral(" - уже существует.\nВыберите другое имя пользователя."));
        return true;
    }
    const QString owner = m_app.GetMySQLQ1(
        QStringLiteral("SELECT MIN(NAME) FROM ") + TAppData::kUsers + where, {userName, name});
    if (owner.isEmpty() || owner == QStringLiteral("NULL"))
        return false;
    prompts().Message(QStringLiteral("Внимание!\nУчетная запись: ") + userName +
                      QStringLiteral(" - уже существует.\nПринадлежит пользователю - ") + owner +
                      QStringLiteral("\n\nВыберите другое имя пользователя."));
    return true;
}

void TAccountEditor::BtnUserOkClick(const QString& userName, const QString& password)
{
    if (m_memDBTel.IsEmpty())
        return;
    const QString name = m_memDBTel.AsString(QStringLiteral("name"));
    if (LoginTakenByOther(userName, name))
        return;
    QString linkedName;
    const bool linked = GetLinkUserName(&linkedName);
    // A password is written only in full: refuse before anything is stored.
    if (!linked || !password.isEmpty())
        Accounts::RequireWideColumn(m_app);
    m_state.BtnUserOkEnabled = false;
    emit Changed();
    if (linked) {
        if (password.isEmpty())
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kUsers +
                           QStringLiteral(" SET USER_NAME = ?, DATEOP = NOW() WHERE NAME = ?"),
                       {userName, name});
        else
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kUsers +
                           QStringLiteral(" SET USER_NAME = ?, USER_PSW = ?, DATEOP = NOW() "
                                          "WHERE NAME = ?"),
                       {userName, Password::Hash(password), name});
    } else {
        m_app.Exec(QStringLiteral("INSERT INTO ") + TAppData::kUsers +
                       QStringLiteral(" (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                                      "VALUES (?, ?, ?, ?, NOW())"),
                   {name, m_memDBTel.AsString(QStringLiteral("tel_in")), userName,
                    Password::Hash(password)});
    }
}

void TAccountEditor::BtnUserDelClick(const QString& userName)
{
    if (!prompts().AskYesNo(QStringLiteral("Внимание! Учетная запись: ") + userName +
                            QStringLiteral(" - будет удалена.\nПродолжить удаление?")))
        return;
    m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kUsers +
                   QStringLiteral(" WHERE USER_NAME = ?"),
               {userName});
    MemDBTelAfterScroll();
}
