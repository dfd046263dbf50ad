// velmadm's window against the private MariaDB: its own enabling rules over the three states,
// the search-and-order menu of the database view, the options dialog, and the program's
// unattended load.

#include "AdminPanelView.h"
#include "DialRulesDialog.h"
#include "FormMainAdm.h"
#include "FormOptAdm.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestFormMainAdm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enablingRules();
    void locateAndOrder();
    void optionsEscapeWritesNothing();
    void structureUpdateFromTheOptions();
    void dialRulesFromTheOptions();
    void unattendedLoad_data();
    void unattendedLoad();
    void loadAsCronStartsItSaysNothingAboutQt();

private:
    std::unique_ptr<VelmAdm::TFormMain> Connected();

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestFormMainAdm::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestFormMainAdm::init()
{
    TestDb::CreateFullDatabase(*m_root);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, TEL_IN) VALUES "
                 "(5, 'ПЕТРОВА Анна', '123'), (2, 'Иванов Пётр', '12'), (9, 'Петров Олег', '1234')");
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_app = std::make_unique<TAppData>(TAppData::Variant::Admin);
    m_app->DefaultDbPassword = TestDb::DirectoryPassword();
    m_app->ServerAddress = TestDb::Server();
    m_app->DbUserName = "root";
    m_app->DbPassword = TestDb::RootPassword();
}

void TestFormMainAdm::cleanup()
{
    m_app.reset();
    m_prompts.reset();
}

std::unique_ptr<VelmAdm::TFormMain> TestFormMainAdm::Connected()
{
    auto w = std::make_unique<VelmAdm::TFormMain>(*m_app);
    w->FormCreate();
    w->View().BtnConnect()->click();
    return w;
}

void TestFormMainAdm::enablingRules()
{
    VelmAdm::TFormMain w(*m_app);
    w.FormCreate();
    TAdminPanelView& view = w.View();
    QCOMPARE(w.windowTitle(), QStringLiteral("Велм (Администрирование.)"));
    QCOMPARE(view.EditServerAdr()->text(), TestDb::Server());
    QCOMPARE(view.EditUserRoot()->text(), QStringLiteral("root"));
    // Not connected: everything but the connect button waits.
    for (QPushButton* b : {view.BtnImport(), view.BtnDel(), w.BtnVelmGrid(), view.BtnCreateVELM(),
                           view.BtnDelVELM(), view.BtnSaveVELM(), view.BtnTruncTableBook(),
                           view.BtnTimeOption()})
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    QVERIFY(view.BtnConnect()->isEnabled());

    view.BtnConnect()->click();
    QVERIFY(view.BtnConnect()->isHidden());
    QVERIFY(view.BtnImport()->isEnabled());
    QVERIFY(!view.BtnDel()->isEnabled()); // the buffer is empty
    QVERIFY(w.BtnVelmGrid()->isEnabled());
    QCOMPARE(view.LMemDBTelCnt()->text(), QStringLiteral("3"));
    QVERIFY(view.BtnDelVELM()->isEnabled() && !view.BtnCreateVELM()->isEnabled());

    // Dropped: connected without the database; the view is empty and its button waits.
    m_prompts->answers << Prompts::Answer::Yes;
    view.BtnDelVELM()->click();
    QCOMPARE(view.LMemDBTelCnt()->text(), QStringLiteral("0"));
    QVERIFY(!w.BtnVelmGrid()->isEnabled());
    QVERIFY(view.BtnCreateVELM()->isEnabled() && !view.BtnDelVELM()->isEnabled());
    QVERIFY(view.BtnImport()->isEnabled());
}

void TestFormMainAdm::locateAndOrder()
{
    auto w = Connected();
    TMemData& view = w->MemDBTel();
    view.Locate("id", 9);
    // By name through the server: any letter case, anywhere in the name, the smallest id.
    m_prompts->inputs << QString("петров");
    w->MnuGridLocateFIOClick();
    QCOMPARE(view.AsInteger("id"), 5);
    m_prompts->inputs << QString("никого");
    w->MnuGridLocateFIOClick();
    QCOMPARE(view.AsInteger("id"), 5); // nothing found: the selection stays
    // By internal number exactly, in memory: "12" is not "123".
    m_prompts->inputs << QString("12");
    w->MnuGridLocateATSClick();
    QCOMPARE(view.AsInteger("id"), 2);
    m_prompts->inputs << QString("1");
    w->MnuGridLocateATSClick();
    QCOMPARE(view.AsInteger("id"), 2);
    // Ordering keeps the current record.
    w->MnuGridOrderATSClick();
    QCOMPARE(view.AsInteger("id"), 2);
    QCOMPARE(view.RecNo(), 0); // "12" first
    w->MnuGridOrderFIOClick();
    QCOMPARE(view.AsInteger("id"), 2);
    QStringList names;
    for (int i = 0; i < view.RecordCount(); ++i)
        names << view.ValueAt(i, view.FieldIndex("name")).toString();
    QCOMPARE(names.first(), QStringLiteral("Иванов Пётр"));
}

void TestFormMainAdm::optionsEscapeWritesNothing()
{
    auto w = Connected();
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (1, '60'), (3, 'C:\\\\book.xls')");
    {
        VelmAdm::TFormOptVelm options(*m_app);
        QCOMPARE(options.EditTimeout1()->text(), QStringLiteral("60"));
        QVERIFY(options.FilenameEdit()->isHidden());
        QCOMPARE(options.FilenameEdit()->text(), QStringLiteral("C:\\book.xls"));
        options.EditTimeout1()->setText("120");
        QTest::keyClick(&options, Qt::Key_Escape);
        QCOMPARE(options.result(), int(QDialog::Rejected));
    }
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 1"), QStringLiteral("60"));
    {
        VelmAdm::TFormOptVelm options(*m_app);
        options.EditTimeout1()->setText("120");
        options.BtnOkClick();
    }
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 1"), QStringLiteral("120"));
    // The hidden path goes back as it was loaded.
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 3"), QStringLiteral("C:\\book.xls"));
}

// The structure update keeps off the dialog's face (its look stays) and is reached through
// its context menu and Ctrl+R; it does the whole update.
void TestFormMainAdm::structureUpdateFromTheOptions()
{
    auto w = Connected();
    m_root->Exec("ALTER TABLE VELM_V2.VELM_USER MODIFY USER_PSW VARCHAR(20)");
    VelmAdm::TFormOptVelm options(*m_app);
    QCOMPARE(options.size(), QSize(197, 116));
    QAction* update = nullptr;
    for (QAction* a : options.actions())
        if (a->text() == "обновить структуру")
            update = a;
    QVERIFY(update);
    QCOMPARE(update->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(options.contextMenuPolicy(), Qt::ActionsContextMenu);
    update->trigger();
    QCOMPARE(m_prompts->Texts().value(0), QStringLiteral("Структура справочника актуализирована."));
    QCOMPARE(m_root->GetMySQLQ1("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA = 'VELM_V2' AND TABLE_NAME = 'VELM_USER' AND COLUMN_NAME = 'USER_PSW'"),
             QStringLiteral("128"));
    QVERIFY(m_root->IsUnicode("VELM_BOOK"));
}

// The dialling rules keep off the options dialog's face too (Ctrl+D, context menu); their
// dialog shows what a typed number becomes under the rules on the screen, and writes them.
void TestFormMainAdm::dialRulesFromTheOptions()
{
    auto w = Connected();
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (6, '9')");
    VelmAdm::TFormOptVelm options(*m_app);
    QCOMPARE(options.size(), QSize(197, 116));
    QAction* rules = options.findChild<QAction*>("DialRules");
    QVERIFY(rules);
    QCOMPARE(rules->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(options.actions().contains(rules));

    TDialRulesDialog dialog(*m_app);
    QCOMPARE(dialog.EditPrefix()->text(), "9");
    QCOMPARE(dialog.EditTrunk()->text(), "8");
    dialog.EditSample()->setText("123-45-67 доб. 5");
    QCOMPARE(dialog.LSample()->text(), "АТС наберёт: 91234567, затем доб. 5"); // no city code yet
    dialog.EditCity()->setText("495"); // the sample follows at once
    QCOMPARE(dialog.LSample()->text(), "АТС наберёт: 984951234567, затем доб. 5");
    dialog.CBoxLocalShort()->setChecked(true);
    QCOMPARE(dialog.LSample()->text(), "АТС наберёт: 91234567, затем доб. 5");
    dialog.EditInternational()->clear();
    dialog.BtnOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 11"), "495");
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 12"), "1");
    QCOMPARE(m_root->GetMySQLQ1("SELECT NAME FROM VELM_V2.VELM_OPTIONS WHERE NUM = 10"), " ");
    QVERIFY(m_prompts->Texts().isEmpty());
}

void TestFormMainAdm::unattendedLoad_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("dropFirst");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");
    QTest::addRow("replaces the directory") << TestDb::Server() << false << 0 << "Новиков,Орлова";
    QTest::addRow("creates a missing database") << TestDb::Server() << true << 0 << "Новиков,Орлова";
    QTest::addRow("unreachable server saves nothing") << "127.0.0.1:1" << false << 2
                                                       << "Иванов Пётр,ПЕТРОВА Анна,Петров Олег"; // by id: 2, 5, 9
}

namespace {
// The copy of the program the unattended tests run, named as its system runs programs.
QString ProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("velmadm.exe");
#else
    return QStringLiteral("velmadm");
#endif
}

// A Windows program finds its DLLs and Qt's plugins beside itself: the copy finds those of
// the build folder instead.
void BesideItsLibraries(QProcessEnvironment& env)
{
#ifdef Q_OS_WIN
    const QString folder = QDir::toNativeSeparators(QFileInfo(QStringLiteral(VELMADM_PROGRAM)).absolutePath());
    env.insert("PATH", folder + QLatin1Char(';') + env.value("PATH"));
    env.insert("QT_PLUGIN_PATH", folder);
#else
    Q_UNUSED(env);
#endif
}
} // namespace

void TestFormMainAdm::unattendedLoad()
{
    QFETCH(QString, server);
    QFETCH(bool, dropFirst);
    QFETCH(int, status);
    QFETCH(QString, names);
    if (dropFirst)
        m_root->Exec("DROP DATABASE VELM_V2");
    QTemporaryDir dir;
    const QString program = dir.filePath(ProgramName());
    QVERIFY(QFile::copy(VELMADM_PROGRAM, program));
    const QString book = dir.filePath("book.csv");
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Должность;Фамилия\r\nИнженер;Новиков\r\nБухгалтер;Орлова\r\n").toUtf8());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    BesideItsLibraries(env);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velmadm;
    velmadm.setProcessEnvironment(env);
    // The configuration file as velmoption writes it (the password scrambled), beside it.
    QFile config(dir.filePath("VelmAdm.config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("server=" + server.toUtf8() + "\r\nuser=root\r\npassword=" +
                 TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8()) + "\r\n");
    config.close();
    velmadm.start(program, {"XLS=" + book, "LOAD"});
    QVERIFY(velmadm.waitForFinished(30000)); // never held by a message box
    const QString errors = QString::fromLocal8Bit(velmadm.readAllStandardError());
    QVERIFY2(velmadm.exitCode() == status, qPrintable(QString::number(velmadm.exitCode()) + " " + errors));
    if (status != 0)
        QVERIFY(!errors.trimmed().isEmpty());
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), names);
}

void TestFormMainAdm::loadAsCronStartsItSaysNothingAboutQt()
{
    // cron gives a job neither a display nor a runtime folder; what the job prints lands in
    // the load's log, which holds the load's own words only.
#ifndef Q_OS_UNIX
    QSKIP("cron and the runtime folder are Linux's; the Windows scheduler gives a desktop");
#endif
    QTemporaryDir dir;
    const QString program = dir.filePath("velmadm");
    QVERIFY(QFile::copy(VELMADM_PROGRAM, program));
    const QString book = dir.filePath("book.csv");
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Должность;Фамилия\r\nИнженер;Новиков\r\nБухгалтер;Орлова\r\n").toUtf8());
        QFile config(dir.filePath("VelmAdm.config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("server=" + TestDb::Server().toUtf8() + "\r\nuser=root\r\npassword=" +
                     TAppData::EnDeCrypt(TestDb::RootPassword().toUtf8()) + "\r\n");
    }
    QVERIFY(QDir(dir.path()).mkdir("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(name);
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("VELM_DEFAULT_DB_PASSWORD", TestDb::DirectoryPassword());
    QProcess velmadm;
    velmadm.setProcessEnvironment(env);
    velmadm.start(program, {"XLS=" + book, "LOAD"});
    QVERIFY(velmadm.waitForFinished(30000));
    const QByteArray errors = velmadm.readAllStandardError();
    QVERIFY2(velmadm.exitStatus() == QProcess::NormalExit && velmadm.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("XDG_RUNTIME_DIR") && !errors.contains("QStandardPaths"), errors.constData());
    QCOMPARE(m_root->GetMySQLQ1("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM VELM_V2.VELM_BOOK"), QStringLiteral("Новиков,Орлова"));
    // The run's own runtime folder went with it.
    QVERIFY(QDir(dir.filePath("tmp")).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_MAIN(TestFormMainAdm)
#include "TestFormMainAdm.moc"
