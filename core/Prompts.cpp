#include "Prompts.h"

#include <QCoreApplication>

namespace {
class SilentPrompts final : public Prompts
{
public:
    Answer Show(Kind, const QString&, const QString&, Buttons buttons) override
    {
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
    Prompts* previous = g_current == &g_silent ? nullptr : g_current;
    g_current = p ? p : &g_silent;
    return previous;
}
