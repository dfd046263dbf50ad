// VelmAdm, the administration program: data module (configuration only, no connection),
// then its one window. No login, no single instance, no tray.

#include "FormMainAdm.h"
#include "Platform.h"
#include "QtPrompts.h"
#include "TAppData.h"

#include <QApplication>

#include <algorithm>
#include <optional>

namespace {
// The program's general error display, as the last net: handlers show their own errors.
class TVelmAdmApplication : public QApplication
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
} // namespace

int main(int argc, char* argv[])
{
    const QString exePath = Platform::StartedExecutablePath(argv[0]);
    QList<QByteArray> params;
    for (int i = 1; i < argc; ++i)
        params.append(QByteArray(argv[i]));

    TVelmAdmApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvisoft"));
    QApplication::setApplicationName(QStringLiteral("Велм"));
    // No display name: window captions stay exactly as the windows set them.
    QtPrompts dialogs;
    setPrompts(&dialogs);
    // An unattended load is started by a scheduler with nobody at the screen: no message box
    // may stop it, its messages go to standard error.
    std::optional<ConsolePrompts> console;
    if (std::any_of(params.cbegin(), params.cend(),
                    [](const QByteArray& p) { return p.toUpper().contains("LOAD"); }))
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
