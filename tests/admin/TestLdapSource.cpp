// The directory server source against a real slapd of the test's own (scripts/ldap-start.sh):
// the mapping and its presets, paging across pages, StartTLS and ldaps:// with the server's
// certificate verified, and every way a read fails before the buffer is touched: a wrong
// password, an unreachable or silent server, one that stops answering mid-search, a
// certificate that does not verify, settings that cannot work.

#include "LdapMapping.h"
#include "LdapSource.h"
#include "TestDb.h"
#include "TestLdap.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QUrl>
#include <QtTest>

using namespace TestDirectory;
using Ldap::TFailure;

// Lets a TFailure be a column of a test table and be read back by QFETCH. The macro has to stand
// outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Ldap::TFailure)

namespace {
// Expected totals are computed from this number: 304 entries in the people's unit, 303 of them
// stored, and the page counts in paging_data().
constexpr int kPeople = 300;
constexpr int kAdUsers = 40;
const QString kPeopleBase = QStringLiteral("ou=people,dc=example,dc=org");
const QString kAdBase = QStringLiteral("ou=ad,dc=example,dc=org");

// A position longer than VELM_BOOK.TITLE (500).
const QString kLongTitle = QString(300, u'Д') + QString(300, u'Ж');

// The entries each rule is about, beside the generated people.
QList<Entry> Special()
{
    // Adding or removing an entry here shifts counts elsewhere: kPeopleStored, the 304 entries of
    // paging(), the one passed over and the one cut in valuesAsStored().
    return {
        // Commas and quotes in the name, the DN and the values; Cyrillic throughout.
        Entry{QStringLiteral("cn=Сидоров\\, Пётр \\\"Петя\\\",ou=people,dc=example,dc=org"),
              {{"objectClass", "inetOrgPerson"},
               {"cn", "Сидоров, Пётр \"Петя\""},
               {"sn", "Сидоров"},
               {"title", "Начальник отдела \"Снабжение\", склад №2"},
               {"departmentNumber", "Отдел «Снабжение»; склад"},
               {"telephoneNumber", "+7 (495) 111-22-33, доб. 7001"}}},
        // No name to take, no internal number: passed over and said.
        Entry{QStringLiteral("uid=noname,ou=people,dc=example,dc=org"),
              {{"objectClass", "inetOrgPerson"},
               {"uid", "noname"},
               {"cn", "\t"},
               {"sn", "Безымянный"},
               {"title", "Стажер"},
               {"telephoneNumber", "+7 495 111-22-44"}}},
        // No name either, but an internal number: a person.
        Entry{QStringLiteral("uid=numberonly,ou=people,dc=example,dc=org"),
              {{"objectClass", "inetOrgPerson"},
               {"uid", "numberonly"},
               {"cn", " "},
               {"sn", "Дежурный"},
               {"telephoneNumber", "доб. 7002"}}},
        // A position too long for its column: cut and said.
        Entry{QStringLiteral("uid=long,ou=people,dc=example,dc=org"),
              {{"objectClass", "inetOrgPerson"},
               {"uid", "long"},
               {"cn", "Длинный Должность Иванович"},
               {"sn", "Длинный"},
               {"displayName", "Длинный Д. И."},
               {"title", kLongTitle},
               {"telephoneNumber", "7003"}}},
    };
}
// The people of ou=people a read stores: the generated ones, Сидоров, the number-only one and
// the long one.
constexpr int kPeopleStored = kPeople + 3;
} // namespace

// Calls Ldap::Read and the mapping functions directly, with no program and no database between. A
// read either returns a TResult with people, counts and remarks, or throws a TLdapError whose
// Kind() tells whose fault it was and whose Status() gives the exit status. One slapd serves all
// tests, so a test that holds it has to let it go before the next one starts.
class TestLdapSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void mapping_data();
    void mapping();
    void badMapping_data();
    void badMapping();
    void extension_data();
    void extension();

    void read_data();
    void read();
    void valuesAsStored();
    void paging_data();
    void paging();
    void failures_data();
    void failures();
    void silentServer_data();
    void silentServer();
    void stopsAnsweringMidSearch();
    void cancelled();

private:
    Ldap::TSettings Settings(const QString& base) const;
    static const Ldap::TPerson* Find(const Ldap::TResult& result, const QString& name);

    TTestLdap m_ldap;
};

void TestLdapSource::initTestCase()
{
    // Both kinds of entries sit in one directory, which lets a read without a base meet
    // inetOrgPerson people and AD users together.
    const QList<Entry> entries = Base() + People(kPeople) + Special() + AdUsers(kAdUsers);
    QVERIFY2(m_ldap.Start(Ldif(entries), 100), qPrintable(m_ldap.Error()));
}

void TestLdapSource::cleanupTestCase()
{
    m_ldap.Stop();
}

// The common start of most reads: no account, so an anonymous one, and no mapping text, so the
// defaults. The ten seconds only bound a hang; tests about time-outs set their own value.
Ldap::TSettings TestLdapSource::Settings(const QString& base) const
{
    Ldap::TSettings s;
    s.Url = m_ldap.Url(base);
    s.CaFile = m_ldap.CaFile();
    s.TimeoutSeconds = 10;
    return s;
}

// Cells[1] is the name. The pointer leads into the result passed in, so that result has to outlive
// it, and nullptr means nobody has the name; callers check this before they read a cell.
const Ldap::TPerson* TestLdapSource::Find(const Ldap::TResult& result, const QString& name)
{
    for (const Ldap::TPerson& p : result.People)
        if (p.Cells[1] == name)
            return &p;
    return nullptr;
}

void TestLdapSource::mapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("activeDirectory");
    QTest::addColumn<QString>("rules"); // attributes joined by "/", "ext:" for an extension
    QTest::addColumn<bool>("loadDisabled");

    // With an empty text the kind alone picks the rules. Their order is the order of preference:
    // ipPhone is tried first, and the extension inside telephoneNumber serves when it gives
    // nothing.
    QTest::addRow("AD's internal number: ipPhone, then the telephone's extension")
        << "" << "tel_in" << true << "ipPhone/ext:telephoneNumber" << false;
    QTest::addRow("inetOrgPerson's: the telephone's extension")
        << "" << "tel_in" << false << "ext:telephoneNumber" << false;
    QTest::addRow("AD's name: displayName, then cn") << "AD" << "name" << true << "displayName/cn" << false;
    QTest::addRow("AD's address") << "ad" << "address" << true
                                  << "physicalDeliveryOfficeName/streetAddress" << false;
    QTest::addRow("AD's departments") << "AD" << "dept3" << true << "company" << false;
    QTest::addRow("inetOrgPerson's department") << "inetOrgPerson" << "dept1" << false
                                                << "departmentNumber" << false;
    // An override replaces the whole list of rules for its field in both presets. Spaces around
    // the commas, the equals sign and the slash are allowed.
    QTest::addRow("an override for both kinds, in any letter case")
        << "auto, TEL_IN = pager / ext:homePhone" << "tel_in" << false << "pager/ext:homePhone" << false;
    QTest::addRow("an override leaves the others")
        << "AD,tel_in=pager" << "name" << true << "displayName/cn" << false;
    QTest::addRow("nothing after = leaves the field empty") << "AD,dept3=" << "dept3" << true << "" << false;
    // The part after the semicolon belongs to the attribute's name and must survive parsing; only
    // the slash separates one rule from the next.
    QTest::addRow("attribute options") << "name=cn;lang-ru/cn" << "name" << true << "cn;lang-ru/cn" << false;
    // The field and its rules are of no interest in this row and the next; they are there for the
    // last column.
    QTest::addRow("disabled=load") << "AD,disabled=load" << "title" << true << "title" << true;
    QTest::addRow("disabled=skip") << "disabled=skip" << "title" << true << "title" << false;
}

void TestLdapSource::mapping()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(bool, activeDirectory);
    QFETCH(QString, rules);
    QFETCH(bool, loadDisabled);
    const Ldap::TMapping m = Ldap::TMapping::Parse(text);
    const int index = Ldap::TMapping::FieldIndex(field);
    // A negative index means an unknown field name; checked first, so that Rules() is not called
    // with it.
    QVERIFY(index >= 0);
    QStringList got;
    // The rules are turned back into the text form of the table, so one comparison covers their
    // number, their order and the extension flag.
    for (const Ldap::TAttributeRule& r : m.Rules(activeDirectory ? Ldap::TKind::ActiveDirectory
                                                                 : Ldap::TKind::InetOrgPerson,
                                                 index))
        got << (r.Extension ? "ext:" : "") + QString::fromLatin1(r.Attribute);
    QCOMPARE(got.join('/'), rules);
    QCOMPARE(m.LoadDisabled(), loadDisabled);
    // Every attribute a rule reads is asked for.
    const QList<QByteArray> asked = m.Attributes();
    // A rule whose attribute is missing from the search request would find nothing and raise no
    // error. Attribute names in LDAP ignore letter case, hence the comparison.
    for (const QString& r : got) {
        const QByteArray a = r.mid(r.startsWith("ext:") ? 4 : 0).toLatin1();
        QVERIFY2(std::any_of(asked.cbegin(), asked.cend(),
                             [&](const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                 a.constData());
    }
}

void TestLdapSource::badMapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::addRow("unknown preset") << "Novell" << "Novell";
    // A preset after an override is refused, and the message has to say that it comes first.
    QTest::addRow("preset not first") << "tel_in=pager,AD" << "первым";
    QTest::addRow("unknown field") << "AD,phone=ipPhone" << "phone";
    QTest::addRow("not an attribute") << "name=display name" << "display name";
    QTest::addRow("quote in an attribute") << "name=\"cn\"" << "\"cn\"";
    QTest::addRow("disabled with another word") << "disabled=yes" << "disabled=load";
}

void TestLdapSource::badMapping()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    try {
        // Parse() has to throw; if it returns, QFAIL ends the test. The message must name both the
        // wrong part and the LDAPMAP setting, so that the reader of a nightly log knows what to
        // correct.
        Ldap::TMapping::Parse(text);
        QFAIL("accepted");
    } catch (const Ldap::TLdapError& e) {
        QCOMPARE(e.Kind(), TFailure::Settings);
        QCOMPARE(e.Status(), 1);
        QVERIFY2(e.Text().contains(said) && e.Text().contains("LDAPMAP"), qPrintable(e.Text()));
    }
}

void TestLdapSource::extension_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("without");
    QTest::addRow("доб.") << "+7 495 123-45-67 доб. 1234" << "1234" << "+7 495 123-45-67";
    // The comma before the marker goes away together with it, so the remaining number does not end
    // in one.
    QTest::addRow("comma, доб") << "+7 (495) 111-22-33, доб 77" << "77" << "+7 (495) 111-22-33";
    QTest::addRow("добавочный") << "+7 495 1234567 добавочный 5" << "5" << "+7 495 1234567";
    QTest::addRow("вн.") << "8 (812) 300-00-00 вн. 12" << "12" << "8 (812) 300-00-00";
    QTest::addRow("ext.") << "+1 555 0100 ext. 4321" << "4321" << "+1 555 0100";
    QTest::addRow("x right after") << "+1 555 0100x55" << "55" << "+1 555 0100";
    QTest::addRow("upper case") << "+7 495 000-00-00 ДОБ.321" << "321" << "+7 495 000-00-00";
    // When nothing stands before the marker the remaining number is empty, and only the internal
    // number is left.
    QTest::addRow("only the extension") << "доб. 7002" << "7002" << "";
    QTest::addRow("no extension") << "+7 495 123-45-67" << "" << "+7 495 123-45-67";
    // Without a marker nothing is taken for an extension, however short the number; it stays whole
    // as the telephone.
    QTest::addRow("a short number is no extension") << "1234" << "" << "1234";
    // A marker counts only as a word of its own: here вн is followed by more letters, and in the
    // next row x has letters before it. In "0100x55" above the x stands between digits and is
    // accepted.
    QTest::addRow("letters of a word are no marker") << "Внуково 123" << "" << "Внуково 123";
    QTest::addRow("box is no marker") << "box 12" << "" << "box 12";
}

void TestLdapSource::extension()
{
    QFETCH(QString, number);
    QFETCH(QString, extension);
    QFETCH(QString, without);
    // The two functions split one string between them and are checked on the same input, so a
    // change to the markers has to reach both.
    QCOMPARE(Ldap::Extension(number), extension);
    QCOMPARE(Ldap::WithoutExtension(number), without);
}

void TestLdapSource::read_data()
{
    QTest::addColumn<QString>("url");    // BASE, LDAPS and PORT stand for the server's
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("people");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<int>("passedOver");

    const int adEnabled = EnabledAdUsers(kAdUsers);
    QTest::addRow("inetOrgPerson through StartTLS, anonymously")
        << "ldap://PORT/" + kPeopleBase << "" << "" << kPeopleStored << 0 << 1;
    QTest::addRow("through ldaps://") << "LDAPS/" + kPeopleBase << "" << "" << kPeopleStored << 0 << 1;
    QTest::addRow("as the reader account")
        << "ldap://PORT/" + kPeopleBase << "" << "cn=reader,dc=example,dc=org" << kPeopleStored << 0 << 1;
    // The disabled are counted, but the computer appears in neither count: it is not a person, so
    // it is not one passed over either.
    QTest::addRow("AD: disabled accounts and the computer left out")
        << "ldap://PORT/" + kAdBase << "" << "" << adEnabled << kAdUsers - adEnabled << 0;
    QTest::addRow("AD preset, disabled=load")
        << "ldap://PORT/" + kAdBase << "AD,disabled=load" << "" << kAdUsers << 0 << 0;
    // Without a base the search starts at the top of the tree and covers both units, so the
    // expected numbers are the sums of the separate reads.
    QTest::addRow("no base: the server's naming context, both kinds")
        << "ldap://PORT" << "" << "" << kPeopleStored + adEnabled << kAdUsers - adEnabled << 1;
    // The brackets and the equals sign stay unencoded, and the Cyrillic value becomes percent
    // codes. 300 / 7 + 1 gives 43 people. The entry without a name has another position, so the
    // filter drops it and nobody is passed over.
    QTest::addRow("the URL's filter, percent-encoded Cyrillic")
        << "ldap://PORT/" + kPeopleBase + "??sub?" +
               QString::fromLatin1(QUrl::toPercentEncoding("(title=Бухгалтер)", "()="))
        << "" << "" << kPeople / 7 + 1 << 0 << 0;
    // Directly below the suffix there are no people, only deeper in the units. Finding nobody is a
    // valid empty result for Read(), not an error.
    QTest::addRow("scope one below the suffix finds nobody")
        << "ldap://PORT/dc=example,dc=org??one" << "" << "" << 0 << 0 << 0;
    QTest::addRow("an empty unit") << "ldap://PORT/ou=nobody,dc=example,dc=org" << "" << "" << 0 << 0 << 0;
}

void TestLdapSource::read()
{
    QFETCH(QString, url);
    QFETCH(QString, map);
    QFETCH(QString, user);
    QFETCH(int, people);
    QFETCH(int, disabled);
    QFETCH(int, passedOver);
    Ldap::TSettings s = Settings({});
    // LdapsUrl() ends in a slash and the table's addresses bring their own, so the last character
    // is dropped to avoid a double one.
    s.Url = QString(url)
                .replace("LDAPS", m_ldap.LdapsUrl().chopped(1))
                .replace("PORT", QStringLiteral("127.0.0.1:%1").arg(m_ldap.Port()));
    s.Map = map;
    s.User = user;
    // An account without a password is refused as a wrong setting, and rows without an account
    // have to stay anonymous, so the password goes only with a name.
    if (!user.isEmpty())
        s.Password = QString::fromUtf8(kReaderPassword);
    const Ldap::TResult r = Ldap::Read(s);
    QCOMPARE(int(r.People.size()), people);
    QCOMPARE(r.Disabled, disabled);
    QCOMPARE(r.PassedOver.size(), passedOver);
    QSet<QString> names;
    // The internal number is part of the key because a person may have no name: the number-only
    // entry becomes "|7002".
    for (const Ldap::TPerson& p : r.People)
        names << p.Cells[1] + "|" + p.Cells[11];
    QCOMPARE(names.size(), people); // nobody twice, whatever the pages
}

void TestLdapSource::valuesAsStored()
{
    Ldap::TSettings s = Settings(kPeopleBase);
    const Ldap::TResult r = Ldap::Read(s);

    // Commas and quotes reach the fields whole; the city number without its extension.
    const Ldap::TPerson* special = Find(r, "Сидоров, Пётр \"Петя\"");
    QVERIFY(special);
    QCOMPARE(special->Cells[0], "Начальник отдела \"Снабжение\", склад №2");
    QCOMPARE(special->Cells[2], "Отдел «Снабжение»; склад");
    // The source text is "+7 (495) 111-22-33, доб. 7001"; the marker, the comma before it and the
    // number after it are gone from this cell.
    QCOMPARE(special->Cells[7], "+7 (495) 111-22-33");
    QCOMPARE(special->Cells[11], "7001");

    // A generated person, field by field in the workbook's order.
    const Entry p7 = People(7).last();
    const Ldap::TPerson* seventh = Find(r, p7.Value("cn"));
    QVERIFY(seventh);
    // All twelve cells in order, so the list must not be shorter than Ldap::kFields. The two empty
    // strings are fields for which this person gives no value, and the last cell, 10007, is the
    // extension split off the telephone number.
    const QStringList expected{p7.Value("title"), p7.Value("cn"), p7.Value("departmentNumber"),
                               p7.Value("physicalDeliveryOfficeName"), "", p7.Value("mobile"),
                               p7.Value("mail"), "+7 495 500-00-07", p7.Value("roomNumber"),
                               p7.Value("ou"), "", "10007"};
    for (int f = 0; f < Ldap::kFields; ++f)
        QCOMPARE(seventh->Cells[f], expected[f]);

    // The name made of blanks is no name: the number-only entry is a person without one.
    bool numberOnly = false;
    for (const Ldap::TPerson& p : r.People)
        numberOnly = numberOnly || (p.Cells[1].isEmpty() && p.Cells[11] == "7002");
    QVERIFY(numberOnly);
    QCOMPARE(r.PassedOver.size(), 1);
    QVERIFY2(r.PassedOver[0].Text.contains("uid=noname,ou=people,dc=example,dc=org") &&
                 r.PassedOver[0].Text.contains("нет ни ФИО, ни номера АТС"),
             qPrintable(r.PassedOver[0].Text));

    // The long position is cut to its column, and said.
    const Ldap::TPerson* longOne = Find(r, "Длинный Д. И.");
    QVERIFY(longOne);
    // That is 300 letters Д and the first 200 of the 300 letters Ж.
    QCOMPARE(longOne->Cells[0], kLongTitle.left(500));
    QCOMPARE(r.Cut.size(), 1);
    QVERIFY2(r.Cut[0].Text.contains("TITLE: длина 600, в столбце помещается 500") &&
                 r.Cut[0].Text.contains("Длинный Д. И."),
             qPrintable(r.Cut[0].Text));

    // AD: the internal number from ipPhone, names from displayName, the departments.
    s.Url = m_ldap.Url(kAdBase);
    const Ldap::TResult ad = Ldap::Read(s);
    const Entry u1 = AdUsers(1).first();
    const Ldap::TPerson* first = Find(ad, u1.Value("displayName"));
    QVERIFY(first);
    // Taken from ipPhone. The telephone of the same user is checked below and is stored unchanged,
    // as it holds no extension.
    QCOMPARE(first->Cells[11], "2001");
    QCOMPARE(first->Cells[2], u1.Value("department"));
    QCOMPARE(first->Cells[3], "ул. Садовая, 1");
    QCOMPARE(first->Cells[7], "+7 (495) 600-1001");
    QCOMPARE(first->Cells[9], u1.Value("division"));
    QCOMPARE(first->Cells[10], "АО «Пример»");
    QVERIFY(!Find(ad, "WS001"));
}

void TestLdapSource::paging_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("pages");
    // Paging counts what the server sends, so the entry that is later passed over is included: 300
    // + 4 = 304.
    const int entries = kPeople + 4;
    // Division rounded up: (304 + 39) / 40 = 8, that is seven full pages and one of 24.
    QTest::addRow("pages of 40") << 40 << (entries + 39) / 40;
    // A page of exactly the limit is still granted: (304 + 99) / 100 = 4 pages, the last one with
    // 4 entries.
    QTest::addRow("exactly the server's limit") << 100 << (entries + 99) / 100;
    // 1000 is refused by a server whose limit is 100, then 250, then 62 is taken.
    QTest::addRow("more than the server takes: smaller pages") << 1000 << (entries + 61) / 62;
}

void TestLdapSource::paging()
{
    QFETCH(int, pageSize);
    QFETCH(int, pages);
    Ldap::TSettings s = Settings(kPeopleBase);
    s.PageSize = pageSize;
    QList<int> progress;
    // The callback gets the running total once per page: with pages of 40 it is 40, 80 and so on
    // up to 280, then 304. Refused page sizes count neither as pages nor as progress; a start at
    // 1000 still ends with (304 + 61) / 62 = 5.
    const Ldap::TResult r = Ldap::Read(s, [&](int entries) { progress << entries; });
    QCOMPARE(r.Entries, kPeople + 4);
    QCOMPARE(int(r.People.size()), kPeopleStored);
    QCOMPARE(r.Pages, pages);
    QCOMPARE(progress.size(), pages);
    QCOMPARE(progress.last(), kPeople + 4);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
}

void TestLdapSource::failures_data()
{
    QTest::addColumn<QString>("url");     // PORT, LDAPS and DEAD stand for the server's
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("ca");      // CA, OTHER, or a path
    QTest::addColumn<QString>("map");
    QTest::addColumn<TFailure>("kind");
    QTest::addColumn<QStringList>("said");

    const QString people = "/" + kPeopleBase;
    const QString reader = "cn=reader,dc=example,dc=org";
    QTest::addRow("wrong password")
        << "ldap://PORT" + people << reader << "не тот" << "CA" << "" << TFailure::Server
        << QStringList{"отказал во входе учетной записи «cn=reader,dc=example,dc=org»",
                       "Invalid credentials (49)"};
    // A bind with a name and an empty password may be taken by a server as an anonymous one, so
    // this is reported as a fault of the settings and not left to the server's answer.
    QTest::addRow("account without a password")
        << "ldap://PORT" + people << reader << "" << "CA" << "" << TFailure::Settings
        << QStringList{"не задан пароль", "LDAPPASSWORD="};
    QTest::addRow("nobody listening")
        << "ldap://DEAD" + people << "" << "" << "CA" << "" << TFailure::Server
        << QStringList{"Нет связи с сервером LDAP", "Can't contact LDAP server"};
    QTest::addRow("nobody listening, ldaps")
        << "ldaps://DEAD" + people << "" << "" << "CA" << "" << TFailure::Server
        << QStringList{"Нет защищенного соединения", "Can't contact LDAP server"};
    QTest::addRow("certificate of an authority not given")
        << "ldap://PORT" + people << "" << "" << "OTHER" << "" << TFailure::Server
        << QStringList{"не прошел проверку", "Velm test CA", "other-ca.pem", "LDAPCA="};
    // An empty CA setting means the system's store, which does not hold the test authority; the
    // message has to point there instead of naming a file.
    QTest::addRow("certificate not in the system's store")
        << "ldap://PORT" + people << "" << "" << "" << "" << TFailure::Server
        << QStringList{"не прошел проверку", "Velm test CA", "системном хранилище"};
    QTest::addRow("ldaps, certificate of an authority not given")
        << "LDAPS" + people << reader << kReaderPassword << "OTHER" << "" << TFailure::Server
        << QStringList{"не прошел проверку", "Velm test CA"};
    // The server listens on 127.0.0.2 too; its certificate names 127.0.0.1 and localhost.
    QTest::addRow("certificate for another host")
        << "ldap://127.0.0.2:PORTNUMBER" + people << "" << "" << "CA" << "" << TFailure::Server
        << QStringList{"не прошел проверку", "выдан для", "а не для «127.0.0.2»", "имя сервера"};
    QTest::addRow("CA file missing")
        << "ldap://PORT" + people << "" << "" << "/nonexistent/ca.pem" << "" << TFailure::Settings
        << QStringList{"/nonexistent/ca.pem", "LDAPCA="};
    // A kind of its own: the server answered, but the search could not be made. The exit status is
    // 1, as for wrong settings.
    QTest::addRow("no such base")
        << "ldap://PORT/ou=nowhere,dc=example,dc=org" << "" << "" << "CA" << "" << TFailure::Search
        << QStringList{"нет базы поиска «ou=nowhere,dc=example,dc=org»", "No such object (32)"};
    // The closing bracket is left out on purpose; the message quotes the filter as it was given.
    QTest::addRow("not a filter")
        << "ldap://PORT" + people + "??sub?(cn=a" << "" << "" << "CA" << "" << TFailure::Settings
        << QStringList{"«(cn=a»", "не фильтр LDAP"};
    QTest::addRow("not an LDAP URL")
        << "http://PORT" + people << "" << "" << "CA" << "" << TFailure::Settings
        << QStringList{"не адрес LDAP"};
    QTest::addRow("no server in the URL")
        << "ldap:///" + kPeopleBase << "" << "" << "CA" << "" << TFailure::Settings
        << QStringList{"не указан сервер"};
    QTest::addRow("a mapping that cannot work")
        << "ldap://PORT" + people << "" << "" << "CA" << "AD,phone=ipPhone" << TFailure::Settings
        << QStringList{"LDAPMAP", "phone"};
}

void TestLdapSource::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, ca);
    QFETCH(QString, map);
    QFETCH(TFailure, kind);
    QFETCH(QStringList, said);

    QTcpServer dead; // a port that was free a moment ago and is closed again
    QVERIFY(dead.listen(QHostAddress::LocalHost));
    const int deadPort = dead.serverPort();
    dead.close();
    Ldap::TSettings s;
    s.Url = QString(url)
                .replace("LDAPS", m_ldap.LdapsUrl().chopped(1))
                .replace("PORTNUMBER", QString::number(m_ldap.Port()))
                .replace("DEAD", QStringLiteral("127.0.0.1:%1").arg(deadPort))
                .replace("PORT", QStringLiteral("127.0.0.1:%1").arg(m_ldap.Port()));
    s.User = user;
    s.Password = password;
    // Anything but the two words is used as the path itself, including the empty string for the
    // system's store.
    s.CaFile = ca == "CA" ? m_ldap.CaFile() : ca == "OTHER" ? m_ldap.OtherCaFile() : ca;
    s.Map = map;
    s.TimeoutSeconds = 10;
    QElapsedTimer t;
    t.start();
    try {
        Ldap::Read(s);
        QFAIL("read");
    } catch (const Ldap::TLdapError& e) {
        QVERIFY2(e.Kind() == kind, qPrintable(e.Text()));
        for (const QString& words : said)
            QVERIFY2(e.Text().contains(words), qPrintable(e.Text()));
        // Only a fault on the server's side gives 2; settings and search failures give 1, so a
        // nightly job can tell an outage from a mistake in its own configuration.
        QCOMPARE(e.Status(), kind == TFailure::Server ? 2 : 1);
    }
    // Below the ten seconds set above, so a failure that was really a time-out cannot pass as a
    // refusal.
    QVERIFY2(t.elapsed() < 8000, "a refusal is no time-out");
}

void TestLdapSource::silentServer_data()
{
    QTest::addColumn<bool>("ldaps");
    QTest::addRow("StartTLS is never answered") << false;
    QTest::addRow("the TLS handshake is never answered") << true;
}

// A server that takes the connection and never says a word: the read gives up after its
// timeout, saying so.
void TestLdapSource::silentServer()
{
    QFETCH(bool, ldaps);
    QTcpServer silent; // the system accepts its connections; nobody ever reads them
    // The operating system completes the TCP connection for a listening socket, so the client
    // connects at once and then waits for bytes that do not come.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Ldap::TSettings s;
    s.Url = QStringLiteral("%1://127.0.0.1:%2/%3")
                .arg(ldaps ? "ldaps" : "ldap")
                .arg(silent.serverPort())
                .arg(kPeopleBase);
    s.CaFile = m_ldap.CaFile();
    s.TimeoutSeconds = 2;
    QElapsedTimer t;
    t.start();
    try {
        Ldap::Read(s);
        QFAIL("read");
    } catch (const Ldap::TLdapError& e) {
        QCOMPARE(e.Kind(), TFailure::Server);
        QVERIFY2(e.Text().contains(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), qPrintable(e.Text()));
        // The lower bound shows that the read really waited its two seconds, with 100 ms to spare
        // for the clock; the upper one, that it did not go on waiting at a later step.
        QVERIFY2(t.elapsed() >= 1900 && t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    }
}

// The server stops answering after the first page: the read ends with the server's fault
// after the timeout, with no people.
void TestLdapSource::stopsAnsweringMidSearch()
{
    Ldap::TSettings s = Settings(kPeopleBase);
    // The 304 entries take seven pages of 50, so six are still to come when the server is held.
    s.PageSize = 50;
    s.TimeoutSeconds = 2;
    // Declared outside the try block, so the server is still held while the error is examined.
    std::unique_ptr<TestDb::PausedServer> paused;
    int pages = 0;
    try {
        Ldap::Read(s, [&](int) {
            // Only the first call holds the server. A second call can come from an answer already
            // on its way and must not pause it again.
            if (++pages == 1)
                paused = m_ldap.Pause();
        });
        QFAIL("read");
    } catch (const Ldap::TLdapError& e) {
        QCOMPARE(e.Kind(), TFailure::Server);
        // The next page is asked for before a page is read: the server may have answered it.
        QVERIFY2(e.Text().contains(QRegularExpression("не ответил за 2 с \\(страница [2-9] поиска\\)")),
                 qPrintable(e.Text()));
    }
    QVERIFY(pages == 1 || pages == 2);
    // Has to come before the read below, which would otherwise wait on a held server.
    paused.reset();
    // The server answers again afterwards.
    QCOMPARE(int(Ldap::Read(Settings(kPeopleBase)).People.size()), kPeopleStored);
}

void TestLdapSource::cancelled()
{
    Ldap::TSettings s = Settings(kPeopleBase);
    s.PageSize = 50;
    // Read() looks at the flag through the pointer while it runs, so the flag has to outlive the
    // call.
    std::atomic<bool> cancel = false;
    // The server is held after the first page, so that the cancel finds the read waiting.
    std::unique_ptr<TestDb::PausedServer> paused;
    // Started in the callback and not here, so it measures the time from the cancel to the
    // exception without the connection and the first page.
    QElapsedTimer t;
    try {
        Ldap::Read(s, [&](int) {
            paused = m_ldap.Pause();
            cancel = true;
            t.start();
        }, &cancel);
        QFAIL("read");
    } catch (const Ldap::TLdapError& e) {
        QCOMPARE(e.Kind(), TFailure::Cancelled);
        // The settings allow ten seconds of silence, so an end within one second can only come
        // from the cancel, not from the time-out.
        QVERIFY(t.elapsed() < 1000);
    }
}

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a display
// platform.
QTEST_GUILESS_MAIN(TestLdapSource)
#include "TestLdapSource.moc"
