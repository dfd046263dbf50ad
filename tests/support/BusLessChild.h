#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Runs the current test program again in a session whose D-Bus address leads nowhere, so
// that no protected store can answer, with extra environment (the marker that makes the
// child run its own test class). Waits for it; false when it failed or did not end.
bool RunBusLessChild(const QMap<QString, QString>& extraEnv, QByteArray* output);
