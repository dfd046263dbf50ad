// The login dialog: controls, attempts and the last press, the ways out, Enter as Tab, the
// remembered user name (settings file) and password (the session's real keyring), a session
// without a protected store, and a login against the private MariaDB.

#include "BusLessChild.h"
#include "FormLogVelm.h"
#include "LoopWatch.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TestDb.h"

#include <QApplication>
#include <QDirIterator>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
const QString kService = QStringLiteral("Velm test login");
// The guest entry: the directory account's user name is admitted without a database.
const QString kGuest = QStringLiteral("VELM_V2");
// Set for the child run that has no protected store; holds the password it types.
const char* const kNoStoreChild = "VELM_TEST_LOGIN_NO_STORE_PASSWORD";

// QTest types Latin-1 only; the texts here include Cyrillic.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
}

// Runs the whole login flow; script acts on the shown dialog while it is modal.
void RunLoginWith(TAppData& appData, SettingsStore& settings, const SecretStore& secrets,
                  const std::function<void(TFormLogVelm&)>& script)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFormLogVelm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        ran = true;
        script(*form);
        // A script that left the dialog open must not hang the test.
        if (form->isVisible())
            QTimer::singleShot(0, form, [form] { form->done(QDialog::Rejected); });
    });
    TFormLogVelm::RunLogin(appData, settings, secrets);
    QVERIFY(ran);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool HoldsPassword(const QByteArray& bytes, const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    for (const QByteArray& form : {utf8, utf8.toBase64(), utf8.toHex(), utf8.toPercentEncoding()})
        if (bytes.contains(form))
            return true;
    return false;
}

// The first file under folder that holds password plainly written or encoded; empty if none.
QString FileHoldingPassword(const QString& folder, const QString& password)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (HoldsPassword(FileBytes(path), password))
            return path;
    }
    return {};
}
} // namespace

class TestFormLogVelm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void controls();
    void attemptsAndTheLastPress_data();
    void attemptsAndTheLastPress();
    void waysOut_data();
    void waysOut();
    void enterMovesOn();
    void rememberedNameAndPassword();
    void noProtectedStore();
    void loginAgainstDatabase();
    void silentServerIsNoWrongPassword_data();
    void silentServerIsNoWrongPassword();

private:
    QString SettingsPath() const { return m_dir.filePath("settings.ini"); }

    QTemporaryDir m_dir;
    const SecretStore m_secrets{kService};
    std::unique_ptr<TAppData> m_offline; // never connected: every identification but the guest fails
    std::unique_ptr<SettingsStore> m_settings;
};

void TestFormLogVelm::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestFormLogVelm::init()
{
    QFile::remove(SettingsPath());
    m_settings = std::make_unique<SettingsStore>(SettingsPath());
    m_offline = std::make_unique<TAppData>(TAppData::Variant::Client);
}

void TestFormLogVelm::cleanup()
{
    m_offline.reset();
    m_settings.reset();
    for (const QString& user : {QString("4321"), kGuest})
        m_secrets.Remove(user);
}

void TestFormLogVelm::controls()
{
    TFormLogVelm form(*m_offline, *m_settings, m_secrets);
    QCOMPARE(form.windowTitle(), QString("Идентификация"));
    // 167 x 149 where the fonts allow it, larger where they need room; never resizable.
    QVERIFY(form.width() >= 167 && form.height() >= 149);
    QCOMPARE(form.minimumSize(), form.maximumSize());
    for (QWidget* child : form.findChildren<QWidget*>()) {
        const QRect box(child->mapTo(&form, QPoint(0, 0)), child->size());
        QVERIFY2(form.rect().contains(box), qPrintable(child->objectName()));
    }
    QVERIFY(form.LERR2->x() >= form.LERR1->geometry().right());
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(form.LabelUser->text(), QString("Пользователь:"));
    QCOMPARE(form.LabelPSW->text(), QString("Пароль: (запомнить       )"));
    QCOMPARE(form.EditPSW->echoMode(), QLineEdit::Password);
    QVERIFY(form.CBoxPSW->text().isEmpty());
    // The box sits inside the label's parentheses.
    QVERIFY(form.LabelPSW->geometry().contains(form.CBoxPSW->geometry().center()));
    QCOMPARE(form.LERR1->text(), QString("Ошибка подключения:"));
    for (QLabel* label : {form.LERR1, form.LERR2}) {
        QVERIFY(label->isHidden());
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    }
    QVERIFY(form.Indicator->isHidden());
    QCOMPARE(form.Indicator->minimum(), 0);
    QCOMPARE(form.Indicator->maximum(), TFormLogVelm::LoginAttempts + 1);
    QCOMPARE(form.Indicator->value(), 1);
    QCOMPARE(form.BtnOk->text(), QString("OK"));
    QVERIFY(form.BtnOk->isDefault());
    QCOMPARE(form.BtnEsc->text(), QString("Отмена"));
    QCOMPARE(form.BtnEsc->toolTip(), QString("Закрыть"));
}

void TestFormLogVelm::attemptsAndTheLastPress_data()
{
    QTest::addColumn<QString>("lastUser");
    QTest::addRow("wrong name at the last press") << "nobody";
    QTest::addRow("right name at the last press") << kGuest;
}

// Four refused presses count 2, 3, 4, 5 and leave the dialog open; the fifth ends the login
// as cancelled, even when it would identify.
void TestFormLogVelm::attemptsAndTheLastPress()
{
    QFETCH(QString, lastUser);
    TFormLogVelm form(*m_offline, *m_settings, m_secrets);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    for (int press = 1; press <= 4; ++press) {
        Type(form.EditUser, QString("wrong%1").arg(press));
        Type(form.EditPSW, "pw");
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QVERIFY(form.LERR1->isVisible());
        QVERIFY(form.LERR2->isVisible());
        QVERIFY(form.Indicator->isVisible());
        QCOMPARE(form.LERR2->text(), QString::number(press + 1));
        QCOMPARE(form.Indicator->value(), press + 1);
        QCOMPARE(m_offline->LoginName, QString("wrong%1").arg(press));
        QCOMPARE(m_offline->LoginPassword, QString("pw"));
        QCOMPARE(m_offline->IdentKind, 1);
        QVERIFY(!m_offline->LoginCancelled);
    }

    Type(form.EditUser, lastUser);
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(form.LERR2->text(), QString("6"));
    QVERIFY(m_offline->LoginCancelled);
    QVERIFY(form.OkPressed());
}

void TestFormLogVelm::waysOut_data()
{
    QTest::addColumn<int>("failedPresses");
    QTest::addColumn<QString>("way");
    QTest::addRow("Esc at the first display") << 0 << "esc";
    QTest::addRow("Esc on the OK button") << 0 << "esc on ok";
    QTest::addRow("Отмена clicked") << 0 << "click cancel";
    QTest::addRow("Enter on Отмена") << 0 << "enter on cancel";
    QTest::addRow("window closed") << 0 << "close";
    QTest::addRow("Esc after a refused press") << 1 << "esc";
    QTest::addRow("window closed after a refused press") << 2 << "close";
}

// Every way out without an identification ends the program, and the typed password goes with
// the dialog.
void TestFormLogVelm::waysOut()
{
    QFETCH(int, failedPresses);
    QFETCH(QString, way);
    RunLoginWith(*m_offline, *m_settings, m_secrets, [&](TFormLogVelm& form) {
        Type(form.EditPSW, "pw");
        for (int i = 0; i < failedPresses; ++i)
            QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        QVERIFY(form.isVisible());
        if (way == "esc")
            QTest::keyClick(form.EditUser, Qt::Key_Escape);
        else if (way == "esc on ok")
            QTest::keyClick(form.BtnOk, Qt::Key_Escape);
        else if (way == "click cancel")
            QTest::mouseClick(form.BtnEsc, Qt::LeftButton);
        else if (way == "enter on cancel") {
            form.BtnEsc->setFocus();
            QTest::keyClick(form.BtnEsc, Qt::Key_Return);
        } else if (way == "close")
            form.close();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.EditPSW->text(), QString());
    });
    QVERIFY(m_offline->LoginCancelled);
    QCOMPARE(m_offline->LoginPassword, QString());
}

void TestFormLogVelm::enterMovesOn()
{
    TFormLogVelm form(*m_offline, *m_settings, m_secrets);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.EditUser->setFocus();
    QTest::keyClicks(form.EditUser, "nobody");
    QTest::keyClick(form.EditUser, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.EditPSW);
    QTest::keyClick(form.EditPSW, Qt::Key_Enter); // the keypad's Enter too
    QCOMPARE(QApplication::focusWidget(), form.CBoxPSW);
    // Nothing was pressed on the way.
    QVERIFY(form.isVisible());
    QVERIFY(form.LERR2->isHidden());
    QVERIFY(!form.OkPressed());

    // On a button, Enter presses that button.
    form.BtnOk->setFocus();
    QTest::keyClick(form.BtnOk, Qt::Key_Return);
    QVERIFY(form.OkPressed());
    QCOMPARE(form.LERR2->text(), QString("2"));
    QVERIFY(form.isVisible());
}

// The last user name comes back whether or not the login succeeded; the password comes back
// only while the remember box is checked, from the keyring and never from the settings file.
void TestFormLogVelm::rememberedNameAndPassword()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no D-Bus session with a keyring (run ./test.sh)");
    const QString password = "тайна 1'";
    {
        TFormLogVelm form(*m_offline, *m_settings, m_secrets);
        QVERIFY(form.EditUser->text().isEmpty());
        QVERIFY(!form.CBoxPSW->isChecked());
        Type(form.EditUser, "4321");
        Type(form.EditPSW, password);
        form.CBoxPSW->setChecked(true);
        QTest::mouseClick(form.BtnOk, Qt::LeftButton); // refused: no database
    }
    m_settings->Sync();
    const QByteArray ini = FileBytes(SettingsPath());
    QVERIFY(ini.contains("4321"));
    QVERIFY2(!HoldsPassword(ini, password), ini.constData());
    QCOMPARE(m_secrets.Read("4321").password, password);

    {
        TFormLogVelm form(*m_offline, *m_settings, m_secrets);
        QCOMPARE(form.EditUser->text(), QString("4321"));
        QVERIFY(form.CBoxPSW->isChecked());
        QCOMPARE(form.EditPSW->text(), password);
        QCOMPARE(form.EditPSW->echoMode(), QLineEdit::Password);
        // Unchecked, a new password is not remembered and the old one stays.
        form.CBoxPSW->setChecked(false);
        Type(form.EditPSW, "другой");
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    }
    QCOMPARE(m_secrets.Read("4321").password, password);

    {
        TFormLogVelm form(*m_offline, *m_settings, m_secrets);
        QCOMPARE(form.EditUser->text(), QString("4321"));
        QVERIFY(!form.CBoxPSW->isChecked());
        QVERIFY(form.EditPSW->text().isEmpty());
        // A name typed and left with Отмена is also the next start's name.
        Type(form.EditUser, "ivanov");
        QTest::mouseClick(form.BtnEsc, Qt::LeftButton);
    }
    const TFormLogVelm next(*m_offline, *m_settings, m_secrets);
    QCOMPARE(next.EditUser->text(), QString("ivanov"));
}

// Without any protected store the login still works and the password is simply not kept:
// this program runs again as the product would (its own settings location) in a session whose
// bus leads nowhere; then every file it left in its configuration folder is searched for the
// password, plainly written or encoded.
void TestFormLogVelm::noProtectedStore()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows' Credential Manager is always there; a session without a store is Linux's");
#endif
    const QString password = "no-store-Пароль";
    const QString configHome = m_dir.filePath("no-store-config");
    QByteArray output;
    QVERIFY2(RunBusLessChild({{"XDG_CONFIG_HOME", configHome}, {kNoStoreChild, password}}, &output),
             output.constData());
    QVERIFY(!output.contains(password.toUtf8()));

    const QByteArray settings = FileBytes(configHome + "/Norvisoft/Велм.conf");
    QVERIFY2(settings.contains("[TFormLogVelm]"), output.constData());
    if (const QString holder = FileHoldingPassword(configHome, password); !holder.isEmpty())
        QFAIL(qPrintable(holder + ": " + QString::fromUtf8(FileBytes(holder))));
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QCOMPARE(m_secrets.Read(kGuest).status, SecretStore::Status::NotFound);
}

class TestFormLogVelmNoStore : public QObject
{
    Q_OBJECT
private slots:
    void loginWithoutStore()
    {
        // Named as the program names itself, so that anything written "for the application"
        // lands in the folder the parent searches.
        QCoreApplication::setOrganizationName(SettingsStore::kOrganization);
        QCoreApplication::setApplicationName(SettingsStore::kApplication);
        const QString password = qEnvironmentVariable(kNoStoreChild);
        SettingsStore settings;
        const SecretStore secrets(kService);
        TAppData appData(TAppData::Variant::Client);
        RunLoginWith(appData, settings, secrets, [&](TFormLogVelm& form) {
            Type(form.EditUser, kGuest);
            Type(form.EditPSW, password);
            form.CBoxPSW->setChecked(true);
            QTest::mouseClick(form.BtnOk, Qt::LeftButton);
            QVERIFY(!form.isVisible());
        });
        QVERIFY(!appData.LoginCancelled);
        settings.Sync();
        const QString holder =
            FileHoldingPassword(qEnvironmentVariable("XDG_CONFIG_HOME"), password);
        QVERIFY2(holder.isEmpty(), qPrintable(holder));

        // The next start knows the name and the box, but has no password to fill in.
        const TFormLogVelm next(appData, settings, secrets);
        QCOMPARE(next.EditUser->text(), kGuest);
        QVERIFY(next.CBoxPSW->isChecked());
        QVERIFY(next.EditPSW->text().isEmpty());
    }
};

void TestFormLogVelm::loginAgainstDatabase()
{
    VELM_REQUIRE_DB();
    auto root = TestDb::ConnectRoot();
    TestDb::CreateFullDatabase(*root);
    root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES (?, ?)",
               {"Иванов Иван Иванович", "2345"});
    auto appData = TestDb::ConnectDirectory();

    RunLoginWith(*appData, *m_settings, m_secrets, [&](TFormLogVelm& form) {
        Type(form.EditUser, "2346");
        Type(form.EditPSW, "any");
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        // The server is asked off the dialog's thread; its answer comes a moment later.
        QTRY_COMPARE(form.LERR2->text(), QString("2"));
        QVERIFY(form.isVisible());
        QVERIFY(form.BtnOk->isEnabled());

        Type(form.EditUser, "2345");
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The password has served: not left in the field, nor in the run's values, where a
        // memory dump would find it.
        QCOMPARE(form.EditPSW->text(), QString());
    });
    QVERIFY(!appData->LoginCancelled);
    QCOMPARE(appData->LoginName, QString("2345"));
    QCOMPARE(appData->LoginPassword, QString());
    QCOMPARE(appData->IdentKind, 1);
    QCOMPARE(appData->UserFullName, QString("Иванов Иван Иванович"));
    QCOMPARE(appData->UserTelIn, QString("2345"));
    m_settings->Sync();
    QCOMPARE(SettingsStore(SettingsPath()).Text("TFormLogVelm", TFormLogVelm::kStoredUser),
             QString("2345"));
}

void TestFormLogVelm::silentServerIsNoWrongPassword_data()
{
    QTest::addColumn<bool>("givenUp");
    QTest::addRow("the wait runs out") << false;
    QTest::addRow("Esc gives the wait up") << true;
}

// A press while the server does not answer: the dialog goes on turning, shows that it waits
// and can give the wait up; the attempt is not counted as a wrong password, and the dialog
// says the server does not answer.
void TestFormLogVelm::silentServerIsNoWrongPassword()
{
    VELM_REQUIRE_DB();
#ifndef Q_OS_UNIX
    QSKIP("the server is paused by a Linux signal, which a Windows program cannot send");
#endif
    QFETCH(bool, givenUp);
    auto root = TestDb::ConnectRoot();
    TestDb::CreateFullDatabase(*root);
    root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES (?, ?)",
               {"Иванов Иван Иванович", "2345"});
    auto appData = TestDb::ConnectDirectory(); // the client's own timeouts
    TFormLogVelm form(*appData, *m_settings, m_secrets);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Type(form.EditUser, "2345");
    Type(form.EditPSW, "any");
    {
        TestDb::PausedServer paused(TestDb::ServerPid(*root));
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        const qint64 pressed = clock.elapsed();
        qInfo("OK returned after %lld ms, %s", pressed,
              form.LERR2->isVisible() ? "the attempt counted" : "no attempt counted");
        QVERIFY2(pressed < 200, qPrintable(QString::number(pressed)));
        auto* waiting = form.findChild<QProgressBar*>("Waiting");
        QVERIFY(waiting);
        QTRY_VERIFY(waiting->isVisible()); // once the wait is long enough to be seen
        QVERIFY(!form.BtnOk->isEnabled());
        QVERIFY(form.BtnEsc->isEnabled());
        // Enter pressed again does not give the wait up.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &form, Qt::Key_Return);
        QVERIFY(form.Checking());
        qint64 said = -1;
        if (givenUp) {
            QTest::qWait(300);
            QTest::keyClick(form.BtnEsc, Qt::Key_Escape);
            said = clock.elapsed();
            QVERIFY(!waiting->isVisible());
        } else {
            auto* noAnswer = form.findChild<QLabel*>("LNoAnswer");
            QVERIFY(noAnswer);
            QTRY_VERIFY_WITH_TIMEOUT(noAnswer->isVisible(), 15000);
            said = clock.elapsed();
            QCOMPARE(noAnswer->text(), QString("Сервер БД не отвечает"));
        }
        qInfo("%s: the dialog answered after %lld ms; the event loop stalled %lld ms at most",
              givenUp ? "given up" : "waited out", said, watch.Worst());
        QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
        // Not a wrong password: no attempt counted, the dialog open for another try.
        QVERIFY(form.isVisible());
        QVERIFY(!appData->LoginCancelled);
        QVERIFY(form.LERR1->isHidden());
        QVERIFY(form.LERR2->isHidden());
        QCOMPARE(form.Indicator->value(), 1);
        QVERIFY(form.BtnOk->isEnabled());
    }
    // The server answers again: the same name and password identify.
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(appData->UserFullName, QString("Иванов Иван Иванович"));
    QCOMPARE(appData->UserTelIn, QString("2345"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kNoStoreChild)) {
        TestFormLogVelmNoStore child;
        return QTest::qExec(&child, argc, argv);
    }
    TestFormLogVelm test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFormLogVelm.moc"
