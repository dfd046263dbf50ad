// The main window with the local copy of the directory: shown at once at the start, replaced
// when the server's directory changed, kept after every changed load, refused when it is not
// this server's or damaged, and gone when the administrator forbids copies.

#include "Directory.h"
#include "FormLogVelm.h"
#include "FormMain.h"
#include "FormOptAdm.h"
#include "FormOptVelm.h"
#include "LocalCopy.h"
#include "ScriptedPrompts.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "ClientWindowTests.h"
#include "TestDb.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {
const QStringList kNames = {"Петров Пётр", "Иванова Анна", "Сидоров Иван"};

// The names of all rows held, in the order they were read.
QStringList StoredNames(TMemData& m)
{
    QStringList names;
    for (int r = 0; r < m.StorageCount(); ++r)
        names << m.StoredValue(r, Directory::Name).toString();
    return names;
}
} // namespace

using Status = LocalCopy::Status;

class TestLocalCopyStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void copyShownAtOnceThenChangedDirectoryLoaded();
    void unchangedDirectoryLoadsNothing();
    void unusableCopyLoadsFromServer_data();
    void unusableCopyLoadsFromServer();
    void forbiddenCopyDeletedAndNeverWritten();
    void optionsDialogSwitchesCopiesOff();
    void offlineWithTheCopyThenLive();
    void loginOffersTheCopy();

private:
    std::unique_ptr<TFormMain> Start();
    // The copy as the file holds it now; no rows when it is not there or not sound.
    QStringList CopiedNames(Status* status = nullptr);

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    QString m_copy;
};

void TestLocalCopyStart::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestLocalCopyStart::init()
{
    TestDb::CreateFullDatabase(*m_root);
    for (const QString& name : kNames)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DEPT2, DATEOP) VALUES (?, 'Отдел', "
                     "NOW() - INTERVAL 1 HOUR)",
                     {name});
    TestDb::LogInDesk(m_dir, m_settings, m_prompts, m_app);
    m_copy = m_dir->filePath("data/directory.copy");
}

void TestLocalCopyStart::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_app.reset();
    m_prompts.reset();
}

std::unique_ptr<TFormMain> TestLocalCopyStart::Start()
{
    m_app->LastBookChange.clear();
    m_app->LastBookId = 0;
    auto window = std::make_unique<TFormMain>(*m_app, *m_settings);
    window->SetLocalCopyPath(m_copy);
    window->FormCreate();
    return window;
}

QStringList TestLocalCopyStart::CopiedNames(Status* status)
{
    QThreadPool::globalInstance()->waitForDone(); // a copy the window writes off its thread
    TMemData rows;
    rows.SetFields(Directory::Fields());
    LocalCopy::TInfo info;
    const Status read = LocalCopy::Read(m_copy, info, &rows);
    if (status)
        *status = read;
    return StoredNames(rows);
}

void TestLocalCopyStart::copyShownAtOnceThenChangedDirectoryLoaded()
{
    // The first start on this desk loads from the server and keeps what it loaded.
    auto first = Start();
    QCOMPARE(StoredNames(first->MemTel()), kNames);
    QVERIFY(Settled(*first));
    first.reset();
    Status status;
    QCOMPARE(CopiedNames(&status), kNames);
    QCOMPARE(status, Status::Ok);
    QFile file(m_copy);
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);

    // Meanwhile an administrator stored a changed directory.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новиков Олег', NOW())");
    auto second = Start();
    // Before the server was asked for a single row: the copy, searchable.
    QCOMPARE(StoredNames(second->MemTel()), kNames);
    QVERIFY(!second->PopupDept()->actions().isEmpty()); // its departments too
    // Then the check of the stamp finds the change and loads it, off the window.
    QTRY_COMPARE_WITH_TIMEOUT(second->MemTel().StorageCount(), 4, 15000);
    QVERIFY(StoredNames(second->MemTel()).contains("Новиков Олег"));
    QVERIFY(Settled(*second));
    // The changed directory is the copy now.
    QTRY_COMPARE_WITH_TIMEOUT(CopiedNames().size(), 4, 15000);
}

void TestLocalCopyStart::unchangedDirectoryLoadsNothing()
{
    auto first = Start();
    QVERIFY(Settled(*first));
    first.reset();
    QThreadPool::globalInstance()->waitForDone();
    const QDateTime written = QFileInfo(m_copy).lastModified();
    QTest::qWait(1100);

    auto second = Start();
    const quint64 version = second->MemTel().Version();
    QVERIFY(Settled(*second));
    QTest::qWait(200);
    QVERIFY(Settled(*second));
    // The copy's stamp is the server's: no rows came, and the copy was not written again.
    QCOMPARE(second->MemTel().Version(), version);
    QCOMPARE(QFileInfo(m_copy).lastModified(), written);
}

void TestLocalCopyStart::unusableCopyLoadsFromServer_data()
{
    QTest::addColumn<QString>("server"); // of the copy; empty: this test's server
    QTest::addColumn<int>("cut");        // bytes cut off its end
    QTest::addRow("another server's copy") << "elsewhere:3306" << 0;
    QTest::addRow("a copy cut short") << "" << 10;
    QTest::addRow("an empty file") << "" << -1;
}

void TestLocalCopyStart::unusableCopyLoadsFromServer()
{
    QFETCH(QString, server);
    QFETCH(int, cut);
    TMemData strangers;
    strangers.SetFields(Directory::Fields());
    strangers.AppendRow({1, "", "Чужой Человек"});
    LocalCopy::TInfo info;
    info.Server = server.isEmpty() ? LocalCopy::ServerOf(m_app->Connection()) : server;
    info.BookChange = "2099-01-01 00:00:00"; // newer than anything: it must not pass for current
    QByteArray data = LocalCopy::Encode(strangers, info);
    data.chop(cut < 0 ? data.size() : cut);
    QDir().mkpath(QFileInfo(m_copy).path());
    QFile file(m_copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    auto w = Start();
    QCOMPARE(StoredNames(w->MemTel()), kNames);
    QVERIFY(Settled(*w));
    // The load made it this server's copy.
    Status status;
    QCOMPARE(CopiedNames(&status), kNames);
    QCOMPARE(status, Status::Ok);
}

void TestLocalCopyStart::forbiddenCopyDeletedAndNeverWritten()
{
    auto first = Start();
    QVERIFY(Settled(*first));
    first.reset();
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(QFile::exists(m_copy));

    m_root->GetOption(LocalCopy::kForbidOption, "1");
    auto second = Start();
    QVERIFY(!QFile::exists(m_copy));          // gone at this start, nothing of it shown
    QCOMPARE(StoredNames(second->MemTel()), kNames); // loaded from the server
    // Nor does a changed directory make one.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новиков Олег', NOW())");
    second->Timer1Timer();
    QTRY_COMPARE_WITH_TIMEOUT(second->MemTel().StorageCount(), 4, 15000);
    QVERIFY(Settled(*second));
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFile::exists(m_copy));
}

void TestLocalCopyStart::optionsDialogSwitchesCopiesOff()
{
    auto option = [this] { return m_root->GetOption(LocalCopy::kForbidOption); };
    // The dialog of the administration page, under the administrator's account.
    auto admin = TestDb::ConnectRoot(TAppData::Variant::Client);
    // Whether the switch was on as read.
    auto run = [&admin](const std::function<void(TFormOptVelm&)>& change) -> bool {
        TFormOptVelm dialog(*admin);
        const auto done = [&dialog] { return !dialog.Busy(); };
        if (!QTest::qWaitFor(done, 15000))
            qFatal("the options were not read");
        // In the context menu: the dialog's fields and their Tab order stay as they are.
        if (!dialog.actions().contains(dialog.NoCopies()))
            qFatal("the switch is not in the dialog's context menu");
        const bool wasChecked = dialog.NoCopies()->isChecked();
        change(dialog);
        dialog.BtnOkClick();
        if (!QTest::qWaitFor(done, 15000))
            qFatal("the options were not written");
        return wasChecked;
    };
    // Other options changed leave it unwritten.
    run([](TFormOptVelm& d) { d.EditTimeout1()->setText("120"); });
    QCOMPARE(option(), QString());
    QVERIFY(!run([](TFormOptVelm& d) { d.NoCopies()->setChecked(true); }));
    QCOMPARE(option(), QStringLiteral("1"));
    QVERIFY(run([](TFormOptVelm& d) { d.NoCopies()->setChecked(false); }));
    QCOMPARE(option(), QStringLiteral("0"));

    // velmadm's dialog keeps its look: the switch is in its context menu.
    VelmAdm::TFormOptVelm adm(*m_root);
    QVERIFY(!adm.NoCopies()->isChecked());
    QVERIFY(adm.actions().contains(adm.NoCopies()));
    adm.NoCopies()->setChecked(true);
    adm.BtnOkClick();
    QCOMPARE(option(), QStringLiteral("1"));
    VelmAdm::TFormOptVelm again(*m_root);
    QVERIFY(again.NoCopies()->isChecked());
}

void TestLocalCopyStart::offlineWithTheCopyThenLive()
{
    // The last login on this desk: by internal number, a person without an account.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_IN = ID + 100");
    const QString own = m_root->GetMySQLQ1("SELECT TEL_IN FROM VELM_V2.VELM_BOOK WHERE NAME = ?",
                                           {kNames[2]});
    m_app->LoginName = own;
    m_app->UserTelIn = own;
    m_app->UserFullName = kNames[2];
    m_app->IdentKind = 1;
    {
        auto first = Start();
        QVERIFY(Settled(*first));
    }
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(1100); // a later save is a later stamp

    std::unique_ptr<TFormMain> w;
    auto app = std::make_unique<TAppData>(TAppData::Variant::Client);
    {
        TestDb::StoppedServer stopped(TestDb::ServerPid(*m_root));
        app->SetTimeouts(1);
        app->ExePath = m_dir->filePath("velm");
        // What the login took while the server could not be reached: it serves going live.
        app->LoginPassword = "typed at the login";
        app->DoMySQLConnect(m_app->DbUserName, TestDb::DirectoryPassword(), TestDb::Server());
        QVERIFY(!app->OpenConnection());
        w = std::make_unique<TFormMain>(*app, *m_settings);
        w->SetLocalCopyPath(m_copy);
        w->Timer2().setInterval(200);
        app->StatusPeriod = 1;
        QVERIFY(w->StartOffline());
        w->Timer1().setInterval(300); // the directory's period, short for the test
        w->show();
        QVERIFY(w->Offline());
        QCOMPARE(app->LoginPassword, QStringLiteral("typed at the login"));
        QVERIFY(w->OfflineBanner()->isVisible());
        QVERIFY(w->OfflineBanner()->text().startsWith("Нет связи с сервером БД с "));
        QVERIFY(w->OfflineBanner()->text().contains("присутствие неизвестно"));
        // The account of the last login, and the directory, searchable.
        QCOMPARE(app->LoginName, own);
        QCOMPARE(app->UserFullName, kNames[2]);
        QCOMPARE(StoredNames(w->MemTel()), kNames);
        for (QChar c : QStringLiteral("сидор")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->EditFind(), &press);
        }
        QCOMPARE(w->MemTel().RecordCount(), 1);
        QCOMPARE(w->MemTel().AsString(Directory::Name), kNames[2]);
        QTest::qWait(1000); // status ticks fail meanwhile, silently
        QVERIFY(w->Offline());
        QCOMPARE(m_prompts->asked.size(), 0);
        QVERIFY(stopped.Start());
    }
    // Live again within a period, without a restart: identified anew, no banner, and the
    // password that did it gone.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Offline(), 15000);
    QVERIFY(!w->OfflineBanner()->isVisible());
    QCOMPARE(app->LoginPassword, QString());
    m_root = TestDb::ConnectRoot(); // the test's own connection went with the server
    // A directory changed meanwhile comes with the next period's check.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новиков Олег', NOW())");
    QTRY_VERIFY_WITH_TIMEOUT(StoredNames(w->MemTel()).contains("Новиков Олег"), 15000);
    w->Timer1().stop();
    QVERIFY(Settled(*w));
    w.reset();
}

void TestLocalCopyStart::loginOffersTheCopy()
{
    SecretStore secrets("velm-test-local-copy");
    const QDateTime taken(QDate(2026, 12, 15), QTime(14, 5));
    {
        // Without the offer the dialog is as it always was.
        TFormLogVelm plain(*m_app, *m_settings, secrets);
        QVERIFY(!plain.BtnOffline);
    }
    TFormLogVelm form(*m_app, *m_settings, secrets);
    const QSize before = form.size();
    form.OfferLocalCopy("user1", taken.toUTC());
    QCOMPARE(form.BtnOffline->text(), QStringLiteral("Открыть сохранённый справочник от 15.12.2026 14:05"));
    QVERIFY(form.height() > before.height());
    QCOMPARE(form.BtnEsc->nextInFocusChain(), form.BtnOffline);
    // The password typed for the copy's account is kept for going live; another's is not.
    form.EditUser->setText("user1");
    form.EditPSW->setText("secret");
    form.BtnOffline->click();
    QVERIFY(form.LocalCopyChosen());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(m_app->LoginPassword, QStringLiteral("secret"));
    QVERIFY(!m_app->LoginCancelled);

    TFormLogVelm other(*m_app, *m_settings, secrets);
    other.OfferLocalCopy("user1", taken);
    other.EditUser->setText("user2");
    other.EditPSW->setText("theirs");
    other.BtnOffline->click();
    QCOMPARE(m_app->LoginPassword, QString());
}

QTEST_MAIN(TestLocalCopyStart)
#include "TestLocalCopyStart.moc"
