// The tray icon and the items of the "&Файл" and "Сервис" menus.

#include "FormMain.h"

#include "Directory.h"
#include "Icons.h"
#include "Platform.h"
#include "Prompts.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TAppData.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSqlQuery>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

// Builds the menu and the icon once but does not show the icon: MinimizeToTray shows it and
// MOpenClick hides it, so both need this to have run first. The form is the parent of both
// objects, since setContextMenu does not take the menu over.
void TFormMain::BuildTray()
{
    m_popupTray = new QMenu(this);
    QAction* open = m_popupTray->addAction(QStringLiteral("Открыть"));
    QFont bold = open->font();
    bold.setBold(true); // the default item
    open->setFont(bold);
    connect(open, &QAction::triggered, this, &TFormMain::MOpenClick);
    // Leaving goes through close(), so the form gets its close event as it does from the title
    // bar.
    connect(m_popupTray->addAction(QStringLiteral("Выход")), &QAction::triggered, this,
            &QWidget::close);
    m_trayIcon = new QSystemTrayIcon(Icons::AppIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("Телефонный справочник"));
    m_trayIcon->setContextMenu(m_popupTray);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a single click. A double click can report both reasons, and the
                // second MOpenClick then just repeats the same steps.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    MOpenClick();
            });
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The zero timer lets Qt finish the state change before the window is hidden. m_inTray keeps a
    // window already in the tray from being sent there again.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        !m_inTray && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &TFormMain::MinimizeToTray);
}

void TFormMain::MinimizeToTray()
{
    // Without a tray the window stays an ordinary minimised window: nothing is hidden that
    // could not be found again.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    hide();
    m_trayIcon->show();
    m_inTray = true;
    m_timer1.stop(); // directory reloads pause; statuses go on
}

void TFormMain::MOpenClick()
{
    // Reverses MinimizeToTray. The minimised state must be cleared before show(), or the window
    // would come back still minimised.
    m_inTray = false;
    m_trayIcon->hide();
    RunTimer(true);
    Timer2Timer();
    setWindowState(windowState() & ~Qt::WindowMinimized); // a maximised window stays so
    show();
    raise();
    activateWindow();
}

void TFormMain::RaiseRunning(TFormMain* window)
{
    // Raising alone would leave m_inTray set and the icon showing, so a window in the tray takes
    // the same way back as the menu item.
    if (window && window->InTray())
        window->MOpenClick(); // comes back from the tray with its timers
    else
        SingleInstance::BringToFront(window); // with no window yet: the open dialog
}

void TFormMain::ItemAboutClick()
{
    QString text = QStringLiteral("Программа \"") + QApplication::applicationName() +
                   QStringLiteral("\"\nВерсия 1.2");
    if (m_appData.IsConnected())
        text += QStringLiteral("\n\nВход выполнен под именем: ") + m_appData.LoginName +
                QStringLiteral(" (") + m_appData.UserFullName + u')';
    prompts().Message(text);
}

void TFormMain::ItemRestoreOptionsClick()
{
    // The settings-defaults file beside the program: velm.reg, an INI file whose sections
    // are the forms' class names (see README).
    const QString path =
        QDir(Platform::ProgramFolder(m_appData.ExePath)).filePath(QStringLiteral("velm.reg"));
    if (!QFileInfo::exists(path)) {
        prompts().Message(QStringLiteral(" Файл \"") + path + QStringLiteral("\" не найден."));
        return;
    }
    // Reached only when the defaults file exists, so a missing file leaves the current settings
    // alone. The defaults replace the settings rather than merge with them: a key absent from the
    // file is gone.
    m_settings.Clear();
    const QSettings defaults(path, QSettings::IniFormat);
    for (const QString& key : defaults.allKeys()) {
        // "TFormMain/Left" has its slash at 9 and gives section "TFormMain" and key "Left". A key
        // outside any section has no slash (-1) and is skipped.
        const qsizetype slash = key.indexOf(u'/');
        // Joining the list turns 1,2,3 back into one text; toString() on a list of several items
        // would give an empty string.
        const QVariant value = defaults.value(key); // an INI value with commas reads as a list
        if (slash > 0)
            m_settings.SetText(key.left(slash), key.mid(slash + 1),
                               value.typeId() == QMetaType::QStringList
                                   ? value.toStringList().join(u',')
                                   : value.toString());
    }
    m_settings.Sync();
    // Comes last, once the store has been refilled.
    RestoreSettings();
}

void TFormMain::N3Click()
{
    QString text = m_appData.GetMySQLQ1(QStringLiteral("SELECT VERSION()")) + u' ' +
                   QDateTime::currentDateTime().toString(Formats::ShortDate() + u' ' +
                                                         Formats::LongTime()) +
                   QStringLiteral(" статус=") + QString::number(m_appData.IdentKind);
    const QString telIn = m_memTel.AsString(Directory::TelIn).trimmed();
    // The result is read from the shared query below, not from the return value, so no other
    // GetMySQLQ1 call may come between. Both sides are trimmed, so padding does not spoil the
    // match.
    m_appData.GetMySQLQ1(QStringLiteral("SELECT TEL_IN, NAME, DATE_FORMAT(DATEOP, "
                                        "'%Y-%m-%d %H:%i:%s') FROM ") +
                             TAppData::kBook + QStringLiteral(" WHERE TRIM(TEL_IN) = ? LIMIT 1"),
                         {telIn});
    QSqlQuery& q = m_appData.MySQLQ1();
    // With no matching row the message keeps just its first line.
    if (q.isValid()) // on the row found
        text += QStringLiteral("\nТелефон: ") + q.value(0).toString() +
                QStringLiteral("\nФИО: ") + q.value(1).toString() + QStringLiteral("\nДата: ") +
                q.value(2).toString();
    prompts().Message(text);
}

void TFormMain::ItemNotPswClick()
{
    const QString path = m_appData.ConfigFilePath();
    QFile config(path);
    QFile temp(path + QStringLiteral("_tmp"));
    if (!config.open(QIODevice::ReadOnly) || !temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    bool changed = false;
    while (!config.atEnd()) {
        QByteArray line = config.readLine();
        // Matches in any letter case but only at the line's start: "Password=x" becomes
        // "-Password=x", which a second run no longer matches. Other lines are copied byte for
        // byte, with their line ends.
        if (line.toLower().startsWith("password=")) {
            line.prepend('-');
            changed = true;
        }
        temp.write(line);
    }
    config.close();
    temp.close();
    if (changed) {
        // QFile::rename does not overwrite an existing file, so the old one has to go first.
        QFile::remove(path);
        temp.rename(path);
    } else {
        temp.remove();
    }
}
