/*
 * Stands in for the program's prompts: each question is first recorded in asked, then answered
 * from the front of a queue, or with a fixed default once that queue is empty. The three file
 * dialogs share NextFileName.
 */
#include "ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts() : m_previous(setPrompts(this)) {}

ScriptedPrompts::~ScriptedPrompts()
{
    // Objects that overlap must end in reverse order of creation, or this puts back the wrong
    // prompts.
    setPrompts(m_previous);
}

QStringList ScriptedPrompts::Texts() const
{
    QStringList texts;
    for (const Asked& a : asked)
        texts << a.text;
    return texts;
}

Prompts::Answer ScriptedPrompts::Show(Kind kind, const QString& caption, const QString& text,
                                      Buttons buttons)
{
    asked.append({kind, caption, text});
    if (!answers.isEmpty())
        return answers.dequeue();
    // With nothing queued, Ok and OkCancel boxes get Ok and other button sets get Yes.
    return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
}

std::optional<QString> ScriptedPrompts::InputText(const QString& caption, const QString& label,
                                                  const QString&, bool)
{
    asked.append({Kind::Question, caption, label});
    // A queued nullopt cancels too, so one input can be cancelled before a later one is answered.
    return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
}

QString ScriptedPrompts::NextFileName(const QString& caption, const QString& dir)
{
    asked.append({Kind::Question, caption, QString()});
    fileDialogDirs.append(dir);
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QString ScriptedPrompts::OpenFileName(const QString& caption, const QString& dir,
                                      const QString&)
{
    return NextFileName(caption, dir);
}

QString ScriptedPrompts::SaveFileName(const QString& caption, const QString& dir,
                                      const QString&)
{
    return NextFileName(caption, dir);
}

QString ScriptedPrompts::ExistingDirectory(const QString& caption, const QString& dir)
{
    return NextFileName(caption, dir);
}
