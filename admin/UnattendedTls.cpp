/*
 * Recognises the two encryption switches among the program's parameters and carries one out
 * without a window. Asked() tells whether a switch is present, SwitchOf() which one it is, and
 * Run() connects, applies it and returns the exit status.
 */
#include "UnattendedTls.h"

#include "DbError.h"
#include "TAppData.h"

#include <algorithm>
#include <cstdio>

namespace UnattendedTls {

// The result has three states: an empty one means "not a switch", which must not be confused with
// false for REQUIRENONE. Asked() therefore tests has_value() and not the value.
std::optional<bool> SwitchOf(const QByteArray& param)
{
    if (TAppData::IsWord(param, "REQUIRESSL"))
        return true;
    if (TAppData::IsWord(param, "REQUIRENONE"))
        return false;
    return std::nullopt;
}

bool Asked(const QList<QByteArray>& params)
{
    return std::any_of(params.cbegin(), params.cend(),
                       [](const QByteArray& p) { return SwitchOf(p).has_value(); });
}

int Run(TAppData& app, bool required)
{
    auto fail = [](int status, const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return status;
    };
    // The login details are handed over before the connection is opened. OpenConnection reports
    // failure by its return value and gives status 2; the switch itself throws DbError and gives
    // 3.
    app.DoMySQLConnect(app.DbUserName, app.DbPassword, app.ServerAddress);
    QString error;
    if (!app.OpenConnection(&error))
        return fail(2, QStringLiteral("Нет связи с сервером БД: ") + error);
    try {
        app.SetDirectoryAccountTls(required);
    } catch (const DbError& e) {
        return fail(3, QStringLiteral("Требование шифрования для учетной записи справочника "
                                      "VELM_V2 не изменено: ") +
                           e.Text());
    }
    const QString done = required ? QStringLiteral("Учетная запись справочника VELM_V2 "
                                                   "принимается только по шифрованному соединению.")
                                  : QStringLiteral("Учетная запись справочника VELM_V2 "
                                                   "принимается и без шифрования.");
    std::fprintf(stdout, "%s\n", done.toLocal8Bit().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace UnattendedTls
