// The grid's column layout read back from hostile text: the bytes as an INI file read by
// GridLayout::Read, each of their lines as a stored value for GridLayout::ParseColumnText, and
// the "name=value" lines as pairs for GridLayout::Apply. The grid is painted after each.

#include "FuzzSupport.h"
#include "GridLayout.h"
#include "MemData.h"
#include "NvDBGrid.h"

#include <QApplication>
#include <QDate>
#include <QPixmap>
#include <QSettings>

namespace {

void Fill(TMemData& data)
{
    data.SetFields({{QStringLiteral("id"), FieldType::Integer, 0, QStringLiteral("Код")},
                    {QStringLiteral("flag"), FieldType::String, 1, QStringLiteral("*")},
                    {QStringLiteral("title"), FieldType::String, 100, QStringLiteral("Должность")},
                    {QStringLiteral("name"), FieldType::String, 100, QStringLiteral("ФИО")},
                    {QStringLiteral("dt"), FieldType::Date, 0, QStringLiteral("Дата")}});
    for (int id = 1; id <= 3; ++id) {
        data.Append();
        data.SetValue(QStringLiteral("id"), id);
        data.SetValue(QStringLiteral("flag"), id % 2 ? QStringLiteral("+") : QString());
        data.SetValue(QStringLiteral("title"), QStringLiteral("Инженер"));
        data.SetValue(QStringLiteral("name"), QStringLiteral("Петров Пётр %1").arg(id));
        data.SetValue(QStringLiteral("dt"), QDate(2007, 5, id));
        data.Post();
    }
    data.First();
}

void CheckAndPaint(TNvDBGrid& grid)
{
    const auto& columns = grid.Columns();
    FUZZ_CHECK(columns.Count() <= GridLayout::MaxColumns);
    for (int c = 0; c < columns.Count(); ++c) {
        FUZZ_CHECK(columns[c].Width() >= -1 && columns[c].Width() <= GridLayout::MaxWidth);
        if (columns[c].FontAssigned())
            FUZZ_CHECK(columns[c].Font().pointSize() <= GridLayout::MaxFontSize);
    }
    QPixmap pixmap(240, 120);
    grid.render(&pixmap);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Fonts and styles are looked up once, here, and not counted as leaks of the first input.
    TMemData data;
    Fill(data);
    TNvDBGrid grid;
    grid.SetDataSource(&data);
    CheckAndPaint(grid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray input = Fuzz::Bytes(bytes, size);
    const QString text = QString::fromUtf8(input);

    TMemData data;
    data.setObjectName(QStringLiteral("MemRing"));
    Fill(data);
    TNvDBGrid grid;
    grid.setObjectName(QStringLiteral("GridRing"));
    grid.Columns().Add(QStringLiteral("flag"), QStringLiteral("*"), 11);
    grid.Columns().Add(QStringLiteral("title"), QStringLiteral("Должность"), 140);
    grid.Columns().Add(QStringLiteral("name"), QStringLiteral("ФИО"), 190);
    grid.SetDataSource(&data);
    grid.resize(240, 120);

    GridLayout::TPairs pairs;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const GridLayout::TColumnText column = GridLayout::ParseColumnText(line);
        FUZZ_CHECK(!column.Index || *column.Index >= 0);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            pairs.append({line.left(equals), line.mid(equals + 1)});
    }
    GridLayout::Apply(grid, pairs);
    CheckAndPaint(grid);

    const QString path = Fuzz::WriteFile(QStringLiteral("layout.ini"), input);
    {
        QSettings settings(path, QSettings::IniFormat);
        GridLayout::Read(grid, settings, GridLayout::WorkingSection(grid));
        CheckAndPaint(grid);
        // An empty root gives the same sections; a given one is looked up beneath it.
        GridLayout::Read(grid, settings, GridLayout::DefaultSection(grid, QStringLiteral("Velm")));
        CheckAndPaint(grid);
    }
    return 0;
}
