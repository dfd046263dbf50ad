#pragma once

#include <QtGlobal>

#include <optional>

// One look at the desktop session: how long since the last keyboard or mouse input, and
// whether the screen is locked.
struct TIdleSample
{
    qint64 IdleMs = 0;
    bool Locked = false;
};

namespace IdleSession {
// The session's idle time: the desktop's screensaver service on D-Bus (GNOME's idle monitor,
// org.freedesktop.ScreenSaver as KDE and others offer it), else the X11 screensaver extension;
// on Windows GetLastInputInfo. None when the session tells nothing (no display, a desktop
// without any of these): then nobody is sent away.
std::optional<TIdleSample> Look();
} // namespace IdleSession
