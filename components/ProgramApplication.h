#pragma once

#include <QApplication>
#include <optional>

// The QApplication of the three programs: an error that no handler caught reaches the general
// error display (ShowError) with its text, and the program goes on. Handlers catch their own
// errors (ShowErrors); this is the last net only.
class TProgramApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// A parameter that is exactly LOAD or LOAD+ (any letter case, in any position) asks for the
// unattended load of the workbook.
bool AsksForLoad(const QList<QByteArray>& params);

// Answers --help (-h) with usage and --version with version ("velm 2.0") on standard output,
// before Qt and without a display; the exit status when one of them was asked, else nothing.
std::optional<int> AnswerHelpOrVersion(int argc, char* argv[], const char* usage,
                                       const char* version);
