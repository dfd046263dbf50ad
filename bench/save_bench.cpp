// Storing the directory buffer into VELM_BOOK through the administration panel's save, and
// the same rows written the old way: one INSERT a row with autocommit after a TRUNCATE. As
// root the save builds the new directory in a table of its own (rows through the client
// library's array binding, secondary indexes built afterwards) and swaps it in; the
// directory account's save (one transaction) is measured too.
//
//   save_bench [rows] [compared rows]   (defaults 100000 and 20000)
//   environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD

#include "BenchSupport.h"
#include "AdminPanel.h"
#include "DemoDirectory.h"
#include "MemData.h"
#include "TAppData.h"
#include "XlsImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
// The columns a save writes, with the person's value for each; the buffer fields carry the
// same names in lower case.
struct Column
{
    const char* name;
    QString DemoPerson::*member;
};
constexpr Column kColumns[] = {
    {"TITLE", &DemoPerson::title},     {"NAME", &DemoPerson::name},   {"DEPT1", &DemoPerson::dept1},
    {"ADDRESS", &DemoPerson::address}, {"ADMIN", &DemoPerson::admin}, {"TEL_M", &DemoPerson::tel_m},
    {"EMAIL", &DemoPerson::email},     {"TEL_G", &DemoPerson::tel_g}, {"ROOM", &DemoPerson::room},
    {"DEPT2", &DemoPerson::dept2},     {"DEPT3", &DemoPerson::dept3}, {"TEL_IN", &DemoPerson::tel_in},
};

double TimeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The directory buffer as an import leaves it: the administration program's fields, ids 1..n.
void FillBuffer(TMemData& memTel, const QList<DemoPerson>& people)
{
    memTel.SetFields(XlsImport::AdminBookFields());
    const int id = memTel.FieldByName(u"id"_s);
    int fields[std::size(kColumns)];
    for (size_t c = 0; c < std::size(kColumns); ++c)
        fields[c] = memTel.FieldByName(QString::fromLatin1(kColumns[c].name).toLower());
    memTel.DisableControls();
    for (int i = 0; i < people.size(); ++i) {
        memTel.Append();
        memTel.SetValue(id, i + 1);
        for (size_t c = 0; c < std::size(kColumns); ++c)
            memTel.SetValue(fields[c], people[i].*kColumns[c].member);
        memTel.Post();
    }
    memTel.First();
    memTel.EnableControls();
}

// The old save: TRUNCATE, then one prepared INSERT a row, each committed on its own.
void SaveRowByRow(TAppData& root, const TMemData& memTel)
{
    QStringList names;
    QList<int> fields;
    for (const Column& c : kColumns) {
        names << QString::fromLatin1(c.name);
        fields << memTel.FieldByName(QString::fromLatin1(c.name).toLower());
    }
    const QString sql = u"INSERT INTO "_s + TAppData::kBook + u" ("_s + names.join(u", "_s) +
                        u", DATEOP, OWNER) VALUES ("_s + u"?, "_s.repeated(fields.size()) +
                        u"NOW(), USER())"_s;
    root.Exec(u"TRUNCATE TABLE "_s + TAppData::kBook);
    for (int r = 0; r < memTel.StorageCount(); ++r) {
        QVariantList binds;
        for (int f : fields)
            binds << memTel.StorageValue(r, f).toString();
        root.Exec(sql, binds);
    }
}

int StoredRows(TAppData& root)
{
    return root.GetMySQLQ(u"SELECT COUNT(*) AS CNT FROM "_s + TAppData::kBook).toInt();
}

void Truncate(TAppData& root)
{
    root.Exec(u"TRUNCATE TABLE "_s + TAppData::kBook);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int compared = argc > 2 ? std::atoi(argv[2]) : 20000;
    const QString server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");

    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = u"bench"_s;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();

    TMemData memTel, memDBTel;
    TAdminPanel panel(root, memTel, memDBTel);
    auto save = [&panel] { panel.SaveVELM(false, false); };

    // The full directory, three times into an empty table and three times over the rows of
    // the run before (the save's DELETE then has a whole directory to remove).
    FillBuffer(memTel, DemoDirectory::Generate(rows));
    std::vector<double> intoEmpty, overFull;
    for (int i = 0; i < 3; ++i) {
        Truncate(root);
        intoEmpty.push_back(TimeMs(save));
    }
    for (int i = 0; i < 3; ++i)
        overFull.push_back(TimeMs(save));
    std::printf("SaveVELM of %d rows into an empty table: median %.0f ms (runs %.0f, %.0f, %.0f); "
                "%d rows stored\n",
                rows, Median(intoEmpty), intoEmpty[0], intoEmpty[1], intoEmpty[2], StoredRows(root));
    std::printf("SaveVELM of %d rows replacing %d rows: median %.0f ms (runs %.0f, %.0f, %.0f)\n",
                rows, rows, Median(overFull), overFull[0], overFull[1], overFull[2]);

    // The directory account may not create tables: its save is one transaction that inserts
    // the new rows before it deletes the old ones.
    {
        TAppData directory(TAppData::Variant::Client);
        directory.DoMySQLConnect(u"VELM_V2"_s, u"bench"_s, server);
        TAdminPanel accountPanel(directory, memTel, memDBTel);
        std::vector<double> inTransaction;
        for (int i = 0; i < 3; ++i)
            inTransaction.push_back(TimeMs([&] { accountPanel.SaveVELM(false, false); }));
        std::printf("SaveVELM of %d rows replacing %d rows as the directory account (one "
                    "transaction): median %.0f ms (runs %.0f, %.0f, %.0f)\n",
                    rows, rows, Median(inTransaction), inTransaction[0], inTransaction[1],
                    inTransaction[2]);
    }

    // The comparison at a size the old way finishes in reasonable time.
    FillBuffer(memTel, DemoDirectory::Generate(compared));
    std::vector<double> fast;
    for (int i = 0; i < 3; ++i) {
        Truncate(root);
        fast.push_back(TimeMs(save));
    }
    const double oldWay = TimeMs([&] { SaveRowByRow(root, memTel); });
    const int oldRows = StoredRows(root);
    std::printf("%d rows: SaveVELM median %.0f ms (runs %.0f, %.0f, %.0f); row-by-row INSERT with "
                "autocommit %.0f ms (one run, %d rows stored); %.1fx faster\n",
                compared, Median(fast), fast[0], fast[1], fast[2], oldWay, oldRows,
                oldWay / Median(fast));
    return 0;
}
