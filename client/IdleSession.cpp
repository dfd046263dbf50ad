/*
 * Asks the desktop session how long the user has been idle and whether the screen is locked. Look
 * has one body for Windows and one for other systems, where D-Bus is asked first and X11 only
 * fills in a missing idle time. The helpers return nullopt for "no answer", which is not the same
 * as zero idle time or an unlocked screen, and Look merges what they found. Nothing is kept
 * between calls.
 */
#include "IdleSession.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace IdleSession {

#ifdef Q_OS_WIN

std::optional<TIdleSample> Look()
{
    LASTINPUTINFO info{};
    // GetLastInputInfo fails unless the structure's size is filled in beforehand.
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info))
        return std::nullopt;
    // Both are the same 32-bit tick count: the difference is right across its wrap.
    const DWORD idle = GetTickCount() - info.dwTime;
    // Across the wrap, input at 0xFFFFFF00 and a count of 0x100 now give 0x200, that is 512 ms.
    // The lock is not asked for in this branch, so Locked is false.
    return TIdleSample{qint64(idle), false};
}

#else

namespace {
// A service that does not answer at once is taken as absent: the look runs on the window's
// thread.
constexpr int kDbusTimeoutMs = 300;

std::optional<bool> ScreenLocked(const QDBusConnection& bus)
{
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid())
        return std::nullopt;
    // The limit holds for the call below; a reply that comes too late is an error and ends as
    // nullopt.
    saver.setTimeout(kDbusTimeoutMs);
    const QDBusReply<bool> active = saver.call(QStringLiteral("GetActive"));
    return active.isValid() ? std::optional<bool>(active.value()) : std::nullopt;
}

std::optional<qint64> DbusIdleMs(const QDBusConnection& bus)
{
    // GNOME's compositor knows the idle time also under Wayland, where X11 knows nothing.
    QDBusInterface mutter(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                          QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                          QStringLiteral("org.gnome.Mutter.IdleMonitor"), bus);
    if (mutter.isValid()) {
        mutter.setTimeout(kDbusTimeoutMs);
        const QDBusReply<qulonglong> idle = mutter.call(QStringLiteral("GetIdletime"));
        // An error or a reply of another type falls through to the next service instead of ending
        // the search.
        if (idle.isValid())
            return qint64(idle.value());
    }
    // KDE and others: milliseconds as well.
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (saver.isValid()) {
        saver.setTimeout(kDbusTimeoutMs);
        const QDBusReply<uint> idle = saver.call(QStringLiteral("GetSessionIdleTime"));
        if (idle.isValid())
            return qint64(idle.value());
    }
    return std::nullopt;
}

std::optional<qint64> X11IdleMs()
{
    // The interface is null when Qt does not run on X11. The display belongs to Qt and must not be
    // closed here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    // Kept in a local so that info is freed on the one way out, whether or not the query succeeds.
    std::optional<qint64> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = qint64(info->idle);
    XFree(info);
    return idle;
}
} // namespace

std::optional<TIdleSample> Look()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    std::optional<qint64> idle;
    std::optional<bool> locked;
    if (bus.isConnected()) {
        idle = DbusIdleMs(bus);
        locked = ScreenLocked(bus);
    }
    // This tests for a missing answer, not for zero: 0 ms from D-Bus stands and X11 is not asked.
    if (!idle)
        idle = X11IdleMs();
    // One answer is enough. A known lock with no idle time gives {0, locked}, and an idle time
    // with no lock answer counts as unlocked.
    if (!idle && !locked)
        return std::nullopt;
    return TIdleSample{idle.value_or(0), locked.value_or(false)};
}

#endif

} // namespace IdleSession
