// The administrator's switch that lets the directory account in only by an encrypted
// connection: in the context menu of velmadm's "Настройки", and unattended as velmadm
// REQUIRESSL / REQUIRENONE, the program as built with its configuration file beside it.

#include "FormOptAdm.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QAction>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A status of -1 stands for a run that never finished or crashed. The rows of unattended_data()
// expect 0, 2 or 3, so such a run cannot match by chance.
struct Run
{
    int status = -1;
    QString out, err;
};
} // namespace

class TestRequireTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void optionsDialogSwitch();
    void optionsDialogWithoutTheAccount();
    void unattended_data();
    void unattended();

private:
    // The account's TLS demand as the server itself records it, one host=ssl_type pair per host,
    // e.g. "%=ANY,localhost=ANY". An empty type leaves "%=", and without the account the text is
    // empty.
    QString Requirements();
    // velmadm as built, in a folder of its own with VelmAdm.config for user, then args.
    Run Velmadm(const QByteArray& user, const QString& password, const QStringList& args);

    std::unique_ptr<TAppData> m_root;
};

void TestRequireTls::initTestCase()
{
    VELM_REQUIRE_DB();
    // A skip in initTestCase() skips the whole class, so the other tests may count on TLS and on
    // m_root.
    if (TestDb::TlsDir().isEmpty())
        QSKIP("the private server was started without TLS (VELM_DB_TLS=0)");
    m_root = TestDb::ConnectRoot();
}

void TestRequireTls::init()
{
    // Qt Test calls init() before each data row too, so a switch left on by one row does not reach
    // the next.
    TestDb::CreateFullDatabase(*m_root);
}

QString TestRequireTls::Requirements()
{
    QStringList said;
    // The sorting fixes the order of the pairs, '%' before "localhost", which the expected texts
    // rely on.
    QSqlQuery rows = m_root->Select("SELECT Host, ssl_type FROM mysql.user WHERE User = 'VELM_V2' ORDER BY Host");
    while (rows.next())
        said << rows.value(0).toString() + '=' + rows.value(1).toString();
    return said.join(',');
}

Run TestRequireTls::Velmadm(const QByteArray& user, const QString& password, const QStringList& args)
{
    // Declared ahead of the QProcess below, so the folder is removed after the process object is
    // gone.
    QTemporaryDir dir;
    const QString program = dir.filePath("velmadm");
    if (!QFile::copy(VELMADM_PROGRAM, program))
        qFatal("velmadm not copied");
    QFile config(dir.filePath("VelmAdm.config"));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("no configuration file");
    // The password goes through EnDeCrypt before it is written, while server and user stay plain.
    config.write("server=" + TestDb::Server().toUtf8() + "\r\nuser=" + user + "\r\npassword=" +
                 TAppData::EnDeCrypt(password.toUtf8()) + "\r\n");
    // Closing flushes the buffered lines to disk before the program starts and reads them.
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    QProcess velmadm;
    velmadm.setProcessEnvironment(env);
    velmadm.start(program, args);
    Run run;
    // On a timeout the Run keeps its -1, and the QProcess destructor kills the program still
    // running.
    if (!velmadm.waitForFinished(60000)) // a message box would hold it here
        return run;
    run.status = velmadm.exitStatus() == QProcess::NormalExit ? velmadm.exitCode() : -1;
    run.out = QString::fromLocal8Bit(velmadm.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(velmadm.readAllStandardError());
    return run;
}

// In the context menu, so the dialog keeps its look; turned on it asks first, and OK writes it.
void TestRequireTls::optionsDialogSwitch()
{
    ScriptedPrompts prompts;
    // Each call builds a new dialog, so the tick it shows comes from the server and not from the
    // previous dialog.
    auto open = [this] { return std::make_unique<VelmAdm::TFormOptVelm>(*m_root); };
    auto dialog = open();
    QVERIFY(dialog->actions().contains(dialog->RequireTls()));
    QVERIFY(dialog->RequireTls()->isEnabled());
    QVERIFY(!dialog->RequireTls()->isChecked());
    QCOMPARE(dialog->size(), QSize(197, 116));

    // The answer must be queued before trigger(), because the question is asked inside that call.
    prompts.answers.enqueue(Prompts::Answer::No);
    dialog->RequireTls()->trigger();
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Question);
    QVERIFY2(prompts.asked.first().text.contains("нет строки SSLCA="), qPrintable(prompts.asked.first().text));
    QVERIFY(!dialog->RequireTls()->isChecked());
    dialog->BtnOkClick();
    QCOMPARE(Requirements(), QString("%=,localhost="));

    dialog = open();
    prompts.answers.enqueue(Prompts::Answer::Yes);
    dialog->RequireTls()->trigger();
    QVERIFY(dialog->RequireTls()->isChecked());
    QCOMPARE(Requirements(), QString("%=,localhost=")); // not before OK
    dialog->BtnOkClick();
    QCOMPARE(Requirements(), QString("%=ANY,localhost=ANY"));

    // Drops the questions asked so far, so that the isEmpty() check below speaks only of turning
    // the switch off.
    prompts.Clear();
    dialog = open();
    QVERIFY(dialog->RequireTls()->isChecked());
    dialog->RequireTls()->trigger(); // turning it off asks nothing
    QVERIFY(prompts.asked.isEmpty());
    dialog->BtnOkClick();
    QCOMPARE(Requirements(), QString("%=,localhost="));
}

void TestRequireTls::optionsDialogWithoutTheAccount()
{
    // With both host entries gone there is nothing to switch: the action is greyed, and OK must
    // neither fail nor bring the account back.
    m_root->Exec("DROP USER 'VELM_V2'@'localhost', 'VELM_V2'@'%'");
    VelmAdm::TFormOptVelm dialog(*m_root);
    QVERIFY(!dialog.RequireTls()->isEnabled());
    dialog.BtnOkClick();
    QCOMPARE(Requirements(), QString());
}

void TestRequireTls::unattended_data()
{
    QTest::addColumn<bool>("asAdministrator");
    QTest::addColumn<QStringList>("args"); // CA/ for the test certificates' folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("requirements");
    QTest::addRow("REQUIRESSL over an encrypted connection")
        << true << QStringList{"SSLCA=CA/ca.pem", "requiressl"} << 0 << "только по шифрованному соединению"
        << "%=ANY,localhost=ANY";
    QTest::addRow("REQUIRENONE") << true << QStringList{"REQUIRENONE"} << 0 << "и без шифрования"
                                 << "%=,localhost=";
    // The port is the test server's own but the address differs. The run must end with status 2
    // before anything is written, so both hosts keep an empty type.
    QTest::addRow("a server whose certificate bears another name is refused")
        << true << QStringList{"SERVER=127.0.0.2:PORT", "SSLCA=CA/ca.pem", "REQUIRESSL"} << 2
        << TAppData::kTlsRefusedLead << "%=,localhost=";
    QTest::addRow("the directory account may not switch itself")
        << false << QStringList{"REQUIRESSL"} << 3 << "не изменено" << "%=,localhost=";
}

void TestRequireTls::unattended()
{
    QFETCH(bool, asAdministrator);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, requirements);
    // Starts this row with TLS demanded. Otherwise "%=,localhost=" would already hold and the row
    // would pass even if REQUIRENONE did nothing.
    if (status == 0 && args.contains("REQUIRENONE"))
        m_root->SetDirectoryAccountTls(true);
    // Placeholders are filled in here because the folder and port are known only at run time:
    // "SSLCA=CA/ca.pem" becomes "SSLCA=" and the path of ca.pem in TlsDir().
    for (QString& a : args) {
        a.replace("CA/", TestDb::TlsDir() + '/');
        a.replace("PORT", qEnvironmentVariable("VELM_DB_PORT"));
    }
    const Run run = asAdministrator ? Velmadm("root", TestDb::RootPassword(), args)
                                    : Velmadm("VELM_V2", TestDb::DirectoryPassword(), args);
    QVERIFY2(run.status == status, qPrintable(QString("%1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    // Success is reported on standard output and refusal on standard error, so the status decides
    // which stream must hold the text.
    QVERIFY2((status == 0 ? run.out : run.err).contains(said), qPrintable(run.out + run.err));
    QCOMPARE(Requirements(), requirements);
}

QTEST_MAIN(TestRequireTls)
#include "TestRequireTls.moc"
