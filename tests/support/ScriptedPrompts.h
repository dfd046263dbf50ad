#pragma once

#include "Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>

// Answers prompts from a script and records what was asked; installs itself for its
// lifetime. Without a scripted answer a box answers Ok/Yes and an input is cancelled.
class ScriptedPrompts final : public Prompts
{
public:
    struct Asked
    {
        Kind kind;
        QString caption;
        QString text;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    QList<Asked> asked;
    QQueue<Answer> answers;
    QQueue<std::optional<QString>> inputs;
    QQueue<QString> fileNames;
    QStringList fileDialogDirs; // the folder or proposed path each file dialog opened at

    QStringList Texts() const;
    void Clear() { asked.clear(); }

    Answer Show(Kind kind, const QString& caption, const QString& text, Buttons buttons) override;
    std::optional<QString> InputText(const QString& caption, const QString& label,
                                     const QString& value, bool secret) override;
    QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString ExistingDirectory(const QString& caption, const QString& dir) override;

private:
    Prompts* m_previous;
    QString NextFileName(const QString& caption, const QString& dir);
};
