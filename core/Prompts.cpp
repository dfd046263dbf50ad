/*
 * Holds the process-wide prompt object and the error display built on it. Calls reach the current
 * object through prompts(), which starts as a silent one and is swapped by setPrompts.
 * ConsolePrompts puts itself in place when constructed and brings back its predecessor when
 * destroyed, so nested ones must end in reverse order. ShowErrors catches what a handler throws
 * and passes it to ShowError, which sends its text to whichever object is current.
 */
#include "Prompts.h"

#include "ConsoleText.h"
#include "DbError.h"
#include "FileError.h"

#include <QCoreApplication>

namespace {
class SilentPrompts final : public Prompts
{
public:
    Answer Show(Kind, const QString&, const QString&, Buttons buttons) override
    {
        // YesNoCancel gets No here, whereas ConsolePrompts answers it with Cancel.
        return buttons == Buttons::Ok ? Answer::Ok
               : buttons == Buttons::OkCancel ? Answer::Cancel
                                              : Answer::No;
    }
    std::optional<QString> InputText(const QString&, const QString&, const QString&,
                                     bool) override
    {
        return std::nullopt;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }
};

SilentPrompts g_silent;
Prompts* g_current = &g_silent;
} // namespace

QString Prompts::Caption()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Velm") : name;
}

Prompts& prompts()
{
    return *g_current;
}

Prompts* setPrompts(Prompts* p)
{
    // The silent object is reported as nullptr, which setPrompts accepts to restore it, so a saved
    // result can be handed back unchanged.
    Prompts* previous = g_current == &g_silent ? nullptr : g_current;
    g_current = p ? p : &g_silent;
    return previous;
}

void ShowError(const std::exception& error)
{
    // Both types are tested before the fallback so that their own Text() is shown; other
    // exceptions have what() read as UTF-8.
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        prompts().Error(db->Text());
    else if (const auto* file = dynamic_cast<const FileError*>(&error))
        prompts().Error(file->Text());
    else
        prompts().Error(QString::fromUtf8(error.what()));
}

void ShowErrors(const std::function<void()>& work)
{
    try {
        // Only exceptions derived from std::exception are caught; anything else thrown passes on
        // to the caller.
        work();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

ConsolePrompts::ConsolePrompts() : m_previous(setPrompts(this)) {}

ConsolePrompts::~ConsolePrompts()
{
    setPrompts(m_previous);
}

Prompts::Answer ConsolePrompts::Show(Kind, const QString& caption, const QString& text,
                                     Buttons buttons)
{
    ConsoleText::PrintLine(stderr, caption + QStringLiteral(": ") + text);
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
        return Answer::Cancel;
    case Buttons::YesNo:
        return Answer::No;
    }
    // Reached only by a value outside the enumeration.
    return Answer::Cancel;
}
