// Dialling rules: directory numbers as people type them, and the digits the exchange gets.

#include "DialRules.h"
#include "TestDb.h"

#include <QtTest>

// Checks how telephone text becomes the digits an exchange is sent, with an extension split off
// and a refusal explained. Two tables feed cells through First, one under a fixed office's rules
// and one under varied settings; another case has Numbers split a cell holding several numbers.
// The stored-options case writes rules over one database connection and reads them over another,
// then dials with what was read. The link case takes a number out of a command-line argument and
// passes it to First, so links and directory cells meet the same rules.
class TestDialRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one named the same plus _data and runs it once per row, so
    // the two names must change together.
    void typedFormats_data();
    void typedFormats();
    void exchangeForms_data();
    void exchangeForms();
    void twoNumbersInOneCell();
    void rulesKeptInSharedOptions();
    void linkNumbers_data();
    void linkNumbers();
};

namespace {
// The office of the examples: Moscow, "9" for an outside line, the exchange's "8" and "810".
TDialRules Moscow()
{
    // Fields not set here keep their defaults, and the expected numbers depend on them: country 7,
    // trunk 8 and international 810 show up in the rows, and LocalShort stays off, so a city
    // number keeps its code.
    TDialRules rules;
    rules.OutsidePrefix = "9";
    rules.City = "495";
    return rules;
}
} // namespace

void TestDialRules::typedFormats_data()
{
    // The values streamed into each row follow the order of these columns, and QFETCH looks a
    // column up by its name and type.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("dial");      // empty: refused
    QTest::addColumn<QString>("extension");

    // The expected digits are the outside prefix, the trunk and the ten national digits: 9, 8,
    // 4951234567.
    QTest::addRow("spaces") << "8 495 123 45 67" << "984951234567" << "";
    QTest::addRow("brackets and dashes") << "8 (495) 123-45-67" << "984951234567" << "";
    QTest::addRow("dots") << "495.123.45.67" << "984951234567" << "";
    QTest::addRow("+7") << "+7 (495) 123-45-67" << "984951234567" << "";
    QTest::addRow("+7 without spaces") << "+74951234567" << "984951234567" << "";
    // Eleven digits starting with the country code count as a national number even without a plus;
    // the 7 gives way to the trunk 8.
    QTest::addRow("7 with the plus left out") << "7 495 1234567" << "984951234567" << "";
    QTest::addRow("8 mobile") << "8-916-123-45-67" << "989161234567" << "";
    QTest::addRow("+7 mobile") << "+7 916 123 45 67" << "989161234567" << "";
    // Seven digits and the three of the city code 495 make the ten of a national number, which
    // then gets 9 and 8 in front.
    QTest::addRow("short city number gets the city code") << "123-45-67" << "984951234567" << "";
    QTest::addRow("доб.") << "8 (495) 123-45-67 доб. 1234" << "984951234567" << "1234";
    QTest::addRow("доб without dot, capitals") << "123-45-67 ДОБ 12" << "984951234567" << "12";
    QTest::addRow("доп.") << "(495) 123-45-67 доп.305" << "984951234567" << "305";
    QTest::addRow("ext") << "+7 495 123 4567 ext. 77" << "984951234567" << "77";
    QTest::addRow("#") << "1234567#89" << "984951234567" << "89";
    // A comma is ambiguous: a short group after it is an extension, while a full number after it
    // is a second number, as twoNumbersInOneCell expects.
    QTest::addRow("comma extension") << "123-45-67, 12" << "984951234567" << "12";
    // A country code other than 7 takes the international prefix in place of the trunk: 9, 810,
    // 442079460958.
    QTest::addRow("foreign +") << "+44 20 7946 0958" << "9810442079460958" << "";
    // The typed 8-10 already is the international prefix, so it must not be put in twice; the
    // result equals that of the row with the plus.
    QTest::addRow("foreign written with 8-10") << "8-10-44-20-7946-0958" << "9810442079460958" << "";
    QTest::addRow("stray words around") << "тел.: 8(495)1234567 (приёмная)" << "984951234567" << "";

    // Refused: what an exchange would dial as something else or not at all.
    QTest::addRow("too short") << "12-34" << "" << "";
    QTest::addRow("8 and one digit too many") << "8 (495) 123-45-678" << "" << "";
    QTest::addRow("+7 one digit too many") << "+7 495 123 45 678" << "" << "";
    QTest::addRow("+ too short for anywhere") << "+44 123" << "" << "";
    // Nine digits are one short of a national number, and no city code is put in front to fill
    // them up.
    QTest::addRow("nine digits") << "495 123 456" << "" << "";
}

void TestDialRules::typedFormats()
{
    QFETCH(QString, cell);
    QFETCH(QString, dial);
    QFETCH(QString, extension);
    const TDialRules::TNumber n = Moscow().First(cell);
    QCOMPARE(n.Dial, dial);
    // Refused rows are compared here too, so a refusal must leave the extension empty.
    QCOMPARE(n.Extension, extension);
    // A refusal says why, in words that name the number; a dialled number has no error.
    QCOMPARE(n.Error.isEmpty(), !dial.isEmpty());
    if (dial.isEmpty())
        QVERIFY2(n.Error.contains(n.Source) && !n.Source.isEmpty(), qPrintable(n.Error));
}

void TestDialRules::exchangeForms_data()
{
    // The same numbers under other exchanges' settings.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("trunk");
    QTest::addColumn<QString>("international");
    QTest::addColumn<QString>("city");
    QTest::addColumn<bool>("localShort");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("dial");

    // With localShort on, a number whose code equals the city's loses both trunk and code: 9 and
    // 1234567 remain.
    QTest::addRow("own city without its code") << "9" << "8" << "810" << "495" << true
                                               << "+7 495 123-45-67" << "91234567";
    QTest::addRow("other city keeps trunk and code") << "9" << "8" << "810" << "495" << true
                                                     << "+7 812 123-45-67" << "988121234567";
    QTest::addRow("no outside-line prefix") << "" << "8" << "810" << "495" << false
                                            << "123-45-67" << "84951234567";
    // An empty trunk adds nothing, so the outside prefix 0 stands directly before the ten national
    // digits.
    QTest::addRow("exchange dials national numbers bare") << "0" << "" << "00" << "" << false
                                                          << "+7 (495) 123-45-67" << "04951234567";
    QTest::addRow("no city code: short number as it is") << "9" << "8" << "810" << "" << false
                                                         << "123-45-67" << "91234567";
    // Without a city code there is nothing to complete the number with, so its six digits follow
    // the 9 with no trunk.
    QTest::addRow("no city code: six-digit town number") << "9" << "8" << "810" << "" << false
                                                         << "21-54-06" << "9215406";
    // The city code and the local number share ten digits in varying proportions: 34361 and 51234
    // here, 3412 and 512345 in the next row.
    QTest::addRow("five-digit city code, five-digit number") << "9" << "8" << "810" << "34361" << false
                                                             << "5-12-34" << "983436151234";
    QTest::addRow("four-digit city code") << "9" << "8" << "810" << "3412" << false
                                          << "51-23-45" << "983412512345";
    QTest::addRow("no international prefix refuses abroad") << "9" << "8" << "" << "495" << false
                                                            << "+44 20 7946 0958" << "";
    // The outside prefix counts towards the length: 5 digits of it, 3 of 810 and 15 of the number
    // make 23.
    QTest::addRow("over twenty digits") << "99999" << "8" << "810" << "495" << false
                                        << "+44 20 7946 0958 123" << "";
}

void TestDialRules::exchangeForms()
{
    QFETCH(QString, prefix);
    QFETCH(QString, trunk);
    QFETCH(QString, international);
    QFETCH(QString, city);
    QFETCH(bool, localShort);
    QFETCH(QString, cell);
    QFETCH(QString, dial);
    TDialRules rules;
    rules.OutsidePrefix = prefix;
    rules.Trunk = trunk;
    rules.International = international;
    rules.City = city;
    rules.LocalShort = localShort;
    const TDialRules::TNumber n = rules.First(cell);
    QCOMPARE(n.Dial, dial);
    QCOMPARE(n.Error.isEmpty(), !dial.isEmpty());
}

void TestDialRules::twoNumbersInOneCell()
{
    const TDialRules rules = Moscow();
    const QList<TDialRules::TNumber> two = rules.Numbers("123-45-67, 123-45-68");
    QCOMPARE(two.size(), 2);
    QCOMPARE(two[0].Dial, "984951234567");
    QCOMPARE(two[1].Dial, "984951234568");
    // Source holds the part of the cell this number came from, as typed but without the blank
    // after the comma.
    QCOMPARE(two[1].Source, "123-45-68");

    // Semicolons and lines part numbers too; a refused number keeps its place, so the caller
    // sees all of the cell.
    const QList<TDialRules::TNumber> three =
        rules.Numbers("8 (495) 123-45-67 доб. 12; 12-34\n+7 916 000-00-00");
    QCOMPARE(three.size(), 3);
    QCOMPARE(three[0].Extension, "12");
    QVERIFY(!three[1].Diallable()); // the number before has its extension already
    QCOMPARE(three[1].Source, "12-34");
    QCOMPARE(three[2].Dial, "989160000000");

    // Parts without digits yield no entry at all, whereas First must still return something, so it
    // hands back a number that is not diallable and carries an error.
    QVERIFY(rules.Numbers(" , нет ").isEmpty());
    const TDialRules::TNumber none = rules.First("нет");
    QVERIFY(!none.Diallable());
    QVERIFY(!none.Error.isEmpty());
    QCOMPARE(rules.First(QString()).Error, "Номер не указан.");
}

void TestDialRules::rulesKeptInSharedOptions()
{
    VELM_REQUIRE_DB();
    std::unique_ptr<TAppData> root = TestDb::ConnectRoot();
    TestDb::CreateFullDatabase(*root);
    // Reading over a second connection shows that the rules travel through the database and not
    // through an object in memory.
    std::unique_ptr<TAppData> client = TestDb::ConnectDirectory();

    // Nothing stored: the defaults, and the outside-line prefix of today's option.
    root->GetOption(6, "9"); // the administrator's, as every option
    TDialRules read = TDialRules::Read(*client);
    QCOMPARE(read.OutsidePrefix, "9");
    QCOMPARE(read.Country, "7");
    QCOMPARE(read.Trunk, "8");
    QCOMPARE(read.International, "810");
    // QCOMPARE treats a null and an empty QString as equal, so this asks only that there is no
    // city code.
    QCOMPARE(read.City, QString());
    QCOMPARE(read.ExtSeparators, TDialRules::DefaultExtSeparators());
    // ...and the rules off: a number goes out as the directory holds it, as before the rules,
    // only its extension left to the caller.
    QVERIFY(!read.Enabled);
    // No trunk is added while the rules are off: 9 and 4951112233, where the enabled Moscow rules
    // would give 984951112233.
    QCOMPARE(read.First("(495) 111-22-33 доб. 12").Dial, "94951112233");
    QCOMPARE(read.First("(495) 111-22-33 доб. 12").Extension, "12");

    TDialRules rules;
    rules.OutsidePrefix = "0";
    rules.Trunk = "";          // emptied on purpose: stays empty, not the default
    rules.International = "00";
    rules.City = "812";
    rules.LocalShort = true;
    rules.ExtSeparators = {"вн.", "ext"};
    rules.Write(*root);
    read = TDialRules::Read(*client);
    // The test never sets Enabled, so a newly made TDialRules counts as switched on, unlike one
    // read when nothing is stored.
    QVERIFY(read.Enabled);
    QCOMPARE(read.OutsidePrefix, "0");
    QCOMPARE(read.Trunk, QString());
    QCOMPARE(read.International, "00");
    QCOMPARE(read.City, "812");
    QVERIFY(read.LocalShort);
    QCOMPARE(read.ExtSeparators, QStringList({"вн.", "ext"}));
    // City 812 with LocalShort drops the code, leaving the prefix 0 before 1234567; the extension
    // is found by the stored separator "вн.".
    QCOMPARE(read.First("+7 812 123-45-67 вн. 5").Dial, "01234567");
    QCOMPARE(read.First("+7 812 123-45-67 вн. 5").Extension, "5");
}

void TestDialRules::linkNumbers_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QString>("dial"); // under the Moscow rules

    QTest::addRow("tel:") << "tel:+74951234567" << true << "984951234567";
    QTest::addRow("tel: with visual separators") << "tel:+7-495-123-45-67" << true << "984951234567";
    QTest::addRow("TEL: in capitals") << "TEL:+74951234567" << true << "984951234567";
    // Percent codes are decoded before the number is read: %2B is the plus and %20 a space.
    QTest::addRow("percent-encoded plus and spaces") << "tel:%2B7%20495%20123%2045%2067" << true
                                                     << "984951234567";
    // The table has no column for the extension; linkNumbers recognises this row by its ";ext="
    // and expects 12.
    QTest::addRow("extension parameter") << "tel:+7-495-123-45-67;ext=12" << true << "984951234567";
    QTest::addRow("other parameters dropped") << "tel:+7-495-123-45-67;phone-context=example.ru"
                                              << true << "984951234567";
    QTest::addRow("callto:") << "callto:+74951234567" << true << "984951234567";
    QTest::addRow("callto:// with a slash after") << "callto://+74951234567/" << true << "984951234567";
    // The scheme alone makes it a link, so a value comes back, but First then finds nothing to
    // dial in it.
    QTest::addRow("callto: a name, no number") << "callto:ivanov.petr" << true << "";
    QTest::addRow("configuration line") << "SERVER=host:3306" << false << "";
    QTest::addRow("ADMIN+") << "ADMIN+" << false << "";
    // The colon belongs to the scheme, so an argument merely beginning with the letters "tel" is
    // not taken.
    QTest::addRow("telnet is no tel") << "telnet:host" << false << "";
}

void TestDialRules::linkNumbers()
{
    QFETCH(QString, argument);
    QFETCH(bool, isLink);
    QFETCH(QString, dial);
    const std::optional<QString> number = TDialRules::LinkNumber(argument);
    QCOMPARE(number.has_value(), isLink);
    // The optional is empty for these rows and must not be dereferenced below.
    if (!isLink)
        return;
    QCOMPARE(Moscow().First(*number).Dial, dial);
    if (argument.contains(";ext="))
        QCOMPARE(Moscow().First(*number).Extension, "12");
}

QTEST_GUILESS_MAIN(TestDialRules)
#include "TestDialRules.moc"
