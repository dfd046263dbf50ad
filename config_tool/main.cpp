// VelmOption: writes the configuration file of Velm or VelmAdm. One window; the command line
// is read only for --help and --version.

#include "FormOption.h"
#include "Platform.h"
#include "QtPrompts.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
// The program's general error display, as the last net: handlers show their own errors.
class TVelmOptionApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowError(e);
        }
        return false;
    }
};

const char kUsage[] =
    "Usage: velmoption [--help | --version]\n"
    "Writes the configuration file of Velm (Velm.config) or VelmAdm (VelmAdm.config):\n"
    "the MySQL server, the directory account and its scrambled password.\n"
    "The file is proposed beside this program; the window asks where to save it.\n";
} // namespace

int main(int argc, char* argv[])
{
    // Before Qt: these answer without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmoption %s\n", VELM_VERSION);
            return 0;
        }
    }
    const QString exePath = Platform::StartedExecutablePath(argv[0]);

    TVelmOptionApplication app(argc, argv);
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
