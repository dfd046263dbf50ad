// velmadm's unattended load as a nightly job runs it: the program as built, its configuration
// file beside it, the workbook on the command line. Whatever the workbook, the directory ends
// either whole-old or whole-new, and the exit status and the message say which; the load's
// summary goes to standard output.

#include "TestDb.h"

#include <QProcess>
#include <QRegularExpression>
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
    void passwordsOutOfTheCommandLine_data();
    void passwordsOutOfTheCommandLine();
    void log_data();
    void log();
    void namesPrintedEscaped();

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
    QByteArray m_configPassword;       // the configuration's password line(s), when not the usual
    QByteArray m_configUser;           // the configuration's account, when not the usual
};

void TestLoadCommand::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestLoadCommand::init()
{
    m_asDataOnlyAccount = false;
    m_configPassword.clear();
    m_configUser.clear();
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
    const QByteArray user = !m_configUser.isEmpty()   ? m_configUser
                            : m_asDataOnlyAccount ? TestDb::DataOnlyUser().toUtf8()
                                                   : QByteArray("root");
    const QString password = m_asDataOnlyAccount ? TestDb::DirectoryPassword() : TestDb::RootPassword();
    const QByteArray passwordLine = m_configPassword.isNull()
                                        ? "password=" + TAppData::EnDeCrypt(password.toUtf8()) + "\r\n"
                                        : m_configPassword;
    WriteFile(dir.filePath("VelmAdm.config"),
              "server=" + TestDb::Server().toUtf8() + "\r\nuser=" + user + "\r\n" + passwordLine);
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

namespace {
const QString kTwo = "Должность;Фамилия;;;;;;;;;;АТС\r\nИнженер;Новиков;;;;;;;;;;201\r\n"
                     "Бухгалтер;Орлова;;;;;;;;;;202\r\nИнженер;Белов;;;;;;;;;;203\r\n";
const QString kOld = "Первый,Второй,Третий,Четвертый";
const QString kNew = "Новиков,Орлова,Белов";
// A password as a command line gives it, scrambled: the scramble of the ASCII "/M/@/O/K/G/B/O"
// is this UTF-8 text, which a command line carries unchanged (the scramble of a password
// such as the server's root password is no UTF-8).
const QString kScrambledOnCommandLine = "впадина";
} // namespace

void TestLoadCommand::passwordsOutOfTheCommandLine_data()
{
    QTest::addColumn<QByteArray>("config"); // the configuration's password lines; PWFILE: the file
    QTest::addColumn<QStringList>("args");  // BOOK: the workbook, PWFILE: the password file
    QTest::addColumn<int>("rights");        // of the password file, -1 for none there
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said");  // on standard error; nothing at all when empty

    const QByteArray scrambled = TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8());
    QTest::addRow("PASSWORDFILE= in the configuration")
        << QByteArray("passwordfile=PWFILE\r\n") << QStringList{"XLS=BOOK", "LOAD"} << 0600 << 0
        << QStringList{};
    QTest::addRow("PASSWORDFILE= as a parameter")
        << QByteArray() << QStringList{"PASSWORDFILE=PWFILE", "XLS=BOOK", "LOAD"} << 0640 << 0
        << QStringList{};
    QTest::addRow("a password file everyone may read: warned of")
        << QByteArray("PasswordFile=PWFILE\r\n") << QStringList{"XLS=BOOK", "LOAD"} << 0644 << 0
        << QStringList{"Внимание: файл пароля", "PWFILE", "могут прочитать все"};
    QTest::addRow("a password file that is not there: nothing stored")
        << QByteArray("passwordfile=PWFILE\r\n") << QStringList{"XLS=BOOK", "LOAD"} << -1 << 1
        << QStringList{"PWFILE", "не прочитан", "Справочник не изменен"};
    QTest::addRow("the directory server's password file not there: nothing stored")
        << QByteArray("password=" + scrambled + "\r\nldappasswordfile=PWFILE\r\n")
        << QStringList{"XLS=BOOK", "LOAD"} << -1 << 1 << QStringList{"LDAPPASSWORDFILE=", "не прочитан"};
    // Under an account of its own, whose password a command line can carry.
    QTest::addRow("PASSWORD= on the command line: taken, warned of")
        << QByteArray() << QStringList{"XLS=BOOK", "PASSWORD=" + kScrambledOnCommandLine, "LOAD"}
        << -1 << 0 << QStringList{"командной строке (PASSWORD=)", "PASSWORDFILE=", "ps"};
    QTest::addRow("LDAPPASSWORD= on the command line: warned of")
        << QByteArray("password=" + scrambled + "\r\n")
        << QStringList{"XLS=BOOK", "LDAPPASSWORD=" + kScrambledOnCommandLine, "LOAD"}
        << -1 << 0 << QStringList{"командной строке (LDAPPASSWORD=)", "LDAPPASSWORDFILE="};
}

// The administrator's and the directory server's passwords come from the configuration or a
// file of their own; a command line that holds one still works and says why it should not.
void TestLoadCommand::passwordsOutOfTheCommandLine()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, args);
    QFETCH(int, rights);
    QFETCH(int, status);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const QString book = dir.filePath("book.csv");
    WriteFile(book, kTwo.toUtf8());
    const QString pwFile = dir.filePath("admin.pw");
    if (rights >= 0) {
        WriteFile(pwFile, TestDb::RootPassword().toUtf8() + "\n");
        QVERIFY(QFile::setPermissions(pwFile, QFileDevice::Permissions(
            (rights & 0400 ? QFile::ReadOwner : 0) | QFile::WriteOwner |
            (rights & 040 ? QFile::ReadGroup : 0) | (rights & 04 ? QFile::ReadOther : 0))));
    }
    m_configPassword = config.isEmpty() ? QByteArray("")
                                        : QByteArray(config).replace("PWFILE", QFile::encodeName(pwFile));
    if (args.contains("PASSWORD=" + kScrambledOnCommandLine)) {
        const QString password = QString::fromLatin1(TAppData::EnDeCrypt(kScrambledOnCommandLine.toUtf8()));
        for (const char* host : {"localhost", "127.0.0.1", "%"}) {
            const QString account = "'velm_cli_admin'@'" + QString::fromLatin1(host) + "'";
            m_root->Exec("CREATE OR REPLACE USER " + account + " IDENTIFIED BY " + m_root->QuoteLiteral(password));
            m_root->Exec("GRANT ALL ON *.* TO " + account + " WITH GRANT OPTION");
        }
        m_configUser = "velm_cli_admin";
    }
    for (QString& a : args)
        a.replace("BOOK", book).replace("PWFILE", pwFile);
    const Run run = Finish(Start(dir, args, TestDb::DirectoryPassword()));
    if (!m_configUser.isEmpty())
        m_root->Exec("DROP USER IF EXISTS 'velm_cli_admin'@'localhost', "
                     "'velm_cli_admin'@'127.0.0.1', 'velm_cli_admin'@'%'");
    QVERIFY2(run.status == status, qPrintable(QString("%1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    QCOMPARE(Names(), status == 0 ? kNew : kOld);
    if (said.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    for (QString part : said)
        QVERIFY2(run.err.contains(part.replace("PWFILE", pwFile)), qPrintable(run.err));
}

void TestLoadCommand::log_data()
{
    QTest::addColumn<QString>("place");  // what stands at the log's path before the run
    QTest::addColumn<bool>("inConfig");  // LOG= in the configuration, else a parameter
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");   // on standard error when the log was refused

    QTest::addRow("a new file") << "nothing" << false << 0 << "";
    QTest::addRow("an earlier run's log, in the configuration") << "file" << true << 0 << "";
    QTest::addRow("a link to another file") << "link" << false << 1 << "символическая ссылка";
    QTest::addRow("a link to nowhere") << "dangling" << true << 1 << "символическая ссылка";
    QTest::addRow("a fifo") << "fifo" << false << 1 << "не обычный файл";
    QTest::addRow("a folder") << "folder" << false << 1 << "не обычный файл";
    QTest::addRow("in a folder that is not there") << "no folder" << false << 1 << "LOG=";
}

// LOG= appends all the load says to a regular file it opens without following a link; what
// cannot be such a log stops the load before it touches anything, and says so where the
// scheduler sees it.
void TestLoadCommand::log()
{
#ifndef Q_OS_UNIX
    QSKIP("links and fifos as a Unix log folder has them");
#endif
    QFETCH(QString, place);
    QFETCH(bool, inConfig);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString book = dir.filePath("book.csv");
    WriteFile(book, kTwo.toUtf8());
    QString log = dir.filePath("load.log");
    const QString target = dir.filePath("root-only");
    WriteFile(target, "root's own\n");
    if (place == "file")
        WriteFile(log, "an earlier run\n");
    else if (place == "link")
        QVERIFY(QFile::link(target, log));
    else if (place == "dangling")
        QVERIFY(QFile::link(dir.filePath("made-by-the-load"), log));
    else if (place == "fifo")
        QCOMPARE(QProcess::execute("mkfifo", {log}), 0);
    else if (place == "folder")
        QVERIFY(QDir(dir.path()).mkdir("load.log"));
    else if (place == "no folder")
        log = dir.filePath("missing/load.log");
    // A password on the command line: its warning belongs to the log too.
    QStringList args{"XLS=" + book, "LOAD", "LDAPPASSWORD=" + kScrambledOnCommandLine};
    if (inConfig)
        m_configPassword = "password=" + TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8()) +
                           "\r\nlog=" + QFile::encodeName(log) + "\r\n";
    else
        args << "LOG=" + log;
    const Run run = Finish(Start(dir, args, TestDb::DirectoryPassword()));
    QVERIFY2(run.status == status, qPrintable(QString("%1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    QCOMPARE(Names(), status == 0 ? kNew : kOld);
    QCOMPARE(run.out, QString()); // the summary is the log's
    QFile untouched(target);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), QByteArray("root's own\n"));
    QVERIFY(!QFile::exists(dir.filePath("made-by-the-load")));
    if (status != 0) {
        QVERIFY2(run.err.contains(said) && run.err.contains(QDir::toNativeSeparators(log)),
                 qPrintable(run.err));
        return;
    }
    QCOMPARE(run.err, QString());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(place == "file" ? "an earlier run\nВнимание" : "Внимание"), qPrintable(text));
    QVERIFY2(text.contains("\nФайл: " + book + "\n"), qPrintable(text));
    QVERIFY2(text.contains("\nСохранено в справочник: 3\n"), qPrintable(text));
    QVERIFY2(text.contains("командной строке (LDAPPASSWORD=)"), qPrintable(text));
    const auto modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::ExeOther;
    if (place == "nothing") // made by the load: its owner writes, its group reads
        QCOMPARE(file.permissions() & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

// Names, paths and messages reach the terminal and the log with their control characters as
// escapes: nothing a workbook holds acts on the terminal or starts a line of its own.
void TestLoadCommand::namesPrintedEscaped()
{
#ifndef Q_OS_UNIX
    QSKIP("file names with control characters are Unix's");
#endif
    QTemporaryDir dir;
    const QString folder = QString::fromUtf16(u"книги\u001b]0;owned\u0007\nСохранено в справочник: 999");
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString book = dir.filePath(folder + "/book.csv");
    // A name longer than its column, so that the summary names it among the values cut.
    const QString name = QString::fromUtf16(u"Иванов\u001b[2J\u2028Петр\u202E\nПропущено строк: 0 ") +
                         QString(100, u'я');
    WriteFile(book, ("Должность;Фамилия;;;;;;;;;;АТС\r\nИнженер;\"" + name + "\";;;;;;;;;;201\r\n"
                     "Бухгалтер;Орлова;;;;;;;;;;202\r\nИнженер;Белов;;;;;;;;;;203\r\n").toUtf8());
    Run run = Finish(Start(dir, {"XLS=" + book, "LOAD"}, TestDb::DirectoryPassword()));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    for (const QString& printed : {run.out, run.err})
        for (QChar c : printed)
            QVERIFY2(c == u'\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                                    c != QChar(0x2028) && c != QChar(0x202E)),
                     qPrintable(QString("U+%1 in:\n%2").arg(c.unicode(), 4, 16, QChar(u'0')).arg(printed)));
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QRegularExpression("^Сохранено в справочник")),
             QStringList{"Сохранено в справочник: 3"});
    QCOMPARE(lines.filter(QRegularExpression("^Пропущено")), QStringList{});
    QVERIFY2(lines.first().contains("\\x1B]0;owned\\x07\\x0AСохранено в справочник: 999/book.csv"),
             qPrintable(run.out));
    QVERIFY2(run.out.contains("Иванов\\x1B[2J\\u2028Петр\\u202E\\x0AПропущено строк: 0 я"),
             qPrintable(run.out));

    // A message naming the workbook: one line, as escaped.
    run = Finish(Start(dir, {"XLS=" + dir.filePath(folder + "/missing.csv"), "LOAD"},
                       TestDb::DirectoryPassword()));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.contains("\\x07\\x0AСохранено в справочник: 999/missing.csv"), qPrintable(run.err));
}

QTEST_MAIN(TestLoadCommand)
#include "TestLoadCommand.moc"
