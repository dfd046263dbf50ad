#include "ProgramApplication.h"

#include "Prompts.h"
#include "TAppData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
