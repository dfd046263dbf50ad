// The unattended load of the administration modes: started from the command line by a
// scheduler, with nobody at the screen.

#include "AdminPage.h"
#include "ConsoleText.h"
#include "FormMain.h"
#include "Icons.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QApplication>
#include <QSplashScreen>

int TFormMain::RunUnattendedLoad(const QString& param)
{
    QSplashScreen splash(Icons::AppIcon().pixmap(64, 64));
    splash.showMessage(QStringLiteral("Загрузка данных. Подождите, пожалуйста..."),
                       Qt::AlignBottom | Qt::AlignHCenter);
    splash.show();
    QApplication::processEvents();

    // No modal box may stop the run: messages go to standard error.
    ConsolePrompts console;
    QString error;
    const int status = m_adminPage->Panel().UnattendedLoad(param, &error);
    if (status != 0)
        ConsoleText::PrintLine(stderr, error);
    return status;
}
