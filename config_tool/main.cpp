// VelmOption: writes the configuration file of Velm or VelmAdm. One window; the command line
// is read only for --help and --version.

#include "FormOption.h"
#include "Platform.h"
#include "ProgramApplication.h"
#include "QtPrompts.h"

#include <QApplication>

namespace {
const char kUsage[] =
    "Usage: velmoption [--help | --version]\n"
    "Writes the configuration file of Velm (Velm.config) or VelmAdm (VelmAdm.config):\n"
    "the MySQL server, the directory account and its scrambled password; for VelmAdm\n"
    "also the LDAP or Active Directory server of its unattended load.\n"
    "The file is proposed beside this program; the window asks where to save it.\n";
} // namespace

int main(int argc, char* argv[])
{
    Platform::NoMemoryDumps();
    // Before Qt: these answer without a display.
    if (const auto answered = AnswerHelpOrVersion(argc, argv, kUsage, "velmoption " VELM_VERSION))
        return *answered;
    const QString exePath = Platform::StartedExecutablePath(argv[0]);

    TProgramApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvisoft"));
    QApplication::setApplicationName(QStringLiteral("Велм"));
    // The desktop entry the windows belong to (taskbar icon, Wayland's application id).
    QApplication::setDesktopFileName(QStringLiteral("velmoption"));
    // No display name: the window's caption stays exactly as the window sets it.
    QtPrompts dialogs;
    setPrompts(&dialogs);

    TForm1 window(exePath);
    window.show();
    const int code = app.exec();
    setPrompts(nullptr);
    return code;
}
