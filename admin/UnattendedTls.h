#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

class TAppData;

// velmadm's unattended switch of the directory account's connections, for a script with
// nobody at the screen: REQUIRESSL lets the account in only by an encrypted connection,
// REQUIRENONE also in plain text (what the options dialog's context menu switches).
namespace UnattendedTls {
// true for REQUIRESSL, false for REQUIRENONE (the whole parameter, in any letter case);
// nothing for any other parameter.
std::optional<bool> SwitchOf(const QByteArray& param);
bool Asked(const QList<QByteArray>& params);
// Connects with the configuration's account, server and TLS files and switches. What was
// done goes to standard output, a failure to standard error. Exit status: 0 switched (or
// already so), 2 the database server unreachable or refusing, 3 not switched.
int Run(TAppData& app, bool required);
} // namespace UnattendedTls
