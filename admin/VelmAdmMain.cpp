// VelmAdm, the administration program: data module (configuration only, no connection),
// then its one window. No login, no single instance, no tray.

#include "FormMainAdm.h"
#include "Platform.h"
#include "ProgramApplication.h"
#include "QtPrompts.h"
#include "TAppData.h"
#include "UnattendedTls.h"

#include <QApplication>

#include <optional>

namespace {
const char kUsage[] =
    "Usage: velmadm [--help | --version] [LOAD | LOAD+] [FORCE] [REQUIRESSL | REQUIRENONE]\n"
    "               [KEY=VALUE ...]\n"
    "VelmAdm, the administration program of the Velm telephone directory: imports the\n"
    "directory and the credentials from workbooks or an LDAP / Active Directory server,\n"
    "creates and drops the database VELM_V2, its account and tables, manages accounts\n"
    "and options.\n"
    "\n"
    "Parameters are read as further lines of the configuration file beside the program\n"
    "(VELMADM.CONFIG), e.g. SERVER=host:port, XLS=file, MAXSHRINK=percent, in any order;\n"
    "LDAP=ldap[s]://host[:port]/base[??scope?filter] with LDAPUSER=, LDAPPASSWORD=\n"
    "(scrambled), LDAPMAP=auto|AD|inetOrgPerson[,FIELD=ATTRIBUTE...], LDAPCA=file and\n"
    "LDAPTIMEOUT=seconds name a directory server; the last of XLS= and LDAP= is read.\n"
    "SSLCA=file (with SSLCERT=file and SSLKEY=file where the server asks for the\n"
    "client's certificate) makes the connection encrypted, verifying the server's\n"
    "certificate and name; a server without TLS is then refused.\n"
    "PASSWORDFILE=file and LDAPPASSWORDFILE=file give those passwords in clear on the\n"
    "file's first line: a password on the command line is readable by every local user.\n"
    "LOG=file appends the output of LOAD to the file (a regular file, no link followed).\n"
    "  LOAD         with nobody at the screen, create a missing database and let the\n"
    "               workbook of XLS= or the server of LDAP= replace the directory (LOAD+\n"
    "               adds it); the summary goes to standard output; exit status 0 saved,\n"
    "               1 nothing saved because of the source (missing, unreadable, without\n"
    "               people, a search the server refused, or removing more than MAXSHRINK\n"
    "               percent of the directory, 50 unless set) or the settings (a password\n"
    "               file or the log that cannot be opened), 2 database or directory\n"
    "               server unreachable, refusing or not answering, 3 save failed\n"
    "  FORCE        let LOAD remove more than MAXSHRINK percent of the directory\n"
    "  REQUIRESSL   with nobody at the screen, let the directory account VELM_V2 in only\n"
    "               by an encrypted connection (REQUIRENONE: also in plain text); exit\n"
    "               status 0 done, 2 database server unreachable or refusing, 3 not\n"
    "               changed (no right, no TLS on the server, no such account)\n"
    "  --help       show this text\n"
    "  --version    show the version\n";
} // namespace

int main(int argc, char* argv[])
{
    Platform::NoMemoryDumps();
    // Before Qt: these answer without a display and touch nothing.
    if (const auto answered = AnswerHelpOrVersion(argc, argv, kUsage, "velmadm " VELM_VERSION))
        return *answered;
    const QString exePath = Platform::StartedExecutablePath(argv[0]);
    QList<QByteArray> params;
    for (int i = 1; i < argc; ++i)
        params.append(QByteArray(argv[i]));

    // An unattended load is started by a scheduler with nobody at the screen, and often no
    // display or runtime folder: no message box may stop it, its messages go to standard error.
    const bool unattended = AsksForLoad(params) || UnattendedTls::Asked(params);
    if (unattended) {
        Platform::NoDisplayNeededWhenNoneIsThere();
        Platform::PrivateRuntimeFolderWhenNoneIsThere();
    }

    TProgramApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvisoft"));
    QApplication::setApplicationName(QStringLiteral("Велм"));
    // The desktop entry the windows belong to (taskbar icon, Wayland's application id).
    QApplication::setDesktopFileName(QStringLiteral("velmadm"));
    // No display name: window captions stay exactly as the windows set them.
    QtPrompts dialogs;
    setPrompts(&dialogs);
    std::optional<ConsolePrompts> console;
    if (unattended)
        console.emplace();

    TAppData appData(TAppData::Variant::Admin);
    appData.DataModuleCreate(exePath, params);
    VelmAdm::TFormMain window(appData);
    window.FormCreate();
    if (const auto status = window.UnattendedExit())
        return *status;
    window.show();
    return app.exec();
}
