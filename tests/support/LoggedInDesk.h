#pragma once

// For the client's window tests (they link the client library, which has SettingsStore).

#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "TAppData.h"
#include "TestDb.h"

#include <QTemporaryDir>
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
