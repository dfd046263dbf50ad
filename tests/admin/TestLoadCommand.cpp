// velmadm's unattended load as a nightly job runs it: the program as built, its configuration
// file beside it, the workbook on the command line. Whatever the workbook, the directory ends
// either whole-old or whole-new, and the exit status and the message say which; the load's
// summary goes to standard output.

#include "TestDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Run
{
    int status = -1;
    QString out, err;
};
} // namespace

class TestLoadCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void load_data();
    void load();
    void withoutLoadWordNothingIsStored();
    void withoutInstallationPasswordNoDatabase();
    void concurrentLoadsStoreOneDirectory_data();
    void concurrentLoadsStoreOneDirectory();

private:
    // A copy of velmadm in a folder of its own with VelmAdm.config (root on the private server).
    void Prepare(QTemporaryDir& dir, const QString& installationPassword);
    QProcess* Start(QTemporaryDir& dir, const QStringList& args, const QString& installationPassword);
    Run Finish(QProcess* velmadm);
    QString Names() { return m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"); }
    static void WriteFile(const QString& path, const QByteArray& bytes);
    bool MakeWorkbook(const QString& path, const QByteArray& json);

    std::unique_ptr<TAppData> m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // The configuration names an account that may change data but not tables, not root.
    bool m_asDataOnlyAccount = false;
};

void TestLoadCommand::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestLoadCommand::init()
{
    m_asDataOnlyAccount = false;
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('Первый', '101'), "
                 "('Второй', '102'), ('Третий', '103'), ('Четвертый', '104')");
}

void TestLoadCommand::WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool TestLoadCommand::MakeWorkbook(const QString& path, const QByteArray& json)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELM_WORKBOOK_MAKER), path});
    python.write(json);
    python.closeWriteChannel();
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

void TestLoadCommand::Prepare(QTemporaryDir& dir, const QString&)
{
    const QString program = dir.filePath("velmadm");
    if (!QFile::exists(program))
        QVERIFY(QFile::copy(VELMADM_PROGRAM, program));
    if (m_asDataOnlyAccount)
        TestDb::ConnectDataOnly(); // makes the account
    const QByteArray user = m_asDataOnlyAccount ? TestDb::DataOnlyUser().toUtf8() : "root";
    const QString password = m_asDataOnlyAccount ? TestDb::DirectoryPassword() : TestDb::RootPassword();
    WriteFile(dir.filePath("VelmAdm.config"),
              "server=" + TestDb::Server().toUtf8() + "\r\nuser=" + user + "\r\npassword=" +
                  TAppData::EnDeCrypt(password.toUtf8()) + "\r\n");
}

QProcess* TestLoadCommand::Start(QTemporaryDir& dir, const QStringList& args,
                                 const QString& installationPassword)
{
    Prepare(dir, installationPassword);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", installationPassword);
    auto& p = m_processes.emplace_back(std::make_unique<QProcess>());
    p->setProcessEnvironment(env);
    p->start(dir.filePath("velmadm"), args);
    return p.get();
}

Run TestLoadCommand::Finish(QProcess* velmadm)
{
    Run run;
    if (!velmadm->waitForFinished(60000)) // a message box would hold it here
        return run;
    run.status = velmadm->exitStatus() == QProcess::NormalExit ? velmadm->exitCode() : -1;
    run.out = QString::fromLocal8Bit(velmadm->readAllStandardOutput());
    run.err = QString::fromLocal8Bit(velmadm->readAllStandardError());
    return run;
}

void TestLoadCommand::load_data()
{
    QTest::addColumn<QString>("workbook"); // CSV text, or "sheet2.xlsx": people on a second sheet
    QTest::addColumn<QString>("folder");   // where the workbook lies, under the temporary folder
    QTest::addColumn<QStringList>("args"); // "BOOK" stands for the workbook's path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");    // the directory afterwards
    QTest::addColumn<QString>("said");     // in the message (standard error) or the summary

    const QString old = "Первый,Второй,Третий,Четвертый";
    const QString two = "Должность;Фамилия;;;;;;;;;;АТС\r\nИнженер;Новиков;;;;;;;;;;201\r\n"
                        "Бухгалтер;Орлова;;;;;;;;;;202\r\nИнженер;Белов;;;;;;;;;;203\r\n";
    const QString one = "Должность;Фамилия;;;;;;;;;;АТС\r\nИнженер;Новиков;;;;;;;;;;201\r\n";
    QTest::addRow("LOAD replaces, summary on standard output")
        << two << "" << QStringList{"XLS=BOOK", "LOAD"} << 0 << "Новиков,Орлова,Белов"
        << "Сохранено в справочник: 3";
    QTest::addRow("parameters after LOAD are read, any letter case")
        << two << "" << QStringList{"load", "XLS=BOOK"} << 0 << "Новиков,Орлова,Белов" << "";
    QTest::addRow("LOAD+ from a Downloads folder adds")
        << two << "Downloads" << QStringList{"XLS=BOOK", "LOAD+"} << 0
        << old + ",Новиков,Орлова,Белов" << "";
    QTest::addRow("a header line only stores nothing")
        << "Должность;Фамилия\r\n" << "" << QStringList{"XLS=BOOK", "LOAD"} << 1 << old
        << "нет ни одного сотрудника";
    QTest::addRow("people on a sheet not read store nothing")
        << "sheet2.xlsx" << "" << QStringList{"XLS=BOOK", "LOAD"} << 1 << old << "book";
    QTest::addRow("rows without a person are passed over and said")
        << ";;ИТ\r\n;;ИТ\r\n" + two.mid(two.indexOf('\n') + 1) << ""
        << QStringList{"XLS=BOOK", "LOAD"} << 0 << "Новиков,Орлова,Белов" << "Пропущено строк: 2";
    QTest::addRow("a replace removing more than half is refused")
        << one << "" << QStringList{"XLS=BOOK", "LOAD"} << 1 << old << "FORCE";
    QTest::addRow("FORCE lets it through")
        << one << "" << QStringList{"XLS=BOOK", "LOAD", "FORCE"} << 0 << "Новиков" << "";
    QTest::addRow("MAXSHRINK allows more")
        << one << "" << QStringList{"MAXSHRINK=80", "XLS=BOOK", "LOAD"} << 0 << "Новиков" << "";
    QTest::addRow("an added load is never refused for its size")
        << one << "" << QStringList{"XLS=BOOK", "LOAD+"} << 0 << old + ",Новиков" << "";
}

void TestLoadCommand::load()
{
    QFETCH(QString, workbook);
    QFETCH(QString, folder);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, names);
    QFETCH(QString, said);

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(folder.isEmpty() ? "." : folder);
    QString book;
    if (workbook.endsWith(".xlsx")) {
        book = dir.filePath(folder.isEmpty() ? QString("book.xlsx") : folder + "/book.xlsx");
        // The first sheet, which the workbook opens on, is empty; the people are on the second.
        QVERIFY(MakeWorkbook(book, R"({"format": "xlsx", "sheets": [{"name": "Пусто", "cells": []},
            {"name": "Люди", "cells": [{"r": 1, "c": 2, "v": "Новиков"}, {"r": 1, "c": 12, "v": 201}]}]})"));
    } else {
        book = dir.filePath(folder.isEmpty() ? QString("book.csv") : folder + "/book.csv");
        WriteFile(book, workbook.toUtf8());
    }
    for (QString& a : args)
        a.replace("BOOK", book);
    const Run run = Finish(Start(dir, args, TestDb::DirectoryPassword()));
    QVERIFY2(run.status == status, qPrintable(QString("%1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    QCOMPARE(Names(), names);
    if (status != 0) {
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QVERIFY(!run.err.trimmed().isEmpty());
    } else {
        QVERIFY2(run.out.contains(said), qPrintable(run.out));
        QVERIFY2(run.err.trimmed().isEmpty(), qPrintable(run.err));
    }
    // Neither a half-built table nor a swapped-out one is left behind.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'VELM_V2'"),
             QStringLiteral("4"));
}

// "load" inside a path is a path: without LOAD among the parameters the window opens and
// nothing is stored.
void TestLoadCommand::withoutLoadWordNothingIsStored()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Downloads");
    const QString book = dir.filePath("Downloads/book.csv");
    WriteFile(book, "Должность;Фамилия\r\nИнженер;Новиков\r\n");
    QProcess* velmadm = Start(dir, {"XLS=" + book}, TestDb::DirectoryPassword());
    QVERIFY(!velmadm->waitForFinished(3000));
    velmadm->kill();
    velmadm->waitForFinished(5000);
    QCOMPARE(Names(), QStringLiteral("Первый,Второй,Третий,Четвертый"));
}

// Without the installation's password no directory account could be made: no database
// either, and the run says why.
void TestLoadCommand::withoutInstallationPasswordNoDatabase()
{
    m_root->Exec("DROP DATABASE VELM_V2");
    QTemporaryDir dir;
    const QString book = dir.filePath("book.csv");
    WriteFile(book, "Должность;Фамилия\r\nИнженер;Новиков\r\n");
    const Run run = Finish(Start(dir, {"XLS=" + book, "LOAD"}, QString()));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("DefaultDbPassword"), qPrintable(run.err));
    QCOMPARE(m_root->GetMySQLQ1("SHOW DATABASES LIKE 'VELM_V2'"), QString());
}

void TestLoadCommand::concurrentLoadsStoreOneDirectory_data()
{
    QTest::addColumn<bool>("dataOnly");
    QTest::addRow("administrator: tables built beside and swapped in") << false;
    QTest::addRow("an account of data only: one transaction each") << true;
}

// Two replacing loads at once: the second waits for the first and replaces it; the
// directory is one of them, never both.
void TestLoadCommand::concurrentLoadsStoreOneDirectory()
{
    QFETCH(bool, dataOnly);
    m_asDataOnlyAccount = dataOnly;
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK");
    QTemporaryDir dirA, dirB;
    for (auto [dir, who] : {std::pair{&dirA, "А"}, std::pair{&dirB, "Б"}}) {
        QByteArray text;
        for (int i = 1; i <= 20000; ++i)
            text += QStringLiteral("Инженер;Сотрудник %1 %2;;;;;;;;;;%3\r\n").arg(who).arg(i).arg(i).toUtf8();
        WriteFile(dir->filePath("book.csv"), text);
    }
    QProcess* a = Start(dirA, {"XLS=" + dirA.filePath("book.csv"), "LOAD"}, TestDb::DirectoryPassword());
    QProcess* b = Start(dirB, {"XLS=" + dirB.filePath("book.csv"), "LOAD"}, TestDb::DirectoryPassword());
    const Run ra = Finish(a), rb = Finish(b);
    QVERIFY2(ra.status == 0, qPrintable(ra.err));
    QVERIFY2(rb.status == 0, qPrintable(rb.err));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK"), QStringLiteral("20000"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(DISTINCT SUBSTRING(NAME, 11, 1)) FROM VELM_V2.VELM_BOOK"),
             QStringLiteral("1"));
}

QTEST_MAIN(TestLoadCommand)
#include "TestLoadCommand.moc"
