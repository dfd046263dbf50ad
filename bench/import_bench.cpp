// Importing a large directory workbook into the administration program's buffers: a
// generated .xls and .xlsx of one caption row and 59 999 people (the twelve directory
// columns, login name and password in columns 14 and 15; Cyrillic texts, numbers for the
// internal number, room and admin columns). Only LoadFileXLS is timed: open, read, append.
//
//   import_bench [rows]   (default 60000, caption row included; .xls holds up to 65 535)
//
// The workbooks are written by tests/support/make_workbook.py under Debian's /usr/bin/python3.

#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "MemData.h"
#include "XlsImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Backslashes are doubled first; the other way round, the backslash put before a quote would
// itself be doubled and the quote would end the string early. Control characters are not escaped,
// so the texts must hold none.
QByteArray Quoted(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// An empty text writes no cell at all, which leaves a gap in the sheet. Each cell ends with a
// comma and a line break, and BookJson relies on exactly these two bytes when it closes the list.
void AddText(QByteArray& json, int row, int column, const QString& text)
{
    if (text.isEmpty())
        return;
    json += "{\"r\":" + QByteArray::number(row) + ",\"c\":" + QByteArray::number(column) +
            ",\"v\":" + Quoted(text) + "},\n";
}

// The value goes without quotes, so it is a number in the JSON and not a text. Zero is written
// like any other value.
void AddNumber(QByteArray& json, int row, int column, int value)
{
    json += "{\"r\":" + QByteArray::number(row) + ",\"c\":" + QByteArray::number(column) +
            ",\"v\":" + QByteArray::number(value) + "},\n";
}

// The description make_workbook.py reads: a caption row, then one person a row.
QByteArray BookJson(const char* format, const QList<DemoPerson>& people)
{
    // The place in the list decides the column: the first caption goes to column 1. The empty one
    // writes nothing but holds column 13, so that the login lands in 14 and the password in 15,
    // where the rows below put them.
    const QStringList captions = {u"Должность"_s, u"Фамилия Имя Отчество"_s, u"Подразделение"_s,
                                  u"Адрес"_s,     u"Админ"_s,                u"Мобильный"_s,
                                  u"E-mail"_s,    u"Городской"_s,            u"Комната"_s,
                                  u"Управление"_s, u"Отдел"_s,               u"Внутренний"_s,
                                  QString(),      u"Учетная запись"_s,       u"Пароль"_s};
    QByteArray json = "{\"format\":\"" + QByteArray(format) +
                      "\",\"sheets\":[{\"name\":\"Лист1\",\"cells\":[\n";
    // An estimate of 600 bytes a person, to spare repeated reallocation; the array still grows if
    // the texts need more.
    json.reserve(people.size() * 600);
    for (int c = 0; c < captions.size(); ++c)
        AddText(json, 1, c + 1, captions[c]);
    for (int i = 0; i < people.size(); ++i) {
        const DemoPerson& p = people[i];
        // Rows count from 1 and the captions have row 1, so person 0 goes to row 2.
        const int r = i + 2;
        AddText(json, r, 1, p.title);
        AddText(json, r, 2, p.name);
        AddText(json, r, 3, p.dept1);
        AddText(json, r, 4, p.address);
        // Every tenth person, starting with the first, is marked 1 and the others 0.
        AddNumber(json, r, 5, i % 10 == 0 ? 1 : 0);
        AddText(json, r, 6, p.tel_m);
        AddText(json, r, 7, p.email);
        AddText(json, r, 8, p.tel_g);
        // toInt() gives 0 for a text that is not a number, so such a room would appear as 0.
        AddNumber(json, r, 9, p.room.toInt());
        AddText(json, r, 10, p.dept2);
        AddText(json, r, 11, p.dept3);
        AddNumber(json, r, 12, p.tel_in.toInt());
        AddText(json, r, 14, u"user"_s + QString::number(i));
        // Varied but the same on each run: person 0 gets pw13, person 1 pw7932, and person 127
        // wraps past the modulus to pw5723. The product is an int and fits up to person 271 181.
        AddText(json, r, 15, u"pw"_s + QString::number((i * 7919 + 13) % 1000003));
    }
    // JSON allows no comma after the last element. There is always one to cut, since the captions
    // are written even when there are no people.
    json.chop(2); // the last ",\n"
    return json + "\n]}]}\n";
}

// Hands the script the output path as an argument and the description through its standard input.
// False when the script cannot be started, takes longer than 20 minutes, crashes or returns a code
// other than 0.
bool MakeWorkbook(const QString& path, const QByteArray& json)
{
    QProcess maker;
    maker.start(u"/usr/bin/python3"_s, {QStringLiteral(VELM_WORKBOOK_MAKER), path});
    if (!maker.waitForStarted())
        return false;
    maker.write(json);
    // The end of input tells the reader that the description is complete; a script reading to the
    // end would otherwise wait until the time limit.
    maker.closeWriteChannel();
    // The exit status is asked before the exit code, because the code means something only after a
    // normal exit.
    if (!maker.waitForFinished(20 * 60 * 1000) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", maker.readAllStandardError().constData());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 60000;
    // One row fewer than asked for, as the captions take the first: 60000 rows make 59 999 people.
    const QList<DemoPerson> people = DemoDirectory::Generate(rows - 1);

    // The directory and both workbooks in it are removed when main returns, on the error paths
    // too.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    for (const char* format : {"xls", "xlsx"}) {
        const QString path = dir.filePath(u"people."_s + QString::fromLatin1(format));
        QElapsedTimer t;
        t.start();
        if (!MakeWorkbook(path, BookJson(format, people))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        // Covers building the JSON as well as the script's work; it is reported beside the import
        // time, not in it.
        const double made = t.elapsed() / 1000.0;

        TMemData memTel, accounts;
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            memTel.SetFields(XlsImport::AdminBookFields()); // empty buffers for every run
            accounts.SetFields(XlsImport::AccountFields());
            t.start();
            XlsImport::LoadFileXLS(path, XlsImport::Variant::Admin, memTel, &accounts);
            // Median() sorts a copy, so the three figures are printed in the order they were
            // measured.
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        // Moves to the last record so that the name and number printed below are those of the last
        // person read, a quick sign that the import reached the end of the sheet. The buffers hold
        // the third run's result.
        memTel.Last();
        std::printf(".%s, %d rows (%.1f MB, written in %.0f s): LoadFileXLS median %.0f ms "
                    "(runs %.0f, %.0f, %.0f); %d people, %d accounts; last: %s, %s\n",
                    format, rows, QFileInfo(path).size() / 1e6, made, Median(runs), runs[0], runs[1],
                    runs[2], memTel.RecordCount(), accounts.RecordCount(),
                    memTel.AsString(u"name"_s).toUtf8().constData(),
                    memTel.AsString(u"tel_in"_s).toUtf8().constData());
    }
    return 0;
}
