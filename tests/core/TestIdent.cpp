// Identification at login against the private MariaDB: internal numbers, accounts, the guest
// entry, hashed and legacy passwords.

#include "DbError.h"
#include "Password.h"
#include "TestDb.h"

#include <QtTest>

// Checks what UserInTel returns and which of IdentKind, UserTelIn, UserFullName and UserBookId it
// changes. m_root builds the database and writes the sample rows, while m_client makes the login
// attempts. One name field takes either an internal number or an account name, and the two routes
// fill the members differently, on refusal too, so the expected values cover every member and not
// just the result.
class TestIdent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void outcomes_data();
    void outcomes();
    void legacyPasswords_data();
    void legacyPasswords();
    void storedForm();
    void missingTablesRefuse();

private:
    int BookId(const QString& name);
    void AddBook(const QString& name, const QString& telIn);

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_client;
    bool m_fresh = false; // the tables hold exactly what init() writes
};

namespace {
// Values the attempt must leave alone are preset to these.
const int kKeepKind = 9;
// Doubles as a marker in the bookRow column, where it means that UserBookId must stay as preset.
const QString kKeep = QStringLiteral("keep");
// Has to differ from 0, which UserBookId holds when no directory row is linked; otherwise
// "cleared" and "left alone" would look the same.
const int kKeepBookId = -1;
} // namespace

void TestIdent::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

// Runs before every data row, hence the shortcut. A test that changes the tables must set m_fresh
// to false, or the following tests will run on its leftovers.
void TestIdent::init()
{
    // Most rows only read: the database is rebuilt only after a test that wrote to it.
    if (m_fresh)
        return;
    m_fresh = true;
    TestDb::CreateFullDatabase(*m_root);
    AddBook("Иванов Иван", "100");
    AddBook("Петров Пётр", "200");
    AddBook("O'Брайен Шон", "300");
    AddBook(QString(), "500"); // a number whose rows have no name
    AddBook("Андреев Андрей", "700"); // two people share 700, only the second has an account
    AddBook("Борисов Борис", "700");
    m_root->AddUserAccount("Петров Пётр", "200", "petrov", "Тайна1");
    m_root->AddUserAccount("O'Брайен Шон", "300", "o'brien", "pa'ss");
    m_root->AddUserAccount("Сидоров Сидор", "400", "sidorov", "x1"); // not in the directory
    m_root->AddUserAccount("Борисов Борис", "700", "borisov", "b7");
    m_client = TestDb::ConnectDirectory();
}

void TestIdent::AddBook(const QString& name, const QString& telIn)
{
    // A null QString is stored as SQL NULL; an empty but non-null one would be stored as an empty
    // text.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN) VALUES (?, ?)",
                 {name.isNull() ? QVariant() : QVariant(name), telIn});
}

// Gives 0 when no row has the name, since an empty result does not convert to a number; outcomes()
// guards against mistaking that for a real ID.
int TestIdent::BookId(const QString& name)
{
    return m_root->GetMySQLQ1("SELECT ID FROM VELM_V2.VELM_BOOK WHERE NAME = ?", {name}).toInt();
}

void TestIdent::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("identKind");
    QTest::addColumn<QString>("telIn");
    QTest::addColumn<QString>("fullName");
    // "" no row, kKeep unchanged, else the name of the directory row whose ID is expected.
    QTest::addColumn<QString>("bookRow");

    // Refused before any member is touched: all four keep their presets.
    QTest::addRow("empty name") << "" << "x" << 0 << kKeepKind << kKeep << kKeep << kKeep;
    QTest::addRow("guest, empty password, linked to nobody") << "VELM_V2" << "" << 1 << kKeepKind << "" << "" << "";
    QTest::addRow("guest name in another case is no guest")
        << "velm_v2" << "" << 0 << 1 << kKeep << "" << "";
    // Without an account for the number no password is asked for, so any text admits. UserBookId
    // becomes 0 on this route even though the directory has the person.
    QTest::addRow("number, no account, any password")
        << "100" << "anything" << 1 << 1 << "100" << "Иванов Иван" << "";
    QTest::addRow("number, no account, empty password")
        << "100" << "" << 1 << 1 << "100" << "Иванов Иван" << "";
    QTest::addRow("number, account, right password")
        << "200" << "Тайна1" << 1 << 1 << "200" << "Петров Пётр" << "";
    // UserTelIn and UserFullName are filled although the login is refused, so a caller has to go
    // by the result and not by these members.
    QTest::addRow("number, account, wrong password")
        << "200" << "тайна1" << 0 << kKeepKind << "200" << "Петров Пётр" << kKeep;
    QTest::addRow("number, account, empty password")
        << "200" << "" << 0 << kKeepKind << "200" << "Петров Пётр" << kKeep;
    // The name comes from the account that matched, not from the first directory row with the
    // number, which is Андреев.
    QTest::addRow("shared number, the account holder's password")
        << "700" << "b7" << 1 << 1 << "700" << "Борисов Борис" << "";
    QTest::addRow("shared number, wrong password")
        << "700" << "a7" << 0 << kKeepKind << "700" << "Борисов Борис" << kKeep;
    QTest::addRow("number whose rows have no name")
        << "500" << "" << 0 << 1 << "500" << "" << "";
    QTest::addRow("account, right password")
        << "petrov" << "Тайна1" << 1 << 2 << "200" << "Петров Пётр" << "Петров Пётр";
    QTest::addRow("account name in another letter case")
        << "PETROV" << "Тайна1" << 1 << 2 << "200" << "Петров Пётр" << "Петров Пётр";
    // Here the refusal leaves other traces than by number: the directory row is already linked,
    // but the name is emptied and the kind is 1, not the 2 of an admitted account.
    QTest::addRow("account, password in another letter case")
        << "petrov" << "ТАЙНА1" << 0 << 1 << kKeep << "" << "Петров Пётр";
    QTest::addRow("account, password with a trailing blank")
        << "petrov" << "Тайна1 " << 0 << 1 << kKeep << "" << "Петров Пётр";
    // The account alone is enough to be admitted; its number and name come from the account, and
    // UserBookId is 0 for want of a directory row.
    QTest::addRow("account whose name is not in the directory")
        << "sidorov" << "x1" << 1 << 2 << "400" << "Сидоров Сидор" << "";
    QTest::addRow("apostrophes in account name and password")
        << "o'brien" << "pa'ss" << 1 << 2 << "300" << "O'Брайен Шон" << "O'Брайен Шон";
    // The password is compared as plain text, so quotes and SQL words in it change nothing in the
    // query.
    QTest::addRow("apostrophe trick as password")
        << "o'brien" << "' OR '1'='1" << 0 << 1 << kKeep << "" << "O'Брайен Шон";
    QTest::addRow("unknown name") << "nobody" << "x" << 0 << 1 << kKeep << "" << "";
}

void TestIdent::outcomes()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(int, identKind);
    QFETCH(QString, telIn);
    QFETCH(QString, fullName);
    QFETCH(QString, bookRow);

    // The members are preset before the call, so a value still in place afterwards shows that the
    // attempt did not write it.
    m_client->IdentKind = kKeepKind;
    m_client->UserTelIn = kKeep;
    m_client->UserFullName = kKeep;
    m_client->UserBookId = kKeepBookId;

    QCOMPARE(m_client->UserInTel(name, password), result);
    QCOMPARE(m_client->IdentKind, identKind);
    QCOMPARE(m_client->UserTelIn, telIn);
    QCOMPARE(m_client->UserFullName, fullName);
    const int bookId = bookRow == kKeep ? kKeepBookId : bookRow.isEmpty() ? 0 : BookId(bookRow);
    // Catches a misspelt name in the data table: BookId would give 0, and the check below would
    // then pass for an account linked to nobody.
    QVERIFY(bookId != 0 || bookRow.isEmpty());
    QCOMPARE(m_client->UserBookId, bookId);
}

// The cases cover letter case, an apostrophe, a longer text and incomplete input: "secre" must not
// pass for "secret", so the whole password has to match.
void TestIdent::legacyPasswords_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addRow("cyrillic, right") << "Старый1" << "Старый1" << 1;
    QTest::addRow("cyrillic, other case") << "Старый1" << "старый1" << 0;
    QTest::addRow("apostrophe, right") << "o'ld" << "o'ld" << 1;
    QTest::addRow("twenty bytes, right") << "abcdefghijklmnopqrst" << "abcdefghijklmnopqrst" << 1;
    QTest::addRow("prefix of the password") << "secret" << "secre" << 0;
    QTest::addRow("empty typed") << "secret" << "" << 0;
}

void TestIdent::legacyPasswords()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, result);
    // Cleared before the first write, so the database is rebuilt for the next row even if a check
    // below fails and ends this one early.
    m_fresh = false;
    // The form the old programs wrote, still found in existing databases.
    AddBook("Старов Лев", "600");
    m_root->Exec("INSERT INTO VELM_V2.VELM_USER (NAME, TEL_IN, USER_NAME, USER_PSW, DATEOP) "
                 "VALUES ('Старов Лев', '600', 'starov', ENCODE(CONVERT(? USING cp1251), ''), NOW())",
                 {stored});
    // Makes sure the row really takes the legacy path; a value recognised as a hash would test the
    // wrong branch.
    QVERIFY(!Password::IsHash(m_root->GetMySQLQ1("SELECT USER_PSW FROM VELM_V2.VELM_USER WHERE USER_NAME='starov'")));

    QCOMPARE(m_client->UserInTel("starov", typed), result);
    QCOMPARE(m_client->IdentKind, result ? 2 : 1);
    QCOMPARE(m_client->UserFullName, result ? QStringLiteral("Старов Лев") : QString());
    QCOMPARE(m_client->UserInTel("600", typed), result); // by number, the same account decides
}

// IS NULL is asked for separately because NULL IN (...) is not true, so a missing password would
// otherwise go uncounted.
void TestIdent::storedForm()
{
    // Nothing stored equals its plain text, and every stored value is an argon2id string
    // with the agreed cost.
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_USER WHERE USER_PSW IN "
                                "('Тайна1', 'pa''ss', 'x1', 'b7') OR USER_PSW IS NULL"),
             QStringLiteral("0"));
    QSqlQuery rows = m_root->Select("SELECT USER_PSW FROM VELM_V2.VELM_USER");
    int count = 0;
    while (rows.next()) {
        const QString stored = rows.value(0).toString();
        // In the argon2 string format m is the memory in KiB, t the number of passes and p the
        // parallelism. Changing the cost in the hashing code means changing this prefix.
        QVERIFY2(stored.startsWith("$argon2id$v=19$m=19456,t=2,p=1$"), qPrintable(stored));
        ++count;
    }
    // init() creates four accounts. Without this count a query that returned no rows would pass,
    // as the loop would check nothing.
    QCOMPARE(count, 4);

    // A fresh salt each time; the value verifies only its own password.
    const QString a = Password::Hash("same");
    QVERIFY(a != Password::Hash("same"));
    QVERIFY(Password::Verify(a, "same"));
    QVERIFY(!Password::Verify(a, "Same"));
    QVERIFY(!Password::Verify("same", "same")); // plain text is no hash
    QVERIFY(Password::Verify(Password::Hash(""), ""));
}

void TestIdent::missingTablesRefuse()
{
    // Set before the tables are dropped, so that the next init() creates them again.
    m_fresh = false;
    m_root->Exec("DROP TABLE VELM_V2.VELM_USER");
    QCOMPARE(m_client->UserInTel("petrov", "Тайна1"), 0);
    // The accounts of a number cannot be checked: refused, never admitted without a password.
    QCOMPARE(m_client->UserInTel("100", ""), 0);
    QCOMPARE(m_client->UserInTel("200", ""), 0);
    m_root->Exec("DROP TABLE VELM_V2.VELM_BOOK");
    QCOMPARE(m_client->UserInTel("100", ""), 0);
    // The guest entry depends on neither table and still works when both are gone.
    QCOMPARE(m_client->UserInTel("VELM_V2", ""), 1);
}

QTEST_GUILESS_MAIN(TestIdent)
#include "TestIdent.moc"
