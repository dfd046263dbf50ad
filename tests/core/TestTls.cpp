// The encrypted connection to the database server, against the private MariaDB that offers TLS
// with a certificate for 127.0.0.1 and localhost (scripts/db-start.sh) and, under 127.0.0.2,
// is a server whose certificate bears another name: the configuration's TLS lines, the
// verification that refuses what it cannot trust, a server without TLS, the second connections,
// and the switch that lets the directory account in only encrypted.

#include "DbError.h"
#include "DbJob.h"
#include "Refresher.h"
#include "RingJournal.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Variant = TAppData::Variant;

namespace {
QString Port()
{
    return qEnvironmentVariable("VELM_DB_PORT");
}

// The cipher of app's connection as the server sees it; empty for a plain connection.
QString Cipher(TAppData& app)
{
    QSqlQuery row = app.Select(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    return row.next() ? row.value(1).toString() : QString();
}

// A desk's data module under the directory account, its configuration's lines read, made to
// connect to server (not yet opened).
std::unique_ptr<TAppData> Desk(const QByteArrayList& lines, const QString& server,
                               const QString& user = TAppData::kDatabase,
                               const QString& password = TestDb::DirectoryPassword())
{
    auto desk = std::make_unique<TAppData>(Variant::Client);
    for (const QByteArray& line : lines)
        desk->GetParamConfig(line);
    desk->DoMySQLConnect(user, password, server);
    return desk;
}

// What the server knows of the directory account apart from its TLS requirement: the password
// and the rights of each host it is on.
QStringList AccountBesidesTls(TAppData& root)
{
    QStringList said;
    for (const QString& host : TAppData::DirectoryAccountHosts()) {
        QSqlQuery user = root.Select(QStringLiteral("SELECT authentication_string FROM mysql.user "
                                                    "WHERE User = 'VELM_V2' AND Host = ?"),
                                     {host});
        if (!user.next())
            continue;
        said << host + QStringLiteral(": ") + user.value(0).toString();
        QSqlQuery grants = root.Select(QStringLiteral("SHOW GRANTS FOR ") + root.DirectoryAccount(host));
        // The requirement shows in the account's first line; the rest of it is what stays.
        while (grants.next())
            said << grants.value(0).toString().remove(QRegularExpression(QStringLiteral(" REQUIRE (SSL|X509)$")));
    }
    return said;
}

QStringList Requirements(TAppData& root)
{
    QStringList said;
    QSqlQuery rows = root.Select(QStringLiteral("SELECT Host, ssl_type FROM mysql.user "
                                                "WHERE User = 'VELM_V2' ORDER BY Host"));
    while (rows.next())
        said << rows.value(0).toString() + QLatin1Char('=') + rows.value(1).toString();
    return said;
}
} // namespace

class TestTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void encryptsWhatIsConfigured_data();
    void encryptsWhatIsConfigured();
    void refusesWhatItCannotTrust_data();
    void refusesWhatItCannotTrust();
    void clientStartSaysTheRefusal();
    void refusesServerWithoutTls();
    void switchLetsOnlyEncryptedIn_data();
    void switchLetsOnlyEncryptedIn();
    void clientCertificateTheAccountAsksFor();
    void switchRefusedWhileTheServerHasNoTls();

private:
    // The configuration's lines with TLS/ for the test certificates' folder and ODD/ and
    // BRACE/ for folders whose names a connection string would break on.
    QByteArrayList Lines(QByteArrayList lines) const;
    TestDb::PlainServer& Plain();

    std::unique_ptr<TAppData> m_root;
    QTemporaryDir m_dir;
    QString m_odd, m_brace;
    std::unique_ptr<TestDb::PlainServer> m_plain;
};

void TestTls::initTestCase()
{
    VELM_REQUIRE_DB();
    if (TestDb::TlsDir().isEmpty())
        QSKIP("the private server was started without TLS (VELM_DB_TLS=0)");
    m_root = TestDb::ConnectRoot();
    QVERIFY(m_dir.isValid());
    m_odd = m_dir.filePath(QStringLiteral("a folder; with=odd {signs"));
    m_brace = m_dir.filePath(QStringLiteral("brace}d"));
    for (const QString& folder : {m_odd, m_brace}) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(TestDb::TlsDir() + QStringLiteral("/ca.pem"), folder + QStringLiteral("/ca.pem")));
    }
}

void TestTls::init()
{
    TestDb::CreateFullDatabase(*m_root);
}

void TestTls::cleanupTestCase()
{
    m_plain.reset();
}

QByteArrayList TestTls::Lines(QByteArrayList lines) const
{
    for (QByteArray& line : lines) {
        line.replace("TLS/", (TestDb::TlsDir() + QLatin1Char('/')).toUtf8());
        line.replace("ODD/", (m_odd + QLatin1Char('/')).toUtf8());
        line.replace("BRACE/", (m_brace + QLatin1Char('/')).toUtf8());
    }
    return lines;
}

TestDb::PlainServer& TestTls::Plain()
{
    if (!m_plain)
        m_plain = std::make_unique<TestDb::PlainServer>();
    return *m_plain;
}

void TestTls::encryptsWhatIsConfigured_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("encrypted");
    QTest::addRow("no TLS line: plain, as ever") << QByteArrayList{} << false;
    QTest::addRow("SSLCA=") << QByteArrayList{"SSLCA=TLS/ca.pem"} << true;
    QTest::addRow("SSLCA=, SSLCERT=, SSLKEY= in lower case, with blanks")
        << QByteArrayList{"sslca= TLS/ca.pem ", "sslcert=TLS/client-cert.pem", "  sslkey=TLS/client-key.pem"}
        << true;
    QTest::addRow("a folder with blanks, ';', '=' and '{'") << QByteArrayList{"SSLCA=ODD/ca.pem"} << true;
}

// The connection is encrypted exactly when the configuration asks, and so is every second
// connection made like it.
void TestTls::encryptsWhatIsConfigured()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, encrypted);
    const auto desk = Desk(Lines(lines), TestDb::Server());
    QString error;
    QVERIFY2(desk->OpenConnection(&error), qPrintable(error));
    QCOMPARE(!Cipher(*desk).isEmpty(), encrypted);
    // The host is the host for everybody who asks, whatever the client library was handed.
    QCOMPARE(desk->Connection().hostName() + QLatin1Char(':') + QString::number(desk->Connection().port()),
             TestDb::Server());

    const std::unique_ptr<TAppData> twin = TAppData::Twin(desk->TwinSettings());
    QVERIFY2(twin->OpenConnection(&error), qPrintable(error));
    QCOMPARE(twin->ConnectionTls(), desk->ConnectionTls());
    QCOMPARE(!Cipher(*twin).isEmpty(), encrypted);
}

void TestTls::refusesWhatItCannotTrust_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("said");
    QTest::addRow("a CA that did not sign the server's certificate")
        << "127.0.0.1" << QByteArrayList{"SSLCA=TLS/stranger-ca.pem"} << "не прошел проверку";
    QTest::addRow("a certificate for another host name")
        << "127.0.0.2" << QByteArrayList{"SSLCA=TLS/ca.pem"} << "на другое имя сервера";
    QTest::addRow("without SSLCA= the system's authorities do not vouch for it")
        << "127.0.0.1" << QByteArrayList{"SSLCERT=TLS/client-cert.pem", "SSLKEY=TLS/client-key.pem"}
        << "не прошел проверку";
    QTest::addRow("a CA file that is not there")
        << "127.0.0.1" << QByteArrayList{"SSLCA=TLS/missing.pem"} << "не найден или не читается (SSLCA=)";
    QTest::addRow("a key file that is not there")
        << "127.0.0.1" << QByteArrayList{"SSLCA=TLS/ca.pem", "SSLCERT=TLS/client-cert.pem", "SSLKEY=TLS/none.pem"}
        << "не найден или не читается (SSLKEY=)";
    QTest::addRow("a path the connection string cannot carry")
        << "127.0.0.1" << QByteArrayList{"SSLCA=BRACE/ca.pem"} << "содержит знак «}»";
}

// Nothing it cannot trust is used, and the user is told in words that name the lines to check.
void TestTls::refusesWhatItCannotTrust()
{
    QFETCH(QString, host);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, said);
    const auto desk = Desk(Lines(lines), host + QLatin1Char(':') + Port());
    QString error;
    QVERIFY(!desk->OpenConnection(&error));
    QVERIFY(!desk->IsConnected());
    QVERIFY2(error.startsWith(TAppData::kTlsRefusedLead + QLatin1Char(' ') + host + QLatin1Char(':') + Port() +
                              QStringLiteral(" не установлено: ")),
             qPrintable(error));
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Без шифрования программа с сервером не соединяется")), qPrintable(error));
    // Lasting, like a refused account: the client says it once instead of waiting for a
    // server that comes back, and says it in these words.
    QVERIFY(desk->AccessRefused());
    QCOMPARE(desk->AccessRefusedText(error), error);
}

// Velm's start reads the lines from its configuration file and says a refusal at once.
void TestTls::clientStartSaysTheRefusal()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("velm"));
    QFile program(exe);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    auto start = [&](const QString& host) {
        QFile config(dir.filePath(QStringLiteral("VELM.config")));
        if (!config.open(QIODevice::WriteOnly))
            qFatal("no configuration file");
        config.write("server=" + (host + QLatin1Char(':') + Port()).toUtf8() + "\r\nuser=VELM_V2\r\npassword=" +
                     TAppData::EnDeCrypt(TestDb::DirectoryPassword().toUtf8()) + "\r\n" +
                     Lines({"SSLCA=TLS/ca.pem"}).first() + "\r\n");
        config.close();
        auto desk = std::make_unique<TAppData>(Variant::Client);
        desk->AppDataCreate(exe, {"ADMIN"}); // any parameter: no login
        return desk;
    };
    {
        ScriptedPrompts prompts;
        const auto desk = start(QStringLiteral("127.0.0.1"));
        QVERIFY2(prompts.Texts().isEmpty(), qPrintable(prompts.Texts().join('\n')));
        QVERIFY(desk->IsConnected());
        QVERIFY(!Cipher(*desk).isEmpty());
    }
    ScriptedPrompts prompts;
    const auto desk = start(QStringLiteral("127.0.0.2"));
    QVERIFY(!desk->IsConnected());
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Error);
    const QString text = prompts.asked.first().text;
    QVERIFY2(text.startsWith(TAppData::kTlsRefusedLead), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("VELM.config")))), qPrintable(text));
}

// TLS asked for and a server that offers none: refused, never used in plain text.
void TestTls::refusesServerWithoutTls()
{
    TestDb::PlainServer& plain = Plain();
    if (!plain.Error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("the second private server (without TLS) did not start: ") + plain.Error()));
    // The same account and server in plain text: the refusal is the missing TLS's alone.
    const auto asIs = Desk({}, plain.Server(), QStringLiteral("root"), plain.RootPassword());
    QString error;
    QVERIFY2(asIs->OpenConnection(&error), qPrintable(error));
    QCOMPARE(Cipher(*asIs), QString());

    const auto desk = Desk(Lines({"SSLCA=TLS/ca.pem"}), plain.Server(), QStringLiteral("root"), plain.RootPassword());
    QVERIFY(!desk->OpenConnection(&error));
    QVERIFY(!desk->IsConnected());
    QVERIFY(desk->AccessRefused());
    QVERIFY2(error.startsWith(TAppData::kTlsRefusedLead + QLatin1Char(' ') + plain.Server()), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("сервер не поддерживает TLS")), qPrintable(error));
}

void TestTls::switchLetsOnlyEncryptedIn_data()
{
    QTest::addColumn<bool>("localhost");
    QTest::addRow("the account on both hosts") << true;
    QTest::addRow("the account from any host only") << false;
}

// The administrator's switch: a plain connection of the directory account is refused, an
// encrypted one (and every second connection of its desk) works; and back. Nothing else of the
// account changes, and no host is added.
void TestTls::switchLetsOnlyEncryptedIn()
{
    QFETCH(bool, localhost);
    if (!localhost)
        m_root->Exec(QStringLiteral("DROP USER 'VELM_V2'@'localhost'"));
    const QStringList account = AccountBesidesTls(*m_root);
    const QString none = localhost ? QStringLiteral("%=,localhost=") : QStringLiteral("%=");
    const QString required = localhost ? QStringLiteral("%=ANY,localhost=ANY") : QStringLiteral("%=ANY");
    QCOMPARE(m_root->GetDirectoryAccountTls(), std::optional<bool>(false));

    m_root->SetDirectoryAccountTls(true);
    QCOMPARE(Requirements(*m_root).join(','), required);
    QCOMPARE(m_root->GetDirectoryAccountTls(), std::optional<bool>(true));
    QCOMPARE(AccountBesidesTls(*m_root), account);

    QString error;
    const auto plainDesk = Desk({}, TestDb::Server());
    QVERIFY(!plainDesk->OpenConnection(&error));
    QVERIFY(plainDesk->AccessRefused());
    // The refusal's words point at the line that mends it.
    QVERIFY2(plainDesk->AccessRefusedText(error).contains(QStringLiteral("нужна и строка SSLCA=")),
             qPrintable(plainDesk->AccessRefusedText(error)));

    const auto desk = Desk(Lines({"SSLCA=TLS/ca.pem"}), TestDb::Server());
    QVERIFY2(desk->OpenConnection(&error), qPrintable(error));
    QVERIFY(!Cipher(*desk).isEmpty());
    // The desk's work on connections of its own: a job, the call journal, the refresher.
    TDbJob job;
    QSignalSpy jobDone(&job, &TDbJob::Finished);
    QVERIFY(job.Start(*desk, [](TAppData& app) { return QVariant(Cipher(app)); }));
    QTRY_COMPARE_WITH_TIMEOUT(jobDone.count(), 1, 15000);
    const auto result = jobDone.first().first().value<TDbJob::TResult>();
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    QVERIFY(!result.Value.toString().isEmpty());
    QObject context;
    std::optional<RingJournal::Answer> journal;
    RingJournal::Read(*desk, QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01"), &context,
                      [&journal](const RingJournal::Answer& a) { journal = a; });
    QTRY_VERIFY_WITH_TIMEOUT(journal.has_value(), 15000);
    QVERIFY2(journal->Error.isEmpty(), qPrintable(journal->Error));
    {
        TRefresher refresher(*desk);
        QSignalSpy states(&refresher, &TRefresher::ServerState);
        QVERIFY(refresher.RequestStatus(1, 5));
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 1, 15000);
        QVERIFY2(states.first().at(0).toBool(), qPrintable(states.first().at(1).toString()));
    }

    m_root->SetDirectoryAccountTls(false);
    QCOMPARE(Requirements(*m_root).join(','), none);
    QCOMPARE(m_root->GetDirectoryAccountTls(), std::optional<bool>(false));
    QCOMPARE(AccountBesidesTls(*m_root), account);
    const auto again = Desk({}, TestDb::Server());
    QVERIFY2(again->OpenConnection(&error), qPrintable(error));
}

// An account that asks for the desk's own certificate gets it from SSLCERT= and SSLKEY=; the
// switch leaves such a stricter requirement as it is, and takes it away when turned off.
void TestTls::clientCertificateTheAccountAsksFor()
{
    for (const QString& host : TAppData::DirectoryAccountHosts())
        m_root->Exec(QStringLiteral("ALTER USER ") + m_root->DirectoryAccount(host) + QStringLiteral(" REQUIRE X509"));
    QString error;
    const auto withoutCertificate = Desk(Lines({"SSLCA=TLS/ca.pem"}), TestDb::Server());
    QVERIFY(!withoutCertificate->OpenConnection(&error));
    QVERIFY(withoutCertificate->AccessRefused());
    const QByteArrayList withCertificate =
        Lines({"SSLCA=TLS/ca.pem", "SSLCERT=TLS/client-cert.pem", "SSLKEY=TLS/client-key.pem"});
    QVERIFY2(Desk(withCertificate, TestDb::Server())->OpenConnection(&error), qPrintable(error));

    QCOMPARE(m_root->GetDirectoryAccountTls(), std::optional<bool>(true));
    m_root->SetDirectoryAccountTls(true);
    QCOMPARE(Requirements(*m_root).join(','), QStringLiteral("%=X509,localhost=X509"));
    m_root->SetDirectoryAccountTls(false);
    QCOMPARE(Requirements(*m_root).join(','), QStringLiteral("%=,localhost="));
    QVERIFY2(Desk({}, TestDb::Server())->OpenConnection(&error), qPrintable(error));
}

// Requiring TLS of a server that offers none would lock every desk out: refused, unchanged.
void TestTls::switchRefusedWhileTheServerHasNoTls()
{
    TestDb::PlainServer& plain = Plain();
    if (!plain.Error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("the second private server (without TLS) did not start: ") + plain.Error()));
    auto root = std::make_unique<TAppData>(Variant::Admin);
    root->DoMySQLConnect(QStringLiteral("root"), plain.RootPassword(), plain.Server());
    QString error;
    QVERIFY2(root->OpenConnection(&error), qPrintable(error));
    root->Exec(QStringLiteral("DROP USER IF EXISTS 'VELM_V2'@'localhost', 'VELM_V2'@'%'"));
    root->Exec(QStringLiteral("CREATE USER 'VELM_V2'@'%' IDENTIFIED BY 'pw'"));
    try {
        root->SetDirectoryAccountTls(true);
        QFAIL("required TLS of a server without it");
    } catch (const DbError& e) {
        QVERIFY2(e.Text().contains(QStringLiteral("не принимает шифрованных соединений")), qPrintable(e.Text()));
    }
    QCOMPARE(Requirements(*root).join(','), QStringLiteral("%="));
    root->SetDirectoryAccountTls(false); // letting it in also in plain text is always possible
    root->Exec(QStringLiteral("DROP USER 'VELM_V2'@'%'"));
}

QTEST_MAIN(TestTls)
#include "TestTls.moc"
