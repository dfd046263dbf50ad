#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// Every message box, question, input box and file dialog of the programs goes through this
// interface. The widgets layer installs the implementation that shows Qt dialogs; tests
// install one that answers from a script and records what was asked.
class Prompts
{
public:
    enum class Kind { Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Prompts() = default;

    virtual Answer Show(Kind kind, const QString& caption, const QString& text,
                        Buttons buttons) = 0;
    // Empty optional when the user cancels.
    virtual std::optional<QString> InputText(const QString& caption, const QString& label,
                                             const QString& value, bool secret) = 0;
    // Empty text when the user cancels.
    virtual QString OpenFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString ExistingDirectory(const QString& caption, const QString& dir) = 0;

    // A message that must not stop the work: the window stays usable while it is shown (a
    // box without modality). By default shown as Show() with OK.
    virtual void Notify(Kind kind, const QString& text) { Show(kind, Caption(), text, Buttons::Ok); }

    // The forms the programs use most.
    void Message(const QString& text) { Show(Kind::Information, Caption(), text, Buttons::Ok); }
    void Warning(const QString& text) { Show(Kind::Warning, Caption(), text, Buttons::Ok); }
    void Error(const QString& text) { Show(Kind::Error, Caption(), text, Buttons::Ok); }
    bool AskYesNo(const QString& text)
    {
        return Show(Kind::Question, Caption(), text, Buttons::YesNo) == Answer::Yes;
    }

    // The caption of message boxes: the application's name.
    static QString Caption();
};

// For runs with nobody at the screen (the unattended load): every message goes to standard
// error as one line "caption: text" (ConsoleText), questions answer No (Cancel where offered),
// inputs and file dialogs are cancelled. Installs itself for its lifetime.
class ConsolePrompts final : public Prompts
{
public:
    ConsolePrompts();
    ~ConsolePrompts() override;
    Answer Show(Kind kind, const QString& caption, const QString& text, Buttons buttons) override;
    std::optional<QString> InputText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }

private:
    Prompts* m_previous;
};

// The process-wide implementation. Until one is installed, a silent one answers Cancel/No
// and records nothing, so core code never blocks in a program without a user interface.
Prompts& prompts();
// Installs p (not owned; nullptr restores the silent one). Returns the previous one.
Prompts* setPrompts(Prompts* p);

// The program's error display: an error box with the error's own text (the server's, the
// driver's or the system's for DbError and FileError).
void ShowError(const std::exception& error);
// Runs a handler's work and shows what it raises through the error display; the handler then
// ends as if it had returned. Errors must not travel through Qt's event delivery, which does
// not carry exceptions.
void ShowErrors(const std::function<void()>& work);
