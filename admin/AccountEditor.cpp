/*
 * Shows, stores and deletes the login account of the person on the current record of the database
 * view. A scroll or refill of that view leads to MemDBTelAfterScroll, which looks the account up,
 * emits ShowAccount with its login name and resets the button flags; Changed then tells the window
 * to read them. Both clicks work on row IDs that OwnRows finds afresh from the record's name and
 * tel_in, so no ID is kept between calls. Database errors leave the clicks as exceptions, while
 * the lookup on scrolling swallows them.
 */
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

QList<int> TAccountEditor::OwnRows()
{
    if (m_memDBTel.IsEmpty())
        return {};
    return Accounts::OwnRows(m_app, m_memDBTel.AsString(QStringLiteral("name")),
                             m_memDBTel.AsString(QStringLiteral("tel_in")));
}

bool TAccountEditor::GetLinkUserName(QString* userName)
{
    // Cleared first, so that a person without an account, or an exception further down, leaves the
    // caller an empty name.
    userName->clear();
    const QList<int> own = OwnRows();
    if (own.isEmpty())
        return false;
    // When a person has several rows, the first one's login name stands for them all;
    // BtnUserOkClick writes one name to every row.
    QSqlQuery row = m_app.Select(QStringLiteral("SELECT USER_NAME FROM ") + TAppData::kUsers +
                                     QStringLiteral(" WHERE ID = ?"),
                                 {own.first()});
    if (row.next())
        *userName = row.value(0).toString();
    // The result rests on the rows found, not on the name: an account with an empty USER_NAME
    // still counts as linked and can be deleted.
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
    // A freshly shown account has nothing to apply. The flags are set after ShowAccount, so
    // filling the fields cannot leave the button enabled.
    m_state.BtnUserOkEnabled = false;
    emit Changed();
}

void TAccountEditor::EditUserNameChange()
{
    m_state.BtnUserOkEnabled = true;
    emit Changed();
}

bool TAccountEditor::LoginTakenByOther(const QString& userName, const QList<int>& own)
{
    // A login name belongs to one person: the rows of a namesake are another person's.
    const QString holder = Accounts::LoginHolder(m_app, userName, own);
    if (holder.isEmpty())
        return false;
    if (m_app.IsClient())
        prompts().Message(QStringLiteral("Внимание! Учетная запись: ") + userName +
                          QStringLiteral(" - уже существует.\nВыберите другое имя пользователя."));
    else
        prompts().Message(QStringLiteral("Внимание!\nУчетная запись: ") + userName +
                          QStringLiteral(" - уже существует.\nПринадлежит пользователю - ") + holder +
                          QStringLiteral("\n\nВыберите другое имя пользователя."));
    return true;
}

void TAccountEditor::BtnUserOkClick(const QString& userName, const QString& password)
{
    if (m_memDBTel.IsEmpty())
        return;
    const QString name = m_memDBTel.AsString(QStringLiteral("name"));
    const QString telIn = m_memDBTel.AsString(QStringLiteral("tel_in"));
    const QList<int> own = OwnRows();
    if (LoginTakenByOther(userName, own))
        return;
    // A password is written only in full: refuse before anything is stored.
    if (own.isEmpty() || !password.isEmpty())
        Accounts::RequireWideColumn(m_app);
    // Reached after the checks, so a refused login name leaves the button enabled for another try.
    m_state.BtnUserOkEnabled = false;
    emit Changed();
    if (own.isEmpty()) {
        // A new account gets the hash even of an empty password, which is why the column width was
        // checked for this case too.
        m_app.Exec(QStringLiteral("INSERT INTO ") + TAppData::kUsers +
                       QStringLiteral(" (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                                      "VALUES (?, ?, ?, ?, NOW())"),
                   {name, telIn, userName, Password::Hash(password)});
        return;
    }
    for (int id : own) {
        if (password.isEmpty())
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kUsers +
                           QStringLiteral(" SET USER_NAME = ?, DATEOP = NOW() WHERE ID = ?"),
                       {userName, id});
        else
            m_app.Exec(QStringLiteral("UPDATE ") + TAppData::kUsers +
                           QStringLiteral(" SET USER_NAME = ?, USER_PSW = ?, DATEOP = NOW() "
                                          "WHERE ID = ?"),
                       {userName, Password::Hash(password), id});
    }
}

void TAccountEditor::BtnUserDelClick(const QString& userName)
{
    // userName serves the question's text; the rows to delete come from the selected record.
    if (!prompts().AskYesNo(QStringLiteral("Внимание! Учетная запись: ") + userName +
                            QStringLiteral(" - будет удалена.\nПродолжить удаление?")))
        return;
    // The selected person's account only: a namesake's stays.
    for (int id : OwnRows())
        m_app.Exec(QStringLiteral("DELETE FROM ") + TAppData::kUsers + QStringLiteral(" WHERE ID = ?"),
                   {id});
    // Looks the person up again. Once the rows with the number are gone, OwnRows can fall back to
    // a row of the same name without a number, which is then shown.
    MemDBTelAfterScroll();
}
