#include "ProgramApplication.h"

#include "ConsoleText.h"
#include "Platform.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstring>

TProgramApplication::TProgramApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Qt's messages and the programs' own logs (velm.presence) carry paths and numbers from
    // outside, and reach the same consoles and logs as everything else printed.
    ConsoleText::EscapeQtMessages();
    InstallQtTranslations();
}

bool InstallQtTranslations()
{
    // Russian whatever the system's language: every text of the programs is.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))}) {
        if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}

bool TProgramApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(e);
    }
    return false;
}

bool AsksForLoad(const QList<QByteArray>& params)
{
    return std::any_of(params.cbegin(), params.cend(), &TAppData::IsLoadParam);
}

std::optional<int> AnswerHelpOrVersion(int argc, char* argv[], const char* usage,
                                       const char* version)
{
    // Every program asks this first: where its output must first be led to a console, it is.
    Platform::AttachToCallersConsole();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", version);
            return 0;
        }
    }
    return std::nullopt;
}
