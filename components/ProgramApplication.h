#pragma once

#include <QApplication>
#include <optional>

// The QApplication of the three programs: an error that no handler caught reaches the general
// error display (ShowError) with its text, and the program goes on. Handlers catch their own
// errors (ShowErrors); this is the last net only. Qt's own texts (the file dialog, standard
// buttons, the edit menu of text boxes) are Russian like the programs' own. Qt's messages are
// printed escaped (ConsoleText).
class TProgramApplication : public QApplication
{
public:
    TProgramApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Installs Qt's own Russian translations (qtbase_ru.qm of Qt's translations folder, or of the
// "translations" folder beside the program where Qt was deployed with it) into the running
// application. Without them Qt's texts stay English; false then.
bool InstallQtTranslations();

// A parameter that is exactly LOAD or LOAD+ (any letter case, in any position) asks for the
// unattended load of the workbook.
bool AsksForLoad(const QList<QByteArray>& params);

// Answers --help (-h) with usage and --version with version ("velm 2.0") on standard output,
// before Qt and without a display; the exit status when one of them was asked, else nothing.
std::optional<int> AnswerHelpOrVersion(int argc, char* argv[], const char* usage,
                                       const char* version);
