// The remembered passwords in the platform's protected storage: the real keyring of the test
// session (./test.sh starts an unlocked gnome-keyring), and a session without any store.

#include "BusLessChild.h"
#include "SecretStore.h"

#include <QtTest>

namespace {
const QString kService = QStringLiteral("Velm test secret store");
// Set for the child run that has no protected store to talk to.
const char* const kNoStoreChild = "VELM_TEST_NO_STORE_CHILD";
} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void usersKeptApart();
    void noProtectedStore();

private:
    const SecretStore m_store{kService};
};

void TestSecretStore::initTestCase()
{
#ifndef Q_OS_WIN // Windows' Credential Manager is always there
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no D-Bus session with a keyring (run ./test.sh)");
#endif
    // Fail early and plainly when the session's keyring does not work at all.
    QCOMPARE(m_store.Write("probe", "probe"), SecretStore::Status::Ok);
    QCOMPARE(m_store.Remove("probe"), SecretStore::Status::Ok);
}

void TestSecretStore::cleanup()
{
    for (const char* user : {"4321", "Петров", "ivanov", "IVANOV"})
        m_store.Remove(QString::fromUtf8(user));
}

void TestSecretStore::roundTrip_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("replacement");
    QTest::addRow("internal number") << "4321" << "secret" << "other";
    QTest::addRow("Cyrillic name and password") << "Петров" << "пароль с пробелом" << "Ёлка№1";
    QTest::addRow("quotes and backslash") << "ivanov" << "a'b\"c\\d;e" << "%s%n";
    QTest::addRow("empty password") << "4321" << "" << "x";
}

void TestSecretStore::roundTrip()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, replacement);

    SecretStore::ReadResult read = m_store.Read(user);
    QCOMPARE(read.status, SecretStore::Status::NotFound);
    QVERIFY(read.password.isEmpty());

    QCOMPARE(m_store.Write(user, password), SecretStore::Status::Ok);
    read = m_store.Read(user);
    QCOMPARE(read.status, SecretStore::Status::Ok);
    QCOMPARE(read.password, password);

    // A later write replaces the password; the service name keeps it apart from other programs.
    QCOMPARE(m_store.Write(user, replacement), SecretStore::Status::Ok);
    QCOMPARE(m_store.Read(user).password, replacement);
    QCOMPARE(SecretStore("Velm test other service").Read(user).status,
             SecretStore::Status::NotFound);

    QCOMPARE(m_store.Remove(user), SecretStore::Status::Ok);
    QCOMPARE(m_store.Read(user).status, SecretStore::Status::NotFound);
    QCOMPARE(m_store.Remove(user), SecretStore::Status::Ok);
}

void TestSecretStore::usersKeptApart()
{
    QCOMPARE(m_store.Write("ivanov", "first"), SecretStore::Status::Ok);
    QCOMPARE(m_store.Write("4321", "second"), SecretStore::Status::Ok);
    QCOMPARE(m_store.Read("ivanov").password, QString("first"));
    QCOMPARE(m_store.Read("4321").password, QString("second"));
    // The key is the user name as typed.
    QCOMPARE(m_store.Read("IVANOV").status, SecretStore::Status::NotFound);
}

// Runs this program again in a session whose bus leads nowhere: every call reports that no
// protected store answered, at once and without touching the real keyring.
void TestSecretStore::noProtectedStore()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows session always has its Credential Manager");
#endif
    QByteArray output;
    QVERIFY2(RunBusLessChild({{kNoStoreChild, "1"}}, &output), output.constData());
    QVERIFY(m_store.Read("4321").status == SecretStore::Status::NotFound);
}

class TestSecretStoreNoStore : public QObject
{
    Q_OBJECT
private slots:
    void everyCallUnavailable()
    {
        const SecretStore store(kService);
        const SecretStore::ReadResult read = store.Read("4321");
        QCOMPARE(read.status, SecretStore::Status::Unavailable);
        QVERIFY(read.password.isEmpty());
        QCOMPARE(store.Write("4321", "secret"), SecretStore::Status::Unavailable);
        QCOMPARE(store.Read("4321").status, SecretStore::Status::Unavailable);
        QCOMPARE(store.Remove("4321"), SecretStore::Status::Unavailable);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kNoStoreChild)) {
        TestSecretStoreNoStore child;
        return QTest::qExec(&child, argc, argv);
    }
    TestSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSecretStore.moc"
