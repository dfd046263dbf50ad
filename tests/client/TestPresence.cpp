// Presence in running windows while the directory changes under them: saves by velmadm as
// built (every row gets a new id) and reloads of a changed directory, on the real event loop
// against the private MariaDB.

#include "Directory.h"
#include "FormMain.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "ClientWindowTests.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Person
{
    QString title, name, telIn, dept2;
};

const QList<Person> kPeople = {
    {"Инженер", "Петров Пётр", "123", "Сектор 2"},
    {"Начальник отдела", "Иванова Анна", "456", "Отдел кадров"},
    {"Бухгалтер", "Сидоров Иван", "789", "Бухгалтерия"},
    {"Водитель", "Абрамов Олег", "1230", "Сектор 2"},
};

const QColor kGreen(0, 255, 0);

// The background the grid draws in the person's status cell.
QColor FlagOf(TFormMain& w, const QString& name)
{
    TMemData& m = w.MemTel();
    TNvDBGrid* grid = w.GridTel();
    for (int r = 0; r < m.RecordCount(); ++r)
        if (m.ValueAt(r, Directory::Name).toString() == name) {
            TCellParams p{grid->Columns()[0], 0, r, nullptr, false, grid->font(), Qt::white, Qt::black};
            grid->OnGetCellParams(p);
            return p.Background;
        }
    return {};
}

int IdOf(TFormMain& w, const QString& name)
{
    TMemData& m = w.MemTel();
    for (int r = 0; r < m.StorageCount(); ++r)
        if (m.StorageValue(r, Directory::Name).toString() == name)
            return m.StorageValue(r, Directory::Id).toInt();
    return 0;
}

} // namespace

class TestPresence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void presenceFollowsPeopleThroughSave_data();
    void presenceFollowsPeopleThroughSave();
    void coloursSurviveFrequentReloads();
    void twoClientsGreenAfterEverySave();
    void silentDeskUnknownAfterThreePeriods();
    void idleAwayShownInTheOtherClient();

private:
    // A client of its own: its data module, settings and window, logged in as login.
    struct Client
    {
        std::unique_ptr<TAppData> app;
        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<TFormMain> window;
    };
    Client Start(const QString& login, const QString& name, const QString& telIn, int identKind);
    // velmadm LOAD of kPeople, as the administrator (tables built beside and swapped in) or
    // as an account of data only (one transaction). False when it did not store them.
    bool Save(bool asAdministrator);
    // What the colleague's own client writes every period.
    void ColleagueReports(const QString& telIn);

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    int m_saves = 0;
};

void TestPresence::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestPresence::init()
{
    TestDb::CreateFullDatabase(*m_root);
    for (const Person& p : kPeople)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (TITLE, NAME, TEL_IN, DEPT2, DATEOP) VALUES (?, ?, ?, ?, NOW())",
                     {p.title, p.name, p.telIn, p.dept2});
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void TestPresence::cleanup()
{
    m_prompts.reset();
}

TestPresence::Client TestPresence::Start(const QString& login, const QString& name,
                                         const QString& telIn, int identKind)
{
    Client c;
    c.app = TestDb::ConnectDirectory();
    c.app->ExePath = m_dir->filePath("velm");
    c.app->LoginName = login;
    c.app->UserFullName = name;
    c.app->UserTelIn = telIn;
    c.app->IdentKind = identKind;
    c.settings = std::make_unique<SettingsStore>(m_dir->filePath(login + ".ini"));
    c.window = std::make_unique<TFormMain>(*c.app, *c.settings);
    c.window->FormCreate();
    if (!Settled(*c.window))
        qWarning("the start's status refresh did not come back");
    return c;
}

bool TestPresence::Save(bool asAdministrator)
{
    const QString folder = m_dir->filePath(QStringLiteral("save%1").arg(++m_saves));
    QDir().mkpath(folder);
    QFile book(folder + "/book.csv");
    if (!book.open(QIODevice::WriteOnly))
        return false;
    book.write("Должность;ФИО;;;;;;;;;;АТС\r\n");
    for (const Person& p : kPeople)
        book.write(QStringLiteral("%1;%2;;;;;;;;%3;;%4\r\n").arg(p.title, p.name, p.dept2, p.telIn).toUtf8());
    book.close();
    if (!QFile::copy(VELMADM_PROGRAM, folder + "/velmadm"))
        return false;
    QFile config(folder + "/VelmAdm.config");
    if (!config.open(QIODevice::WriteOnly))
        return false;
    if (!asAdministrator)
        TestDb::ConnectDataOnly(); // makes the account
    const QString password = asAdministrator ? TestDb::RootPassword() : TestDb::DirectoryPassword();
    config.write("server=" + TestDb::Server().toUtf8() + "\r\nuser=" +
                 (asAdministrator ? QByteArray("root") : TestDb::DataOnlyUser().toUtf8()) + "\r\npassword=" +
                 TAppData::EnDeCrypt(password.toUtf8()) + "\r\n");
    config.close();
    QProcess velmadm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", folder);
    env.insert("XDG_RUNTIME_DIR", folder);
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    velmadm.setProcessEnvironment(env);
    velmadm.start(folder + "/velmadm", {"XLS=" + folder + "/book.csv", "LOAD"});
    // The windows go on turning meanwhile, as they would on the workstations.
    QElapsedTimer waited;
    waited.start();
    while (!velmadm.waitForFinished(10) && waited.elapsed() < 60000)
        QCoreApplication::processEvents();
    if (velmadm.exitStatus() != QProcess::NormalExit || velmadm.exitCode() != 0) {
        qWarning() << velmadm.readAllStandardError();
        return false;
    }
    return true;
}

void TestPresence::ColleagueReports(const QString& telIn)
{
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 1, DATEOP1 = NOW() WHERE TEL_IN = ?", {telIn});
}

void TestPresence::presenceFollowsPeopleThroughSave_data()
{
    QTest::addColumn<bool>("asAdministrator");
    QTest::addRow("administrator: tables built beside and swapped in") << true;
    QTest::addRow("an account of data only: one transaction") << false;
}

// A save gives every row a new id. Statuses belong to people: the first status read after
// the save, with the directory of before still on screen, shows who is present, and so does
// the reload of the saved directory, before the next read.
void TestPresence::presenceFollowsPeopleThroughSave()
{
    QFETCH(bool, asAdministrator);
    Client a = Start("user1", "Петров Пётр", "123", 2);
    TFormMain& w = *a.window;
    ColleagueReports("789");
    w.Timer2Timer();
    QVERIFY(Settled(w));
    QCOMPARE(FlagOf(w, "Петров Пётр"), kGreen);
    QCOMPARE(FlagOf(w, "Сидоров Иван"), kGreen);
    const int oldId = IdOf(w, "Петров Пётр");

    QVERIFY(Save(asAdministrator));
    QVERIFY(m_root->GetMySQLQ1("SELECT MIN(ID) FROM VELM_V2.VELM_BOOK").toInt() > oldId + 3);
    ColleagueReports("789");
    w.Timer2Timer();
    QVERIFY(Settled(w));
    QCOMPARE(IdOf(w, "Петров Пётр"), oldId); // the directory of before
    QCOMPARE(FlagOf(w, "Петров Пётр"), kGreen); // its own heartbeat
    QCOMPARE(FlagOf(w, "Сидоров Иван"), kGreen);
    QVERIFY(FlagOf(w, "Иванова Анна") != kGreen);

    const int tick = a.app->StatusTick;
    w.Timer1Timer();
    QVERIFY(Settled(w));
    QVERIFY(IdOf(w, "Петров Пётр") != oldId); // the saved directory
    QCOMPARE(a.app->StatusTick, tick);           // and no status read since
    QCOMPARE(FlagOf(w, "Петров Пётр"), kGreen);
    QCOMPARE(FlagOf(w, "Сидоров Иван"), kGreen);
    QVERIFY(FlagOf(w, "Иванова Анна") != kGreen);
}

// The directory changes every two seconds and is checked twice a second; the status period
// is five seconds. The own row is green at every look once the first read came.
void TestPresence::coloursSurviveFrequentReloads()
{
    Client a = Start("user1", "Петров Пётр", "123", 2);
    TFormMain& w = *a.window;
    QCOMPARE(w.Timer2().interval(), 5000);
    QCOMPARE(FlagOf(w, "Петров Пётр"), kGreen);
    w.Timer1().setInterval(500);
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = -2000;
    int green = 0, reloads = 0;
    QString stamp = a.app->LastBookChange;
    for (int sample = 0; sample < 64; ++sample) {
        if (clock.elapsed() - lastChange >= 2000) {
            m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DATEOP = NOW() + INTERVAL ? SECOND WHERE TEL_IN = '1230'",
                         {sample + 1});
            lastChange = clock.elapsed();
        }
        QTest::qWait(250);
        if (a.app->LastBookChange != stamp) {
            stamp = a.app->LastBookChange;
            ++reloads;
        }
        green += FlagOf(w, "Петров Пётр") == kGreen;
    }
    qInfo("own row green in %d of 64 samples over %d reloads", green, reloads);
    QVERIFY2(reloads >= 6, qPrintable(QString::number(reloads)));
    QCOMPARE(green, 64);
}

// Two workstations, the directory saved twice by velmadm: each logged-in person's row is
// green in both windows within one status period after each save. One window checks the
// directory at once after each save, the other at its own minute, so that both the saved
// directory and the one of before are looked at. (A report counts for one status period,
// the period it is written in: a heartbeat late by a busy machine can leave a row without
// colour for one tick now and then, whatever the directory does. So each row is watched for
// its first green after the save and its last look without colour, and those are counted.)
void TestPresence::twoClientsGreenAfterEverySave()
{
    Client a = Start("user1", "Петров Пётр", "123", 2); // an account
    Client b = Start("456", "Иванова Анна", "456", 1);  // by internal number
    const int period = a.app->StatusPeriod * 1000;
    QCOMPARE(a.window->Timer2().interval(), period);
    struct Look
    {
        TFormMain* window;
        QString who;
    };
    const QList<Look> looks{{a.window.get(), "Петров Пётр"}, {a.window.get(), "Иванова Анна"},
                            {b.window.get(), "Петров Пётр"}, {b.window.get(), "Иванова Анна"}};
    // Both have reported and read the other.
    for (const Look& l : looks)
        QVERIFY2(QTest::qWaitFor([&] { return FlagOf(*l.window, l.who) == kGreen; }, 2 * period + 1000),
                 qPrintable(l.who));

    for (int save = 1; save <= 2; ++save) {
        const int idBeforeA = IdOf(*a.window, "Петров Пётр");
        const int idBeforeB = IdOf(*b.window, "Петров Пётр");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Save(save == 1));
        const qint64 saved = clock.elapsed();
        a.window->Timer1Timer(); // this one reloads now
        QList<qint64> firstGreen(looks.size(), -1), lastBlank(looks.size(), -1);
        int samples = 0, blanks = 0;
        while (clock.elapsed() < saved + period + 1000) {
            QTest::qWait(100);
            ++samples;
            const qint64 since = std::max<qint64>(0, clock.elapsed() - saved);
            for (qsizetype i = 0; i < looks.size(); ++i) {
                if (FlagOf(*looks[i].window, looks[i].who) != kGreen) {
                    ++blanks;
                    lastBlank[i] = since;
                } else if (firstGreen[i] < 0) {
                    firstGreen[i] = since;
                }
            }
        }
        QVERIFY(IdOf(*a.window, "Петров Пётр") != idBeforeA);
        QCOMPARE(IdOf(*b.window, "Петров Пётр"), idBeforeB);
        qInfo("save %d (%s) took %lld ms; green after it: %lld, %lld ms in the reloaded window, "
              "%lld, %lld ms in the other; %d of %d looks without colour",
              save, save == 1 ? "administrator" : "account of data only", saved, firstGreen[0],
              firstGreen[1], firstGreen[2], firstGreen[3], blanks, samples * int(looks.size()));
        // Green within a period, and from then on.
        for (qsizetype i = 0; i < looks.size(); ++i)
            QVERIFY2(firstGreen[i] >= 0 && firstGreen[i] <= period && lastBlank[i] < period,
                     qPrintable(looks[i].who + QStringLiteral(": green %1 ms, without colour %2 ms after the save")
                                                   .arg(firstGreen[i])
                                                   .arg(lastBlank[i])));
    }
}

namespace {
// The presence line that closes the details of the person named.
QString PresenceOf(TFormMain& w, const QString& name)
{
    w.MemTel().Locate("name", name);
    const QString memo = w.TelMemo()->toPlainText();
    const qsizetype at = memo.lastIndexOf("Статус: ");
    return at < 0 ? QString() : memo.mid(at);
}
} // namespace

// A desk that stops reporting (killed, switched off, cut off) keeps its colour while a late
// report may still come, and is unknown after three status periods: no colour, and the
// details say since when nothing came.
void TestPresence::silentDeskUnknownAfterThreePeriods()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (2, '1')"); // 1 s periods
    Client a = Start("user1", "Петров Пётр", "123", 2);
    TFormMain& w = *a.window;
    QCOMPARE(a.app->StatusPeriod, 1);
    ColleagueReports("789");
    const QString lastReport =
        m_root->GetMySQLQ1("SELECT DATE_FORMAT(DATEOP1, '%H:%i') FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '789'");
    w.Timer2Timer();
    QVERIFY(Settled(w));
    QCOMPARE(FlagOf(w, "Сидоров Иван"), kGreen);
    QCOMPARE(PresenceOf(w, "Сидоров Иван"), "Статус: в сети");

    QTest::qWait(1500); // more than a period: the read of one period alone would blank it
    w.Timer2Timer();
    QVERIFY(Settled(w));
    QCOMPARE(FlagOf(w, "Сидоров Иван"), kGreen);

    QTest::qWait(2600); // more than three periods since the report, by the server's clock
    w.Timer2Timer();
    QVERIFY(Settled(w));
    QCOMPARE(FlagOf(w, "Сидоров Иван"), QColor(Qt::white));
    QCOMPARE(PresenceOf(w, "Сидоров Иван"), "Статус: нет данных с " + lastReport);
    QCOMPARE(FlagOf(w, "Петров Пётр"), kGreen); // the own heartbeat goes on
}

// Idle away in one client is "away" in another within a status period, and the first input
// brings the status back; a status chosen while away is never overridden.
void TestPresence::idleAwayShownInTheOtherClient()
{
    Client a = Start("user1", "Петров Пётр", "123", 2);
    Client b = Start("user2", "Иванова Анна", "456", 2);
    TIdleSample session{0, false};
    a.window->IdleSource = [&session] { return std::optional<TIdleSample>(session); };
    a.window->IdleAway().SetMinutes(10);
    auto tick = [](TFormMain& w) {
        w.Timer2Timer();
        QVERIFY(Settled(w));
    };

    session.IdleMs = 10 * 60 * 1000;
    a.window->IdleTimerTimer();
    QCOMPARE(a.app->OwnStatus, 3);
    QVERIFY(Settled(*a.window)); // written at once, not at the next period
    tick(*b.window);
    QCOMPARE(FlagOf(*b.window, "Петров Пётр"), QColor(Qt::white));
    QCOMPARE(PresenceOf(*b.window, "Петров Пётр"), "Статус: отошёл только что");

    session.IdleMs = 300; // a key
    a.window->IdleTimerTimer();
    QCOMPARE(a.app->OwnStatus, 1);
    QVERIFY(Settled(*a.window));
    tick(*b.window);
    QCOMPARE(FlagOf(*b.window, "Петров Пётр"), kGreen);
    QCOMPARE(PresenceOf(*b.window, "Петров Пётр"), "Статус: в сети");

    // Away again, then "Занят" chosen by hand: the next input leaves it busy.
    session.IdleMs = 11 * 60 * 1000;
    a.window->IdleTimerTimer();
    QCOMPARE(a.app->OwnStatus, 3);
    a.window->BtnStatus()->menu()->actions().at(1)->trigger(); // "Занят"
    session.IdleMs = 0;
    a.window->IdleTimerTimer();
    QCOMPARE(a.app->OwnStatus, 2);
}

QTEST_MAIN(TestPresence)
#include "TestPresence.moc"
