#pragma once

// What the client's window tests share (they link the client library, which has
// SettingsStore and TFormMain).

#include "Directory.h"
#include "FormMain.h"
#include "MemData.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "TAppData.h"
#include "TestDb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace TestDb {

// What a desk holds once user1 has logged in: a folder of its own with the user's settings,
// prompts the test answers, and the directory account's connection with the login's facts
// (name and internal number when given).
inline void LogInDesk(std::unique_ptr<QTemporaryDir>& dir, std::unique_ptr<SettingsStore>& settings,
                      std::unique_ptr<ScriptedPrompts>& prompts, std::unique_ptr<TAppData>& app,
                      const QString& fullName = {}, const QString& telIn = {})
{
    dir = std::make_unique<QTemporaryDir>();
    settings = std::make_unique<SettingsStore>(dir->filePath("settings.ini"));
    prompts = std::make_unique<ScriptedPrompts>();
    app = ConnectDirectory();
    app->ExePath = dir->filePath("velm");
    app->LoginName = "user1";
    if (!fullName.isEmpty())
        app->UserFullName = fullName;
    if (!telIn.isEmpty())
        app->UserTelIn = telIn;
    app->IdentKind = 2;
}

} // namespace TestDb

// The names of the rows the list shows, in its order.
inline QStringList Names(TMemData& m)
{
    QStringList names;
    for (int i = 0; i < m.RecordCount(); ++i)
        names << m.ValueAt(i, Directory::Name).toString();
    return names;
}

// Types text into widget as key presses carrying the characters (QTest's key clicks know
// only ASCII).
inline void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Waits until the window's background work is applied.
inline bool Settled(TFormMain& w)
{
    return QTest::qWaitFor([&w] { return w.RefreshIdle(); }, 15000);
}
