// Velm, the client: single instance, data module, login, main window.

#include "DialRules.h"
#include "FormLogVelm.h"
#include "FormMain.h"
#include "LocalCopy.h"
#include "MemData.h"
#include "Platform.h"
#include "ProgramApplication.h"
#include "QtPrompts.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TAppData.h"

#include <QApplication>
#include <QTimer>

#include <optional>

namespace {
const char kUsage[] =
    "Usage: velm [--help | --version] [ADMIN+ [LOAD | LOAD+] [FORCE]] [KEY=VALUE ...]\n"
    "       velm tel:NUMBER | callto:NUMBER\n"
    "Velm, the organisation's telephone directory: log in, find people, see who is in,\n"
    "ask for calls and read the call journal.\n"
    "\n"
    "Parameters are read as further lines of the configuration file beside the program\n"
    "(VELM.config, or velmadm.config with ADMIN+), e.g. SERVER=host:port, XLS=file,\n"
    "LDAP=ldaps://host/base (an LDAP or Active Directory server; see velmadm --help).\n"
    "  ADMIN+       show the administration page beside the directory\n"
    "  ADMIN+ LOAD  with nobody at the screen, the workbook of XLS= or the server of LDAP=\n"
    "               replaces the directory (LOAD+ adds it); the summary goes to standard\n"
    "               output; exit status 0 saved, 1 nothing saved because of the source\n"
    "               (missing, unreadable, without people, a search the server refused, or\n"
    "               removing more than MAXSHRINK percent of the directory, 50 unless set),\n"
    "               2 database or directory server unreachable, refusing or not answering,\n"
    "               3 save failed\n"
    "  FORCE        let LOAD remove more than MAXSHRINK percent of the directory\n"
    "  tel:NUMBER   call NUMBER through the office's exchange (callto: alike): the running\n"
    "               Velm opens its call dialog, with the person from the directory\n"
    "  --help       show this text\n"
    "  --version    show the version\n";
} // namespace

int main(int argc, char* argv[])
{
    Platform::NoMemoryDumps();
    // Before Qt and the instance lock: these answer without a display and touch nothing.
    if (const auto answered = AnswerHelpOrVersion(argc, argv, kUsage, "velm " VELM_VERSION))
        return *answered;
    // The path the program was started by decides the administration mode (a link named
    // velmadm), so it is taken before Qt resolves it.
    const QString exePath = Platform::StartedExecutablePath(argv[0]);
    QList<QByteArray> params;
    // A "tel:" or "callto:" link (the desktop's handler for them starts "velm %u") is no
    // configuration line: its number is called.
    std::optional<QString> link;
    for (int i = 1; i < argc; ++i) {
        if (const auto number = TDialRules::LinkNumber(QString::fromLocal8Bit(argv[i]));
            number && !link)
            link = number;
        else
            params.append(QByteArray(argv[i]));
    }

    const bool adminProgram = exePath.toUpper().contains(QStringLiteral("VELMADM"));
    // An unattended load (a parameter holding "LOAD" in an administration mode) is started by
    // a scheduler with nobody at the screen: it shows no window to raise, takes no lock, and
    // no message box may stop it; its messages go to standard error. A scheduler gives it no
    // display either, nor a runtime folder.
    const bool adminPlus = !params.isEmpty() && params.first().toUpper().contains("ADMIN+");
    const bool unattended = (adminProgram || adminPlus) && AsksForLoad(params);
    if (unattended) {
        Platform::NoDisplayNeededWhenNoneIsThere();
        Platform::PrivateRuntimeFolderWhenNoneIsThere();
    }

    TProgramApplication app(argc, argv);
    Formats::ShortDate() = QStringLiteral("dd.MM.yyyy");
    Formats::LongTime() = QStringLiteral("hh:mm:ss");
    QApplication::setOrganizationName(SettingsStore::kOrganization);
    QApplication::setApplicationName(SettingsStore::kApplication);
    // The desktop entry the windows belong to (taskbar icon, Wayland's application id).
    QApplication::setDesktopFileName(QStringLiteral("velm"));
    // No display name: window captions stay exactly as the windows set them.
    QApplication::setQuitOnLastWindowClosed(false); // the tray keeps a hidden window alive
    QtPrompts dialogs;
    setPrompts(&dialogs);

    // A running ordinary client comes to the front and this start ends. The administration
    // program changes its caption, so it neither answers nor takes the lock.
    SingleInstance instance;
    std::optional<ConsolePrompts> console;
    if (unattended)
        console.emplace();
    else if (!adminProgram && link && instance.NotifyRunning(*link))
        return 0; // the running client calls the number
    else if (adminProgram ? instance.NotifyRunning() : !instance.Claim())
        return 0;

    // A later start raises what is up: the start-up error box or the login dialog until the
    // main window exists, then the main window.
    TFormMain* mainWindow = nullptr;
    QObject::connect(&instance, &SingleInstance::ActivationRequested, &instance,
                     [&mainWindow] { TFormMain::RaiseRunning(mainWindow); });
    // A number handed over waits for the main window; the call dialog opens after the
    // request's own handling, not inside it.
    std::optional<QString> pendingCall = adminProgram ? std::nullopt : link;
    auto callPending = [&mainWindow, &pendingCall] {
        if (!mainWindow || !pendingCall)
            return;
        QTimer::singleShot(0, mainWindow, [window = mainWindow, number = *pendingCall] {
            window->CallLink(number);
        });
        pendingCall.reset();
    };
    QObject::connect(&instance, &SingleInstance::CallRequested, &instance,
                     [&pendingCall, &callPending](const QString& number) {
                         pendingCall = number;
                         callPending();
                     });

    SettingsStore settings;
    TAppData appData(TAppData::Variant::Client);
    appData.AppDataCreate(exePath, params);
    bool offline = false;
    if (appData.LoginWanted() && appData.IsConnected()) {
        SecretStore secrets;
        TFormLogVelm::RunLogin(appData, settings, secrets);
    } else if (appData.LoginWanted() && !appData.AccessRefused()) {
        // The server cannot be reached: the login offers the copy this desk kept, if any.
        LocalCopy::TInfo copy;
        if (LocalCopy::Read(LocalCopy::DefaultPath(), copy, nullptr,
                            LocalCopy::ServerOf(appData.Connection())) == LocalCopy::Status::Ok) {
            SecretStore secrets;
            offline = TFormLogVelm::RunLoginOffering(appData, settings, secrets, copy.LoginName,
                                                     copy.Taken);
        }
    }
    if (appData.LoginCancelled)
        return 0;

    TFormMain window(appData, settings);
    mainWindow = &window;
    // The directory is kept on the desk for the plain client only: the administration modes
    // work on the server's own.
    if (!appData.IsAdminProgram && !appData.AdminPlusMark)
        window.SetLocalCopyPath(LocalCopy::DefaultPath());
    if (!offline || !window.StartOffline())
        window.FormCreate();
    if (const auto status = window.UnattendedExit())
        return *status; // the unattended load ends the program
    window.show();
    callPending();
    const int code = app.exec();
    mainWindow = nullptr;
    setPrompts(nullptr);
    return code;
}
