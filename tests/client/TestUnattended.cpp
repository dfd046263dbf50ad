// The unattended load as a scheduler starts it: velm ADMIN+ ... LOAD, with nobody at the
// screen. It must never wait on a message box; a run that saved ends with 0, any other with
// a message on standard error and a status that is not 0.

#include "TestDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestUnattended : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void load_data();
    void load();

private:
    std::unique_ptr<TAppData> m_root;
};

void TestUnattended::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestUnattended::load_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");
    const QString server = TestDb::Server();
    QTest::addRow("LOAD replaces the directory") << "LOAD" << true << server << 0 << "Новиков,Орлова";
    QTest::addRow("LOAD+ appends") << "LOAD+" << true << server << 0 << "Старый,Новиков,Орлова";
    QTest::addRow("missing workbook") << "LOAD" << false << server << 1 << "Старый";
    QTest::addRow("no server") << "LOAD" << true << "127.0.0.1:1" << 2 << "Старый";
}

void TestUnattended::load()
{
    QFETCH(QString, param);
    QFETCH(bool, workbook);
    QFETCH(QString, server);
    QFETCH(int, status);
    QFETCH(QString, names);
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME) VALUES ('Старый')");

    // The program runs from a folder of its own, so that no configuration file of another
    // run lies beside it.
    QTemporaryDir dir;
    const QString program = dir.filePath("velm");
    QVERIFY(QFile::copy(VELM_PROGRAM, program));
    const QString book = dir.filePath("Справочник.csv");
    if (workbook) {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Должность;Фамилия Имя Отчество\r\nИнженер;Новиков\r\nБухгалтер;Орлова\r\n").toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velm;
    velm.setProcessEnvironment(env);
    velm.start(program, {"ADMIN+", "SERVER=" + server, "XLS=" + book, param});
    QVERIFY(velm.waitForFinished(30000)); // a message box would hold it here
    QCOMPARE(velm.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(velm.readAllStandardError());
    QVERIFY2(velm.exitCode() == status, qPrintable(errors));
    if (status != 0)
        QVERIFY2(!errors.trimmed().isEmpty(), "a failed run says why");
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), names);
}

QTEST_GUILESS_MAIN(TestUnattended)
#include "TestUnattended.moc"
