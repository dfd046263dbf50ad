#pragma once

#include "Prompts.h"

// Shows the prompts as Qt dialogs, parented to the active window. A program installs one
// at start-up with setPrompts().
class QtPrompts final : public Prompts
{
public:
    Answer Show(Kind kind, const QString& caption, const QString& text, Buttons buttons) override;
    void Notify(Kind kind, const QString& text) override;
    std::optional<QString> InputText(const QString& caption, const QString& label,
                                     const QString& value, bool secret) override;
    QString OpenFileName(const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString ExistingDirectory(const QString& caption, const QString& dir) override;
};
