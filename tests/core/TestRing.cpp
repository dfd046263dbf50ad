// The call exchange against the private MariaDB and real folders: journal states, request files,
// the call directory, and the stand-in call module started as a real process.

#include "DbError.h"
#include "FileError.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
const QString kMissingModule = QStringLiteral(
    "Внимание! Модуль управления звонками \"DialvoW.exe\" не найден. Работа будет продолжена в "
    "ограниченном режиме.");
const int kWaitMs = 15000; // generous bound for a loaded machine; the waits end as soon as done

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

class TestRing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void newRequestGivesUpOlder();
    void withdrawal_data();
    void withdrawal();
    void scanMeetsWithdrawal_data();
    void scanMeetsWithdrawal();
    void journalUpdatesUnderLoad();
    void requestFiles_data();
    void requestFiles();
    void hostileValuesInName_data();
    void hostileValuesInName();
    void scanStopsAtFirstError();
    void staleRequestGivenUp();
    void stopRequest();
    void restartEmptiesIn();
    void exchangeRefuses_data();
    void exchangeRefuses();
    void floodOfOneCaller();
    void configuredCallDirectory();
    void noCallDirectory();
    void prepareFolders();
    void endToEnd();
    void runDialvoStartsModule();

private:
    QString States();
    QStringList InEntries();
    QString m_callDir;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_caller; // the user's client
    std::unique_ptr<TAppData> m_admin;  // the administration-mode client next to the exchange
};

void TestRing::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestRing::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_caller = TestDb::ConnectDirectory();
    m_caller->UserTelIn = "123";
    // The exchange desk works under the administrator's own account.
    m_admin = TestDb::ConnectRoot(TAppData::Variant::Client);
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_callDir = m_tmp->filePath("calls");
    m_admin->GetOption(4, m_callDir);
    QVERIFY(m_admin->PrepareCallDirectory());
}

// ST of every journal row in ID order, e.g. "3,0".
QString TestRing::States()
{
    return m_root->GetMySQLQ1("SELECT GROUP_CONCAT(ST ORDER BY ID) FROM VELM_V2.VELM_JOURNAL");
}

QStringList TestRing::InEntries()
{
    return QDir(QDir(m_callDir).filePath("IN"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void TestRing::newRequestGivesUpOlder()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES ('999', '1', NOW())");
    m_caller->AddRingRequest("8 (495) 123-45-67");
    QCOMPARE(States(), "0,0");
    m_caller->AddRingRequest("+7 1234567890 1234567890 12345"); // 26 digits: the last 20 are kept
    QCOMPARE(States(), "0,3,0"); // another caller's waiting request is not touched
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(TEL_2 ORDER BY ID) FROM VELM_V2.VELM_JOURNAL WHERE TEL_1 = '123'"),
             "84951234567,67890123456789012345");
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL WHERE DATEOP IS NULL"), "0");
    m_caller->AddRingRequest("no digits at all");
    QCOMPARE(States(), "0,3,0");
}

void TestRing::withdrawal_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    QTest::addRow("cancel while waiting") << false << 2 << "2";
    QTest::addRow("dialog closed while waiting") << false << 3 << "3";
    QTest::addRow("cancel after hand-over") << true << 2 << "1";
    QTest::addRow("dialog closed after hand-over") << true << 3 << "1";
}

void TestRing::withdrawal()
{
    QFETCH(bool, handedOver);
    QFETCH(int, state);
    QFETCH(QString, expected);
    const int id = m_caller->AddRingRequest("200");
    QVERIFY(id > 0);
    if (handedOver)
        m_admin->ScanRing();
    // The caller learns what became of its request: withdrawn, or taken by the exchange first.
    QCOMPARE(m_caller->WithdrawRing(id, state), expected.toInt());
    QCOMPARE(States(), expected);
    QCOMPARE(m_caller->RingSt(3), 0); // the dialog's closing after a cancel changes nothing more
    QCOMPARE(m_caller->WithdrawRing(id, 3), expected.toInt());
    QCOMPARE(States(), expected);
    QCOMPARE(m_caller->WithdrawRing(id + 1, 3), -1); // no such request
}

void TestRing::scanMeetsWithdrawal_data()
{
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("filesInIn");
    // The caller's cancel holds the row (it is being written) when the exchange's pass comes
    // to it: the pass waits, then finds it withdrawn and writes no file.
    QTest::addRow("cancel under way when the pass claims") << true << "2" << 0;
    // The pass's claim comes first: the cancel waits for it and learns that the call is placed.
    QTest::addRow("claim under way when the caller cancels") << false << "1" << 1;
}

void TestRing::scanMeetsWithdrawal()
{
    QFETCH(bool, cancelFirst);
    QFETCH(QString, expected);
    QFETCH(int, filesInIn);
    m_caller->AddRingRequest("200");
    // Statements of the directory account held up by the row's lock (InnoDB's own lists miss
    // a wait inside an explicit transaction).
    auto lockWaits = [this] {
        return m_root->GetMySQLQ1("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                  "WHERE USER = 'VELM_V2' AND STATE = 'Updating'").toInt();
    };
    // Each side on a thread and a connection of its own, as on two workstations.
    QString scanError, cancelError;
    std::atomic<int> learnt = -2;
    const QString callDir = m_callDir;
    std::unique_ptr<QThread> exchange(QThread::create([&scanError, callDir] {
        try {
            auto admin = TestDb::ConnectDirectory();
            admin->CallDirectory = callDir;
            admin->ScanRing();
        } catch (const std::exception& e) {
            scanError = QString::fromUtf8(e.what());
        }
    }));
    std::unique_ptr<QThread> caller(QThread::create([&cancelError, &learnt] {
        try {
            auto app = TestDb::ConnectDirectory();
            app->UserTelIn = "123";
            const int id = app->GetMySQLQ1("SELECT MAX(ID) FROM VELM_V2.VELM_JOURNAL").toInt();
            learnt = app->WithdrawRing(id, 2);
        } catch (const std::exception& e) {
            cancelError = QString::fromUtf8(e.what());
        }
    }));
    // Also when a check fails half-way: no lock is left held, no thread left running.
    auto release = qScopeGuard([&] {
        for (TAppData* app : {m_caller.get(), m_root.get()}) {
            try {
                app->Exec("ROLLBACK");
            } catch (const std::exception&) {
            }
        }
        exchange->wait();
        caller->wait();
    });
    if (cancelFirst) {
        // The cancel is written but not yet committed: it holds the row.
        m_caller->Exec("START TRANSACTION");
        QCOMPARE(m_caller->RingSt(2), 1);
        exchange->start();
        QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 1, kWaitMs); // the pass waits for the row
        m_caller->Exec("COMMIT");
        QVERIFY(exchange->wait(kWaitMs));
    } else {
        // Something else holds the row a moment: the pass's claim queues for it first, the
        // caller's cancel behind it.
        m_root->Exec("START TRANSACTION");
        m_root->GetMySQLQ1("SELECT ID FROM VELM_V2.VELM_JOURNAL FOR UPDATE");
        exchange->start();
        QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 1, kWaitMs);
        caller->start();
        QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 2, kWaitMs);
        m_root->Exec("COMMIT");
        QVERIFY(exchange->wait(kWaitMs));
        QVERIFY(caller->wait(kWaitMs));
        QCOMPARE(cancelError, QString());
        QCOMPARE(learnt.load(), 1);
    }
    QCOMPARE(scanError, QString());
    QCOMPARE(States(), expected);
    QCOMPARE(InEntries().size(), filesInIn);
}

void TestRing::journalUpdatesUnderLoad()
{
    // Two callers asking and withdrawing as fast as they can while the exchange scans: the
    // journal's updates never deadlock in a way that reaches a caller, every request ends
    // handed over or withdrawn, and each handed-over request has its one file.
    std::atomic<bool> stop = false;
    QStringList exchangeErrors;
    const QString callDir = m_callDir;
    QThread* exchange = QThread::create([&stop, &exchangeErrors, callDir] {
        auto admin = TestDb::ConnectDirectory();
        admin->CallDirectory = callDir;
        while (!stop) {
            try {
                admin->ScanRing();
            } catch (const std::exception& e) {
                exchangeErrors << QString::fromUtf8(e.what());
            }
        }
    });
    QStringList otherErrors;
    QThread* other = QThread::create([&stop, &otherErrors] {
        auto app = TestDb::ConnectDirectory();
        app->UserTelIn = "456";
        for (int i = 0; !stop; ++i) {
            try {
                const int id = app->AddRingRequest(QString::number(5000 + i));
                app->WithdrawRing(id, i % 2 ? 2 : 3);
            } catch (const std::exception& e) {
                otherErrors << QString::fromUtf8(e.what());
            }
        }
    });
    exchange->start();
    other->start();
    auto halt = qScopeGuard([&] {
        stop = true;
        exchange->wait();
        other->wait();
        delete exchange;
        delete other;
    });
    QStringList callerErrors;
    QElapsedTimer clock;
    clock.start();
    int requests = 0;
    while (clock.elapsed() < 4000) {
        try {
            m_caller->AddRingRequest(QString::number(1000 + requests++));
            if (requests % 3 == 0)
                m_caller->RingSt(2);
        } catch (const std::exception& e) {
            callerErrors << QString::fromUtf8(e.what());
        }
    }
    halt.dismiss();
    stop = true;
    QVERIFY(exchange->wait(kWaitMs));
    QVERIFY(other->wait(kWaitMs));
    delete exchange;
    delete other;
    QCOMPARE(callerErrors, QStringList());
    QCOMPARE(otherErrors, QStringList());
    QCOMPARE(exchangeErrors, QStringList());
    m_caller->RingSt(3);
    m_admin->ScanRing(); // whatever still waits
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL WHERE ST NOT IN (1, 2, 3)"), "0");
    QCOMPARE(QString::number(InEntries().size()),
             m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL WHERE ST = 1"));
    QVERIFY2(requests > 50, qPrintable(QString::number(requests)));
}

void TestRing::requestFiles_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("dateop");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("usual") << "123" << "4951234567" << "2011-03-02 10:05:07"
                           << "123_4951234567_2011-03-02_10-05-07" << QByteArray("123\r\n4951234567\r\n");
    QTest::addRow("twenty digits, new year's eve") << "4567" << "12345678901234567890" << "2011-12-31 23:59:59"
                                                   << "4567_12345678901234567890_2011-12-31_23-59-59"
                                                   << QByteArray("4567\r\n12345678901234567890\r\n");
}

void TestRing::requestFiles()
{
    QFETCH(QString, caller);
    QFETCH(QString, called);
    QFETCH(QString, dateop);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = QDir(QDir(m_callDir).filePath("IN")).filePath(name);
    WriteFile(path, "an older request of the same name\r\n"); // replaced, not appended to

    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES (?, ?, ?)", {caller, called, dateop});
    // The exchange's clock a second after the request, which it would otherwise give up as stale.
    m_admin->Exec("SET timestamp = UNIX_TIMESTAMP(?) + 1", {dateop});
    m_admin->ScanRing();
    m_admin->Exec("SET timestamp = DEFAULT");

    QCOMPARE(States(), "1");
    QCOMPARE(InEntries(), QStringList{name}); // and no temporary file inside IN
    QCOMPARE(ReadAll(path), content);
    // The temporary folder beside IN is left empty.
    QCOMPARE(QDir(QDir(m_callDir).filePath("IN.tmp")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestRing::hostileValuesInName_data()
{
    // Values no journal of this program holds, but an older or foreign one may: each part of
    // the name is cut to 80 bytes of UTF-8, so that the file system takes the name.
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("name");
    const QString stamp = "2011-03-02 10:05:07";
    const QString tail = "_2011-03-02_10-05-07";
    QTest::addRow("long numbers cut") << QString(300, '1') << QString(300, '2') << QString(300, ' ')
                                      << QString(80, '1') + '_' + QString(80, '2') + '_' + QString(80, '_');
    QTest::addRow("Cyrillic cut between letters") << QString(41, u'Я') << "200" << stamp
                                                  << QString(40, u'Я') + "_200" + tail;
    QTest::addRow("a pair of UTF-16 not split at the cut")
        << QString(78, '1') + QString::fromUtf16(u"\U0001F600") << "200" << stamp << QString(78, '1') + "_200" + tail;
    QTest::addRow("halves of broken pairs") << QString(QChar(0xD800)) + "1" + QChar(0xDC00) << "200" << stamp
                                           << "-1-_200" + tail;
}

void TestRing::hostileValuesInName()
{
    QFETCH(QString, caller);
    QFETCH(QString, called);
    QFETCH(QString, stamp);
    QFETCH(QString, name);
    QCOMPARE(TAppData::RingRequestName(caller, called, stamp), name);
    m_admin->CreateFileRing(caller, called, stamp);
    QCOMPARE(InEntries(), QStringList{name});
}

// A request its caller has given up (the wait and one more scan are over) is never dialled;
// one just inside that time still is.
void TestRing::staleRequestGivenUp()
{
    const int limit = TAppData::kRingExpirySeconds;
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES "
                 "('123', '201', NOW() - INTERVAL ? SECOND), ('124', '202', NOW() - INTERVAL ? SECOND)",
                 {limit + 3, limit - 2});
    m_admin->ScanRing();
    QCOMPARE(States(), "3,1");
    QCOMPARE(InEntries().size(), 1);
    QVERIFY(InEntries().constFirst().startsWith("124_202_"));
}

void TestRing::scanStopsAtFirstError()
{
    m_caller->AddRingRequest("200");
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES ('124', '300', NOW())");
    QVERIFY(QDir(QDir(m_callDir).filePath("IN")).removeRecursively());
    QVERIFY_THROWS_EXCEPTION(FileError, m_admin->ScanRing());
    QCOMPARE(States(), "0,0"); // left for the next pass
    QVERIFY(QDir(m_callDir).mkdir("IN"));
    m_admin->ScanRing();
    QCOMPARE(States(), "1,1");
    QCOMPARE(InEntries().size(), 2);
}

void TestRing::stopRequest()
{
    m_admin->CreateFileRingEnd();
    const QString stop = QDir(QDir(m_callDir).filePath("IN")).filePath("0__stop_dialvo");
    QCOMPARE(InEntries(), QStringList{"0__stop_dialvo"});
    QCOMPARE(ReadAll(stop), QByteArray("0\r\n"));
    m_admin->ClearFileRingEnd();
    QVERIFY(InEntries().isEmpty());
    m_admin->ClearFileRingEnd(); // already gone: nothing to report
}

void TestRing::restartEmptiesIn()
{
    ScriptedPrompts prompts;
    const QDir in(QDir(m_callDir).filePath("IN"));
    WriteFile(in.filePath("123_200_2011-03-02_10-05-07"), "123\r\n200\r\n");
    WriteFile(in.filePath("0__stop_dialvo"), "0\r\n"); // a stop request nobody took
    // What the exchange did not write stays: another program's file, an empty file, a folder,
    // a link named as a request.
    WriteFile(in.filePath("notes.txt"), "not a request");
    WriteFile(in.filePath("empty"), QByteArray());
    QVERIFY(in.mkpath("sub"));
    WriteFile(in.filePath("sub/kept"), "x");
    WriteFile(m_tmp->filePath("elsewhere"), "someone's file");
    QVERIFY(QFile::link(m_tmp->filePath("elsewhere"), in.filePath("124_201_2011-03-02_10-05-07")));
    const QStringList others{"124_201_2011-03-02_10-05-07", "empty", "notes.txt", "sub"};

    // No module in the call directory: the box, and nothing is deleted, nothing started.
    m_admin->RunDialvo();
    QCOMPARE(prompts.Texts(), QStringList{kMissingModule});
    QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Error);
    QCOMPARE(InEntries().size(), others.size() + 2);

    // With the module its own requests go before it starts.
    QVERIFY(QFile::copy(VELM_DIALVO_EXE, QDir(m_callDir).filePath("DialvoW.exe")));
    m_admin->DeleteInCall();
    QCOMPARE(InEntries(), others);
    QVERIFY(QFile::exists(in.filePath("sub/kept")));
    QCOMPARE(ReadAll(m_tmp->filePath("elsewhere")), QByteArray("someone's file"));
}

// The journal is written by every desk under one shared account: the exchange hands over only
// what a desk of this program writes, one request a caller, and gives up the rest.
void TestRing::exchangeRefuses_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("called");
    QTest::addRow("a service code of the exchange") << "1000" << "*72#9810449";
    QTest::addRow("no caller (the guest entry)") << "" << "200";
    QTest::addRow("a caller that is no internal number") << "../x" << "200";
    QTest::addRow("a letter in the number") << "1000" << "2OO";
    QTest::addRow("no number to call") << "1000" << "";
}

void TestRing::exchangeRefuses()
{
    QFETCH(QString, caller);
    QFETCH(QString, called);
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES (?, ?, NOW())", {caller, called});
    m_caller->AddRingRequest("200"); // an ordinary request beside it goes on as always
    m_admin->ScanRing();
    QCOMPARE(States(), "3,1");
    QCOMPARE(InEntries(), QStringList{"123_200_" + m_root->GetMySQLQ1(
                                          "SELECT DATE_FORMAT(MAX(DATEOP), '%Y-%m-%d_%H-%i-%s') FROM VELM_V2.VELM_JOURNAL")});
}

void TestRing::floodOfOneCaller()
{
    // Rows written by hand, many for one caller: only the newest is dialled.
    for (int i = 0; i < 5; ++i)
        m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP) VALUES ('1000', ?, NOW())",
                     {QString::number(200 + i)});
    m_caller->AddRingRequest("300");
    m_admin->ScanRing();
    QCOMPARE(States(), "3,3,3,3,1,1");
    const QStringList in = InEntries();
    QCOMPARE(in.size(), 2);
    QVERIFY(in.filter(QRegularExpression("^1000_204_")).size() == 1);
}

// The call directory the exchange desk's own configuration names wins over option 4, which an
// older installation let every desk write.
void TestRing::configuredCallDirectory()
{
    ScriptedPrompts prompts;
    const QString own = m_tmp->filePath("own calls");
    m_admin->GetParamConfig("CALLDIR=" + QFile::encodeName(own));
    QVERIFY(m_admin->PrepareCallDirectory());
    QCOMPARE(m_admin->CallDirectory, own);
    QVERIFY(QFileInfo(own + "/IN").isDir());
    // Option 4 names a folder with some program called as the module: it is never started.
    const QString marker = m_tmp->filePath("started");
    WriteFile(QDir(m_callDir).filePath("DialvoW.exe"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    QFile(QDir(m_callDir).filePath("DialvoW.exe")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    m_admin->RunDialvo();
    QCOMPARE(m_admin->CallDirectory, own);
    QCOMPARE(prompts.Texts(), QStringList{kMissingModule}); // the own folder has no module yet
    QTest::qWait(300);
    QVERIFY(!QFile::exists(marker));
    m_caller->AddRingRequest("200");
    m_admin->ScanRing();
    QCOMPARE(QDir(own + "/IN").entryList(QDir::Files).size(), 1);
    QVERIFY(InEntries().isEmpty()); // option 4's folder got nothing
}

void TestRing::noCallDirectory()
{
    ScriptedPrompts prompts;
    m_root->Exec("DELETE FROM VELM_V2.VELM_OPTIONS WHERE NUM = 4");
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    m_admin->RunDialvo();
    QVERIFY(m_admin->PrepareCallDirectory());
    m_admin->DeleteInCall();
    m_admin->ClearFileRingEnd();
    QVERIFY_THROWS_EXCEPTION(FileError, m_admin->CreateFileRingEnd());
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(prompts.Texts(), QStringList{kMissingModule});
    QCOMPARE(m_admin->CallDirectory, QString());
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestRing::prepareFolders()
{
    const QString deep = m_tmp->filePath("a/b/calls");
    m_admin->GetOption(4, deep);
    QVERIFY(m_admin->PrepareCallDirectory());
    QCOMPARE(m_admin->CallDirectory, deep);
    QVERIFY(QFileInfo(deep + "/IN").isDir());
    QVERIFY(QFileInfo(deep + "/OUT").isDir());
#ifdef Q_OS_UNIX
    // Who calls whom is the exchange's business alone: its folders and requests are private.
    const auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString& folder : QStringList{deep, deep + "/IN", deep + "/OUT"})
        QCOMPARE(QFileInfo(folder).permissions(), privateFolder);
    m_caller->AddRingRequest("200");
    m_admin->ScanRing();
    const QFileInfoList requests = QDir(deep + "/IN").entryInfoList(QDir::Files);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile::remove(requests.first().filePath());
    // A folder made earlier, open to everyone, is made private at the next preparation.
    QFile(deep + "/OUT").setPermissions(privateFolder | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QVERIFY(m_admin->PrepareCallDirectory());
    QCOMPARE(QFileInfo(deep + "/OUT").permissions(), privateFolder);
#endif
    WriteFile(deep + "/IN/keep", "x");
    QVERIFY(m_admin->PrepareCallDirectory()); // existing folders are fine and keep their files
    QVERIFY(QFile::exists(deep + "/IN/keep"));

    WriteFile(m_tmp->filePath("plainfile"), "x");
    m_admin->GetOption(4, m_tmp->filePath("plainfile"));
    QVERIFY(!m_admin->PrepareCallDirectory());
}

void TestRing::endToEnd()
{
    // Two callers ask for calls; the administration-mode client hands them over.
    m_caller->AddRingRequest("8 (495) 123-45-67");
    auto other = TestDb::ConnectDirectory();
    other->UserTelIn = "456";
    other->AddRingRequest("200");
    m_admin->ScanRing();
    QCOMPARE(States(), "1,1");

    QProcess module;
    module.setWorkingDirectory(m_callDir);
    module.setProcessChannelMode(QProcess::ForwardedChannels);
    module.start(VELM_DIALVO_EXE, QStringList());
    QVERIFY2(module.waitForStarted(kWaitMs), qPrintable(module.errorString()));

    const QString log = QDir(m_callDir).filePath("OUT/calls.log");
    QTRY_VERIFY_WITH_TIMEOUT(InEntries().isEmpty(), kWaitMs);
    QStringList lines = QString::fromUtf8(ReadAll(log)).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines.size(), 2);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    for (const QString& line : lines)
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.filter(QRegularExpression("dialled 84951234567 for 123$")).size() == 1);
    QVERIFY(lines.filter(QRegularExpression("dialled 200 for 456$")).size() == 1);

    // A request written while it runs is taken as well, then the stop request ends it.
    m_caller->AddRingRequest("300");
    m_admin->ScanRing();
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(log).contains("dialled 300 for 123"), kWaitMs);
    m_admin->CreateFileRingEnd();
    QVERIFY(module.waitForFinished(kWaitMs));
    QCOMPARE(module.exitStatus(), QProcess::NormalExit);
    QCOMPARE(module.exitCode(), 0);
    QVERIFY(InEntries().isEmpty()); // it took the stop request away itself
    m_admin->ClearFileRingEnd();
}

void TestRing::runDialvoStartsModule()
{
    ScriptedPrompts prompts;
    QVERIFY(QFile::copy(VELM_DIALVO_EXE, QDir(m_callDir).filePath("DialvoW.exe")));
    // A leftover from the last run is removed before the module starts, so it is never dialled.
    WriteFile(QDir(m_callDir).filePath("IN/123_999_2011-03-02_10-05-07"), "123\r\n999\r\n");

    m_admin->RunDialvo();
    QVERIFY(prompts.asked.isEmpty());
    m_caller->AddRingRequest("200");
    m_admin->ScanRing();
    const QString log = QDir(m_callDir).filePath("OUT/calls.log");
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(log).contains("dialled 200 for 123"), kWaitMs);
    QVERIFY(!ReadAll(log).contains("999"));

    // Stopped as the closing window does: the module takes the stop request and ends.
    m_admin->CreateFileRingEnd();
    QTRY_VERIFY_WITH_TIMEOUT(InEntries().isEmpty(), kWaitMs);
    m_admin->ClearFileRingEnd();
}

QTEST_GUILESS_MAIN(TestRing)
#include "TestRing.moc"
