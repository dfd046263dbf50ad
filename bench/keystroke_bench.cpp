// From a keystroke in the find box to the repainted directory grid, in the client's main
// window over a generated directory of 100 000 people (no database: the rows are put into the
// window's dataset directly). Each step types one character, which clears the previous
// filter, filters afresh and repaints the grid. Then the memory of the window holding the
// directory.
//
//   keystroke_bench [people]

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "Directory.h"
#include "FormMain.h"
#include "NvDBGrid.h"
#include "ProcessMemory.h"
#include "SettingsStore.h"
#include "TAppData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void Key(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(u"settings.ini"_s));
    TAppData data(TAppData::Variant::Client);
    TFormMain window(data, settings);
    window.resize(900, 700);
    window.show();

    TMemData& tel = window.MemTel();
    DemoDirectory::Fill(tel, DemoDirectory::Generate(people));
    QApplication::processEvents();
    ProcessMemory::ResetPeak();

    QLineEdit* find = window.EditFind();
    QWidget* viewport = window.GridTel()->viewport();
    QElapsedTimer t;
    // Warm-up: the search texts are built once after a load.
    Key(find, Qt::Key_A, u"а"_s);
    Key(find, Qt::Key_Backspace, {});

    const QList<QString> words = {u"сокол"_s, u"1234"_s, u"иванов"_s, u"отдел"_s};
    for (const QString& word : words) {
        std::vector<double> steps;
        for (int round = 0; round < 5; ++round) {
            find->clear();
            for (QChar c : word) {
                t.start();
                Key(find, Qt::Key_unknown, QString(c));
                viewport->repaint();
                steps.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        std::printf("typing \"%s\" (%d rows at the end): keystroke to repainted grid median %.2f ms, max %.2f ms\n",
                    qPrintable(word), tel.RecordCount(), Median(steps),
                    *std::max_element(steps.begin(), steps.end()));
    }
    // Backspace widens the filter again.
    std::vector<double> back;
    for (int round = 0; round < 5; ++round) {
        find->setText(u"соколов"_s);
        for (int i = 0; i < 7; ++i) {
            t.start();
            Key(find, Qt::Key_Backspace, {});
            viewport->repaint();
            back.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("backspace to repainted grid: median %.2f ms, max %.2f ms\n", Median(back),
                *std::max_element(back.begin(), back.end()));
    ProcessMemory::Print("of the window with the directory");
    return 0;
}
