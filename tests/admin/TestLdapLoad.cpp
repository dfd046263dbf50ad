// The unattended load from a directory server, as a nightly job runs it: velmadm (and velm
// ADMIN+) as built, its configuration file beside it, LDAP= on the command line or in the
// file, a private slapd with inetOrgPerson people and AD-like users. The directory ends
// whole-old or whole-new with the workbook load's guarantees and exit statuses: 2 when the
// directory server cannot be reached, refuses, or stops answering.

#include "AdminPanel.h"
#include "Directory.h"
#include "MemData.h"
#include "TestDb.h"
#include "TestLdap.h"

#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestDirectory;

namespace {
// Quoted() adds one person to these, so a full load stores 251. The summary texts in load_data()
// carry 251 as a literal and have to change together with this number.
constexpr int kPeople = 250;
constexpr int kAdUsers = 30;
const QString kPeopleBase = "ou=people,dc=example,dc=org";
// The four people init() inserts, in ID order and joined by a comma, which is what Names() gives
// for an untouched directory.
const QString kOld = "Первый,Второй,Третий,Четвертый";

// What one run of a program left behind. A status of -1 means there is no exit code to judge: the
// program or its configuration could not be put in place, the run outlasted the wait, or it
// crashed. No test expects -1, so each of these fails the test.
struct Run
{
    int status = -1;
    QString out, err;
};

// One person the people's directory holds beyond the generated ones: commas and quotes.
Entry Quoted()
{
    // The telephone holds two values in one attribute: load() expects 7001 in TEL_IN and "+7 495
    // 111-22-33" in TEL_G, with the marker between them gone.
    return Entry{"uid=quoted,ou=people,dc=example,dc=org",
                 {{"objectClass", "inetOrgPerson"},
                  {"uid", "quoted"},
                  {"cn", "Сидоров, Пётр \"Петя\""},
                  {"sn", "Сидоров"},
                  {"title", "Начальник отдела \"Снабжение\", склад №2"},
                  {"telephoneNumber", "+7 495 111-22-33 доб. 7001"}}};
}
} // namespace

// Runs the built programs as separate processes through Start() and then reads VELM_BOOK over a
// root connection of its own, so a result is judged by what reached the database. One slapd serves
// the whole class, while the database is made anew before each data row. The mid-search test alone
// drives TAdminPanel in this process, because it needs the progress callback and a short timeout.
class TestLdapLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void load_data();
    void load();
    void lastSourceGivenDecides_data();
    void lastSourceGivenDecides();
    void clientLoad();
    void stopsAnsweringMidSearchStoresNothing();

private:
    // A copy of the program in a folder of its own with VelmAdm.config (root on the private
    // server, the test server's authority) and the extra lines given.
    Run Start(const QString& program, const QStringList& args, const QByteArray& configLines = {});
    // Shows order as well as content, but suits only short lists: a name with a comma in it, such
    // as Quoted()'s, would look like two, and GROUP_CONCAT cuts its result at
    // group_concat_max_len. Larger loads are compared through StoredNames().
    QString Names() { return m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"); }
    // A set hides order and repeated names, so load() checks the row count beside it.
    QSet<QString> StoredNames();
    static QSet<QString> PeopleNames();

    std::unique_ptr<TAppData> m_root;
    TTestLdap m_ldap;
};

void TestLdapLoad::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
    // An entry with neither a name nor an internal number: passed over and said.
    const Entry noName{"uid=noname,ou=people,dc=example,dc=org",
                       {{"objectClass", "inetOrgPerson"}, {"uid", "noname"}, {"cn", "\t"},
                        {"sn", "Безымянный"}, {"title", "Стажер"}}};
    // The people's unit ends up with 250 + 2 = 252 entries, of which 251 can be stored and noName
    // is passed over.
    const QList<Entry> entries = Base() + People(kPeople) + QList<Entry>{Quoted(), noName} + AdUsers(kAdUsers);
    // 100 is the largest page the server grants, which makes a read of the 252 people take several
    // pages. A failure here keeps Qt Test from running any test function.
    QVERIFY2(m_ldap.Start(Ldif(entries), 100), qPrintable(m_ldap.Error()));
}

void TestLdapLoad::cleanupTestCase()
{
    m_ldap.Stop();
}

void TestLdapLoad::init()
{
    // Qt Test calls init() before every data row, and a successful row replaces or extends the
    // book, so each row needs a new database to start from the same four people.
    TestDb::CreateFullDatabase(*m_root);
    // The count of four matters to the rows: LOAD+ reports 4 earlier people, and a load of one
    // person would remove 3 of 4, which is more than half. The names have to agree with kOld and
    // with the set in load().
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES ('Первый', '101'), "
                 "('Второй', '102'), ('Третий', '103'), ('Четвертый', '104')");
}

QSet<QString> TestLdapLoad::StoredNames()
{
    QSet<QString> names;
    QSqlQuery q = m_root->Select("SELECT NAME FROM VELM_V2.VELM_BOOK");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QSet<QString> TestLdapLoad::PeopleNames()
{
    QSet<QString> names;
    for (const Entry& e : People(kPeople))
        names << e.Value("cn");
    names << Quoted().Value("cn");
    return names;
}

// The program is copied so that it finds this run's VelmAdm.config beside it and not one from the
// build folder. The folder is declared before the process: on a time-out the QProcess is destroyed
// first, which kills the program, and only then is the folder removed.
Run TestLdapLoad::Start(const QString& programPath, const QStringList& args, const QByteArray& configLines)
{
    Run run;
    QTemporaryDir dir;
    const QString program = dir.filePath(QFileInfo(programPath).fileName());
    if (!QFile::copy(programPath, program))
        return run;
    QFile config(dir.filePath("VelmAdm.config"));
    if (!config.open(QIODevice::WriteOnly))
        return run;
    // The password is written in the scrambled form that EnDeCrypt gives. The extra lines come
    // last and are written as they are, so each has to bring its own line end.
    config.write("server=" + TestDb::Server().toUtf8() + "\r\nuser=root\r\npassword=" +
                 TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8()) + "\r\nLDAPCA=" +
                 m_ldap.CaFile().toUtf8() + "\r\n" + configLines);
    // Closing flushes the buffered text; the program started below would otherwise find an empty
    // or partial file.
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets a Qt GUI program start on a machine without a display, and the
    // home and XDG folders keep settings of the user who runs the tests out of the result. The
    // changes go to a copy of the environment, so the test's own stays as it was.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) // a message box would hold it here
        return run;
    // exitCode() has a meaning only after a normal exit, so a crash keeps -1 and cannot pass for
    // one of the expected statuses.
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

void TestLdapLoad::load_data()
{
    QTest::addColumn<QStringList>("args");  // URL stands for ldap://127.0.0.1:PORT/, BAD for a port nobody listens on
    QTest::addColumn<QByteArray>("config"); // more lines of VelmAdm.config
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored");    // "people", "ad", "old", "old+people", or the names
    QTest::addColumn<QStringList>("said");  // in the summary (status 0) or the message

    const QString people = "LDAP=URL" + kPeopleBase;
    QTest::addRow("LDAP= replaces the directory, summary on standard output")
        << QStringList{people, "LOAD"} << QByteArray() << 0 << "people"
        << QStringList{"Каталог LDAP: ", "Прочитано сотрудников: 251", "Сохранено в справочник: 251",
                       "Пропущено записей: 1", "uid=noname,ou=people,dc=example,dc=org: нет ни ФИО, ни номера АТС"};
    QTest::addRow("LDAP= in the configuration file")
        << QStringList{"LOAD"} << ("LDAP=URL" + kPeopleBase + "\r\n").toUtf8() << 0 << "people" << QStringList{};
    QTest::addRow("LOAD+ adds") << QStringList{people, "LOAD+"} << QByteArray() << 0 << "old+people"
                                << QStringList{"добавлены к 4 прежним"};
    // Of the 30 generated users 6 are disabled, which leaves 24 to store. The 6 in the text is a
    // literal and depends on kAdUsers.
    QTest::addRow("AD: disabled accounts are not stored")
        << QStringList{"LDAP=URLou=ad,dc=example,dc=org", "LDAPMAP=AD", "LOAD"} << QByteArray() << 0 << "ad"
        << QStringList{"Отключенные учетные записи не загружены: 6"};
    QTest::addRow("as the reader account, password scrambled in the file")
        << QStringList{people, "LOAD"}
        << "LDAPUSER=cn=reader,dc=example,dc=org\r\nLDAPPASSWORD=" +
               TAppData::EnDeCrypt(QByteArray(kReaderPassword)) + "\r\n"
        << 0 << "people" << QStringList{};
    // The account comes from the command line and its password from the file, so the two sources
    // have to be merged before the server can answer with error 49.
    QTest::addRow("a wrong password: the server's words, nothing stored")
        << QStringList{people, "LDAPUSER=cn=reader,dc=example,dc=org", "LOAD"}
        << "LDAPPASSWORD=" + TAppData::EnDeCrypt("не тот") + "\r\n" << 2 << "old"
        << QStringList{"отказал во входе", "Invalid credentials (49)"};
    QTest::addRow("nobody listening") << QStringList{"LDAP=BAD" + kPeopleBase, "LOAD"} << QByteArray() << 2
                                      << "old" << QStringList{"Нет связи с сервером LDAP"};
    // Start() writes the right authority into the file, so the refusal also shows that LDAPCA= on
    // the command line wins over the file's.
    QTest::addRow("a certificate that does not verify")
        << QStringList{people, "LDAPCA=OTHER", "LOAD"} << QByteArray() << 2 << "old"
        << QStringList{"не прошел проверку", "Velm test CA", "LDAPCA="};
    // Status 1 and not 2: the server was reached and answered, and it is the given base that is
    // wrong.
    QTest::addRow("no such base") << QStringList{"LDAP=URLou=nowhere,dc=example,dc=org", "LOAD"}
                                  << QByteArray() << 1 << "old" << QStringList{"нет базы поиска"};
    QTest::addRow("an empty unit stores nothing")
        << QStringList{"LDAP=URLou=nobody,dc=example,dc=org", "LOAD"} << QByteArray() << 1 << "old"
        << QStringList{"в каталоге LDAP", "нет ни одного сотрудника"};
    QTest::addRow("a mapping that cannot work")
        << QStringList{people, "LDAPMAP=AD,phone=ipPhone", "LOAD"} << QByteArray() << 1 << "old"
        << QStringList{"LDAPMAP", "phone"};
    // The filter leaves one person against the four stored, so a replace would drop the book from
    // 4 to 1. The next row makes the same request with FORCE and has to succeed.
    QTest::addRow("a replace removing more than half is refused")
        << QStringList{"LDAP=URL" + kPeopleBase + "??sub?(uid=p000001)", "LOAD"} << QByteArray() << 1
        << "old" << QStringList{"в каталоге LDAP", "только 1", "FORCE"};
    QTest::addRow("FORCE lets it through")
        << QStringList{"LDAP=URL" + kPeopleBase + "??sub?(uid=p000001)", "LOAD", "FORCE"} << QByteArray()
        << 0 << People(1).first().Value("cn") << QStringList{};
}

void TestLdapLoad::load()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, config);
    QFETCH(int, status);
    QFETCH(QString, stored);
    QFETCH(QStringList, said);

    // Listening without a port number makes the system pick a free one; once the listener is
    // closed, a connection to that port is refused at once.
    QTcpServer nobody;
    QVERIFY(nobody.listen(QHostAddress::LocalHost));
    const int deadPort = nobody.serverPort();
    nobody.close();
    for (QString& a : args)
        a.replace("URL", m_ldap.Url())
            .replace("BAD", QStringLiteral("ldap://127.0.0.1:%1/").arg(deadPort))
            .replace("OTHER", m_ldap.OtherCaFile());
    // Only URL is replaced in the configuration lines. A row that needs BAD or OTHER has to put it
    // among the arguments.
    config.replace("URL", m_ldap.Url().toUtf8());
    const Run run = Start(VELMADM_PROGRAM, args, config);
    QVERIFY2(run.status == status, qPrintable(QString("%1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    if (stored == "people") {
        QCOMPARE(StoredNames(), PeopleNames());
        // The set comparison above would miss a person stored twice; 251 rows for 251 distinct
        // names rules that out.
        QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK"), QString::number(kPeople + 1));
        // The values as the directory server holds them, commas and quotes included.
        QCOMPARE(m_root->GetMySQLQ1("SELECT CONCAT(TITLE, '|', TEL_IN, '|', TEL_G) FROM VELM_V2.VELM_BOOK "
                                    "WHERE NAME = ?", {Quoted().Value("cn")}),
                 "Начальник отдела \"Снабжение\", склад №2|7001|+7 495 111-22-33");
    } else if (stored == "ad") {
        QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK"),
                 QString::number(EnabledAdUsers(kAdUsers)));
        // Equal to the total above, so every stored user got an internal number beginning with 20,
        // as 2001 for the first. The old people's 101 to 104 do not match the pattern.
        QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE TEL_IN LIKE '20%'"),
                 QString::number(EnabledAdUsers(kAdUsers)));
    } else if (stored == "old") {
        QCOMPARE(Names(), kOld);
    } else if (stored == "old+people") {
        const QSet<QString> old{"Первый", "Второй", "Третий", "Четвертый"};
        QCOMPARE(StoredNames(), PeopleNames() + old);
    } else {
        // Any other word in the column is taken as the expected list of names itself, so a
        // misspelt keyword shows up here as a failed comparison.
        QCOMPARE(Names(), stored);
    }
    const QString text = status == 0 ? run.out : run.err;
    for (const QString& words : said)
        QVERIFY2(text.contains(words), qPrintable(text));
    // A successful load has to leave standard error empty, so even a harmless warning printed
    // there fails the row.
    if (status == 0)
        QVERIFY2(run.err.trimmed().isEmpty(), qPrintable(run.err));
    // The account password never reaches the output.
    QVERIFY(!run.out.contains(QString::fromUtf8(kReaderPassword)) && !run.err.contains(QString::fromUtf8(kReaderPassword)));
}

void TestLdapLoad::lastSourceGivenDecides_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("fromLdap");
    QTest::addRow("LDAP= in the file, XLS= on the command line: the workbook")
        << ("LDAP=URL" + kPeopleBase + "\r\n").toUtf8() << QStringList{"XLS=BOOK", "LOAD"} << false;
    QTest::addRow("XLS= in the file, LDAP= on the command line: the server")
        << QByteArray("XLS=BOOK\r\n") << QStringList{"LDAP=URL" + kPeopleBase, "LOAD"} << true;
    // An empty LDAP= does not count as naming a source, although it comes later than XLS=.
    QTest::addRow("an empty LDAP= after XLS= leaves the workbook")
        << QByteArray("XLS=BOOK\r\n") << QStringList{"LDAP=", "LOAD"} << false;
}

void TestLdapLoad::lastSourceGivenDecides()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, args);
    QFETCH(bool, fromLdap);
    QTemporaryDir books;
    const QString book = books.filePath("book.csv");
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Twelve fields to a line: the position first, the name second and the internal number last.
    // Three people in place of four stay clear of the refusal to remove more than half, so no
    // FORCE is needed.
    file.write("Инженер;Новиков;;;;;;;;;;201\r\nБухгалтер;Орлова;;;;;;;;;;202\r\nИнженер;Белов;;;;;;;;;;203\r\n");
    file.close();
    config.replace("URL", m_ldap.Url().toUtf8()).replace("BOOK", book.toUtf8());
    for (QString& a : args)
        a.replace("URL", m_ldap.Url()).replace("BOOK", book);
    const Run run = Start(VELMADM_PROGRAM, args, config);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    if (fromLdap)
        QCOMPARE(StoredNames(), PeopleNames());
    else
        QCOMPARE(Names(), QStringLiteral("Новиков,Орлова,Белов"));
}

// velm ADMIN+ ... LOAD takes the same path.
void TestLdapLoad::clientLoad()
{
    const Run run = Start(VELM_PROGRAM, {"ADMIN+", "SERVER=" + TestDb::Server(),
                                         "LDAP=" + m_ldap.LdapsUrl(kPeopleBase),
                                         "LDAPCA=" + m_ldap.CaFile(), "LOAD"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QCOMPARE(StoredNames(), PeopleNames());
    QVERIFY2(run.out.contains("Каталог LDAP: " + m_ldap.LdapsUrl(kPeopleBase)), qPrintable(run.out));
}

// The server stops answering after the first page: the load ends with 2 after the timeout
// and the directory is the old one, whole.
void TestLdapLoad::stopsAnsweringMidSearchStoresNothing()
{
    // A connection separate from m_root, which goes on reading the book from outside the load. The
    // fields set below are those the programs take from their configuration and arguments.
    auto app = TestDb::ConnectRoot();
    app->ServerAddress = TestDb::Server();
    app->DbUserName = "root";
    app->DbPassword = TestDb::RootPassword();
    app->LdapUrl = m_ldap.Url(kPeopleBase);
    app->LdapCaFile = m_ldap.CaFile();
    // Two seconds keep the test short; the same number is expected in the error text below.
    app->LdapTimeout = 2;
    app->LoadSource = TAppData::DirectorySource::Ldap;
    TMemData memTel, memDBTel;
    memTel.SetFields(XlsImport::AdminBookFields());
    memDBTel.SetFields(XlsImport::AdminBookFields());
    TAdminPanel panel(*app, memTel, memDBTel);
    // Lives outside the callback so that the server stays held after the callback returns. Its
    // destructor lets the server go on even when a check below leaves the function early.
    std::unique_ptr<TestDb::PausedServer> paused;
    int pages = 0;
    // With pages of 62 the 252 entries need five, so holding the server after the first leaves
    // most of the people unread.
    panel.Progress = [&](int done, int total) {
        // The server pages at 62 (it refuses 1000 and 250); the first page is in.
        if (total == 0 && done > 0 && ++pages == 1)
            paused = m_ldap.Pause();
    };
    QString error;
    QCOMPARE(panel.UnattendedLoad("LOAD", &error), 2);
    // The next page is asked for before a page is read: the server may have answered it.
    QVERIFY2(error.contains(QRegularExpression("не ответил за 2 с \\(страница [2-9] поиска\\)")),
             qPrintable(error));
    QVERIFY(pages == 1 || pages == 2);
    // The page that did arrive must not be left in the panel's buffer either.
    QVERIFY(memTel.IsEmpty());
    QCOMPARE(Names(), kOld);
    paused.reset();
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included at the end of
// this same file.
QTEST_MAIN(TestLdapLoad)
#include "TestLdapLoad.moc"
