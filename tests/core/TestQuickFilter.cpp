// Finding people in the in-memory directory: words, matching, marks and ordinals.

#include "Cp1251.h"
#include "Directory.h"
#include "MemData.h"
#include "QuickFilter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <thread>

namespace {
// title, name, tel_in, dept2, address
void Add(TMemData& tel, const QStringList& v)
{
    tel.Append();
    tel.SetValue(Directory::Title, v.value(0));
    tel.SetValue(Directory::Name, v.value(1));
    tel.SetValue(Directory::TelIn, v.value(2));
    tel.SetValue(Directory::Dept2, v.value(3));
    tel.SetValue(Directory::Address, v.value(4));
    tel.Post();
}

void Fill(TMemData& tel)
{
    tel.SetFields(Directory::Fields());
    Add(tel, {"Инженер", "Петров Пётр", "123", "Сектор 2", "ул. Ленина"});
    Add(tel, {"Начальник отдела", "Иванова Анна", "456", "Отдел кадров"});
    Add(tel, {"Бухгалтер", "Сидоров Иван", "789", "Бухгалтерия"});
    Add(tel, {"Водитель", "Ёлкин Фёдор", "1230", ""});
}

// The rule itself: any word of the text inside the upper-cased joined searched fields, Ё read
// as Е.
QList<int> Expected(const TMemData& tel, const QString& text)
{
    QList<int> rows;
    const QStringList words = text.toUpper().replace("Ё", "Е").split(QRegularExpression("[,/\\\\]+"), Qt::SkipEmptyParts);
    for (int r = 0; r < tel.StorageCount(); ++r) {
        QStringList fields;
        for (int f : {Directory::Title, Directory::Name, Directory::Email, Directory::TelG, Directory::TelM,
                      Directory::TelIn, Directory::Dept1, Directory::Dept2, Directory::Dept3})
            fields << tel.StorageText(r, f);
        const QString row = fields.join(',').toUpper().replace("Ё", "Е");
        if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return row.contains(w); }))
            rows << r;
    }
    return rows;
}

QList<int> Flagged(const TMemData& tel)
{
    QList<int> rows;
    for (int r = 0; r < tel.StorageCount(); ++r)
        if (tel.StorageText(r, Directory::Flag) == "+")
            rows << r;
    return rows;
}
} // namespace

class TestQuickFilter : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void foreignCharacters();
    void matching_data();
    void matching();
    void ordinalsAndClearing();
    void stepSearchKeepsExistingMarks();
    void rowChangesAreSeen();
    void growingTextAgreesWithFreshSearch();
    void matchAtEveryPlaceOfALongText();
    void repeatedTextsAgreeWithPlainRule();
    void indexBuiltBesideLoadedRows();
    void largeDirectoryScannedInHalves();
    void latinLetters_data();
    void latinLetters();
};

void TestQuickFilter::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("one word upper-cased") << "петров" << QStringList{"ПЕТРОВ"};
    QTest::addRow("blank after comma belongs to the word") << "петров, анна" << QStringList{"ПЕТРОВ", " АННА"};
    QTest::addRow("runs of separators count as one") << "a//b\\,c" << QStringList{"A", "B", "C"};
    QTest::addRow("separators only") << ",/\\" << QStringList{};
    QTest::addRow("blanks are a word") << "  " << QStringList{"  "};
    QTest::addRow("Ё read as Е") << "ёлкин Фёдор" << QStringList{"ЕЛКИН ФЕДОР"};
}

void TestQuickFilter::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList words;
    for (const auto& w : TQuickFilter::Words(text))
        words << Cp1251::Decode(w.bytes);
    QCOMPARE(words, expected);
}

void TestQuickFilter::foreignCharacters()
{
    // Characters without a cp1251 form (a workbook may bring them) match only themselves.
    TMemData tel;
    Fill(tel);
    Add(tel, {"", "Әлиев Әли"});
    Add(tel, {"", "Өлиев Ғали"});
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll("әли"), 1);
    QCOMPARE(Flagged(tel), QList<int>{4});
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("лиев"), 2);
    filter.ClearMarks();
    QVERIFY(filter.InTel(5, TQuickFilter::Words("ғ"), 1));
    QVERIFY(!filter.InTel(4, TQuickFilter::Words("ғ"), 1));
    // Such words are confirmed on the texts themselves, where Ё is read as Е as well.
    Add(tel, {"Ёлдаш", "Ғалиев Сёмен"});
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("ғалиев семен"), 1);
    QCOMPARE(filter.MarkAll("елдаш/ә"), 2);
    QCOMPARE(Flagged(tel), (QList<int>{4, 6}));
    QVERIFY(filter.InTel(6, TQuickFilter::Words("ғалиев сем"), 0));
}

void TestQuickFilter::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    QTest::addRow("substring in mixed case") << "ЕТРОВ п" << QList<int>{0};
    QTest::addRow("ё and Ё") << "ёлкин" << QList<int>{3};
    // People type Е for Ё, and now and then Ё for Е.
    QTest::addRow("е finds Ё") << "елкин" << QList<int>{3};
    QTest::addRow("е finds ё") << "федор" << QList<int>{3};
    QTest::addRow("ё finds е") << "сёктор" << QList<int>{0};
    QTest::addRow("ё finds е in a name") << "пётров" << QList<int>{0};
    QTest::addRow("number anywhere") << "23" << QList<int>{0, 3};
    QTest::addRow("slash means either name") << "петров/сидоров" << QList<int>{0, 2};
    QTest::addRow("comma and blank: second word needs the blank") << "петров, сидоров" << QList<int>{0};
    QTest::addRow("department searched") << "кадров" << QList<int>{1};
    QTest::addRow("address not searched") << "ленина" << QList<int>{};
    QTest::addRow("a word does not bridge two fields") << "инженер петров" << QList<int>{};
    QTest::addRow("no word runs into the next row") << "1230" << QList<int>{3};
    QTest::addRow("separators only match nothing") << "//" << QList<int>{};
}

void TestQuickFilter::matching()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    TMemData tel;
    Fill(tel);
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll(text), rows.size());
    QCOMPARE(Flagged(tel), rows);
}

void TestQuickFilter::ordinalsAndClearing()
{
    TMemData tel;
    Fill(tel);
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll("ов"), 3);
    QCOMPARE(tel.StorageValue(0, Directory::IdFiltr).toInt(), 1);
    QCOMPARE(tel.StorageValue(1, Directory::IdFiltr).toInt(), 2);
    QCOMPARE(tel.StorageValue(2, Directory::IdFiltr).toInt(), 3);
    QCOMPARE(filter.MarkedCount(), 3);
    filter.ClearMarks();
    QCOMPARE(Flagged(tel), QList<int>{});
    QCOMPARE(filter.MarkedCount(), 0);
    QCOMPARE(filter.MarkAll("иван"), 2);
    QCOMPARE(tel.StorageValue(2, Directory::IdFiltr).toInt(), 2);
}

void TestQuickFilter::stepSearchKeepsExistingMarks()
{
    TMemData tel;
    Fill(tel);
    TQuickFilter filter(tel);
    filter.MarkAll("петров");
    const auto words = TQuickFilter::Words("р");
    QVERIFY(filter.InTel(0, words, 0));
    QCOMPARE(tel.StorageValue(0, Directory::IdFiltr).toInt(), 1); // already marked: unchanged
    QVERIFY(filter.InTel(2, words, 0));
    QCOMPARE(tel.StorageValue(2, Directory::IdFiltr).toInt(), 0);
    QCOMPARE(filter.MarkedCount(), 2);
    QVERIFY(!filter.InTel(1, TQuickFilter::Words("xyz"), 5));
    QCOMPARE(Flagged(tel), (QList<int>{0, 2}));
}

void TestQuickFilter::rowChangesAreSeen()
{
    TMemData tel;
    Fill(tel);
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll("смирнов"), 0);
    tel.SetRecNo(1);
    tel.SetValue(Directory::Name, "Смирнова Анна");
    tel.Post();
    QCOMPARE(filter.MarkAll("смирнов"), 1);
    tel.SortOnField("name"); // reordered rows: texts follow
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("смирнов"), 1);
    QCOMPARE(Flagged(tel).size(), 1);
    QCOMPARE(tel.StorageText(Flagged(tel).first(), Directory::Name), QStringLiteral("Смирнова Анна"));
}

void TestQuickFilter::growingTextAgreesWithFreshSearch()
{
    // Typing letter by letter takes shortcuts; every step must find what the plain rule finds:
    // any word of the text inside the upper-cased joined fields of the row.
    TMemData tel;
    Fill(tel);
    QRandomGenerator rnd(7);
    for (int i = 0; i < 300; ++i)
        Add(tel, {QString::number(rnd.bounded(1000)), QStringLiteral("Абв%1где").arg(rnd.bounded(100)),
                  QString::number(rnd.bounded(100000))});
    TQuickFilter filter(tel);
    for (const QString& full : {QStringLiteral("абв12"), QStringLiteral("12/где"), QStringLiteral("9,абв"),
                                QStringLiteral("ов, а"), QStringLiteral("1234567")}) {
        for (int n = 1; n <= full.size(); ++n) {
            const QString text = full.left(n);
            filter.ClearMarks();
            const QList<int> rows = Expected(tel, text);
            QCOMPARE(filter.MarkAll(text), rows.size());
            QCOMPARE(Flagged(tel), rows);
        }
    }
}

void TestQuickFilter::matchAtEveryPlaceOfALongText()
{
    // The search takes sixteen starts at a time and the last few one by one: a word must be
    // found at any place of a text, its last letter on the text's last one included, past near
    // misses that share its first and last letters, and never across the end of the text.
    for (const QString& word : {QStringLiteral("к"), QStringLiteral("ко"), QStringLiteral("кот"),
                                QStringLiteral("коврик")}) {
        for (int at = 0; at <= 40; ++at) {
            TMemData tel;
            tel.SetFields(Directory::Fields());
            const QString decoy = word.size() > 2 ? word.left(1) + "ж" + word.right(1) : QString();
            QString name = QString(at, QChar(u'ш'));
            name.replace(0, qMin(at, int(decoy.size())), decoy.left(at));
            Add(tel, {"", name + word});
            Add(tel, {"", name + word.left(word.size() - 1), "", word.right(1)});
            TQuickFilter filter(tel);
            // A one-letter word is the whole department of the second row.
            const QList<int> rows = word.size() == 1 ? QList<int>{0, 1} : QList<int>{0};
            QCOMPARE(Expected(tel, word), rows);
            QCOMPARE(filter.MarkAll(word), rows.size());
            QCOMPARE(Flagged(tel), rows);
            filter.ClearMarks();
            QVERIFY2(filter.InTel(0, TQuickFilter::Words(word), 1), qPrintable(name + word));
            QCOMPARE(filter.InTel(1, TQuickFilter::Words(word), 1), word.size() == 1);
        }
    }
}

void TestQuickFilter::repeatedTextsAgreeWithPlainRule()
{
    // Positions and departments repeat over many people and are searched once per distinct
    // text; names stay each row's own. Both kinds, words without a cp1251 form among them, and
    // the step search must agree with the rule.
    TMemData tel;
    tel.SetFields(Directory::Fields());
    const QStringList titles = {"Инженер", "Ведущий инженер", "Әкім", "Водитель"};
    const QStringList depts = {"Отдел кадров", "Сектор 2", "", "Ғылым бөлімі"};
    QRandomGenerator rnd(11);
    for (int i = 0; i < 400; ++i) {
        tel.Append();
        tel.SetValue(Directory::Title, titles[rnd.bounded(titles.size())]);
        tel.SetValue(Directory::Name, QStringLiteral("Петров%1 Ә").arg(i));
        tel.SetValue(Directory::Dept1, depts[rnd.bounded(depts.size())]);
        tel.SetValue(Directory::Dept3, QString(depts[rnd.bounded(depts.size())]).toLower());
        tel.SetValue(Directory::TelIn, QString::number(1000 + i));
        tel.Post();
    }
    TQuickFilter filter(tel);
    const QStringList texts = {"инженер", "әкім", "ә", "ғылым/кадров", "сектор 2", "2", "ов1",
                               "дитель,петров39", "к", "нет такого"};
    for (const QString& text : texts) {
        filter.ClearMarks();
        const QList<int> rows = Expected(tel, text);
        QCOMPARE(filter.MarkAll(text), rows.size());
        QCOMPARE(Flagged(tel), rows);
        for (int r : {0, 1, 2, 199, 399}) {
            filter.ClearMarks();
            QCOMPARE(filter.InTel(r, TQuickFilter::Words(text), 1), rows.contains(r));
        }
    }
    // A department renamed to a text no row had: the shared texts are made again.
    tel.SetRecNo(5);
    tel.SetValue(Directory::Dept1, QStringLiteral("Новый отдел"));
    tel.Post();
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("новый"), 1);
    QCOMPARE(Flagged(tel), QList<int>{5});
}

void TestQuickFilter::indexBuiltBesideLoadedRows()
{
    // A reload's rows come with their searched texts, built on the loading thread.
    TMemData tel;
    Fill(tel);
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll("петров"), 1);

    TMemData loaded;
    loaded.SetFields(Directory::Fields());
    Add(loaded, {"Инженер", "Смирнов Олег", "321"});
    Add(loaded, {"Водитель", "Петрова Ольга", "654"});
    Add(loaded, {"Водитель", "Кузнецов Пётр", "987"});
    std::shared_ptr<TQuickFilter::Index> index;
    std::thread build([&] { index = TQuickFilter::BuildIndex(loaded); });
    build.join();
    tel.AdoptRows(loaded);
    filter.Adopt(index);
    filter.ClearMarks(); // the old marks went with the old rows
    QCOMPARE(filter.MarkAll("петров"), 1);
    QCOMPARE(Flagged(tel), QList<int>{1});
    QCOMPARE(filter.MarkAll("водит"), 2);

    // An index of other rows is not taken: the texts are built from the rows themselves.
    TMemData other;
    other.SetFields(Directory::Fields());
    Add(other, {"", "Орлов Иван", "111"});
    Add(other, {"", "Зайцев Иван", "222"});
    auto stale = TQuickFilter::BuildIndex(loaded); // loaded is empty now
    tel.AdoptRows(other);
    filter.Adopt(stale);
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("иван"), 2);
}

void TestQuickFilter::largeDirectoryScannedInHalves()
{
    // A directory this large is scanned by two threads, each over half of the rows: matches
    // on both sides of the split and at the ends are all found, in order.
    const int rows = 200001;
    const int half = rows / 2;
    const QList<int> wanted = {0, half - 1, half, half + 1, rows - 1};
    TMemData tel;
    tel.SetFields(Directory::Fields());
    tel.DisableControls();
    for (int r = 0; r < rows; ++r) {
        tel.Append();
        tel.SetValue(Directory::Name, wanted.contains(r) ? QStringLiteral("Искомый Әли %1").arg(r)
                                                         : QStringLiteral("Петров %1").arg(r));
        tel.Post();
    }
    tel.EnableControls();
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll("искомый"), wanted.size());
    QCOMPARE(Flagged(tel), wanted);
    for (int i = 0; i < wanted.size(); ++i)
        QCOMPARE(tel.StorageValue(wanted[i], Directory::IdFiltr).toInt(), i + 1);
    filter.ClearMarks();
    QCOMPARE(filter.MarkAll("әли"), wanted.size()); // confirmed on the rows' own texts
    QCOMPARE(Flagged(tel), wanted);
}

void TestQuickFilter::latinLetters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // in the order of their marks
    QTest::addRow("wrong layout") << "bdfyjd" << QStringList{"Иванов Сергей"};
    QTest::addRow("wrong layout with the shift key") << "Bdfyjd" << QStringList{"Иванов Сергей"};
    QTest::addRow("wrong layout: keys of Russian letters") << ";erjd" << QStringList{"Жуков Юрий"};
    QTest::addRow("what is typed first, then what it may mean")
        << "ivanov" << QStringList{"Петров Пётр", "Иванов Сергей"};
    for (const char* typed : {"shcherbakov", "scherbakov", "shherbakov", "SHCHERBAKOV"})
        QTest::addRow("щ as %s", typed) << typed << QStringList{"Щербаков Олег"};
    for (const char* typed : {"yolkin", "jolkin", "elkin", "fyodor"})
        QTest::addRow("ё as %s", typed) << typed << QStringList{"Ёлкин Фёдор"};
    QTest::addRow("ж as zh") << "zhukov" << QStringList{"Жуков Юрий"};
    QTest::addRow("ю and й: yurij") << "yurij" << QStringList{"Жуков Юрий"};
    for (const char* typed : {"khrushchev", "hrushchev", "xrushchev"})
        QTest::addRow("х as %s", typed) << typed << QStringList{"Хрущёв Никита"};
    for (const char* typed : {"tsvetkova", "cvetkova", "tzvetkova"})
        QTest::addRow("ц as %s", typed) << typed << QStringList{"Цветкова Анна"};
    for (const char* typed : {"chaikovsky", "tchaikovsky", "chaykovskiy"})
        QTest::addRow("ч and й as %s", typed) << typed << QStringList{"Чайковский Пётр"};
    QTest::addRow("soft sign and y") << "yuryev" << QStringList{"Юрьев Илья"};
    for (const char* typed : {"yakovleva", "jakovleva", "iakovleva"})
        QTest::addRow("я as %s", typed) << typed << QStringList{"Яковлева Мария"};
    QTest::addRow("ия as ia") << "maria" << QStringList{"Яковлева Мария"};
    QTest::addRow("ь before a vowel") << "ilyin" << QStringList{"Ильин Дмитрий"};
    QTest::addRow("ий as iy") << "dmitriy" << QStringList{"Ильин Дмитрий"};
    QTest::addRow("alternatives, each read") << "shishkin/cvetkova" << QStringList{"Цветкова Анна", "Шишкин Иван"};
    QTest::addRow("numbers as they are") << "1234" << QStringList{"Шишкин Иван"};
    QTest::addRow("Cyrillic as it is") << "иванов" << QStringList{"Иванов Сергей"};
    QTest::addRow("nothing meant") << "qqqq" << QStringList{};
}

// A text of Latin letters finds what it says (an e-mail, a Latin name) and then the people
// whose Cyrillic names it may mean; the step search goes by the same words.
void TestQuickFilter::latinLetters()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TMemData tel;
    tel.SetFields(Directory::Fields());
    for (const char* name : {"Иванов Сергей", "Щербаков Олег", "Ёлкин Фёдор", "Жуков Юрий",
                                "Хрущёв Никита", "Цветкова Анна", "Чайковский Пётр", "Юрьев Илья",
                                "Яковлева Мария", "Ильин Дмитрий", "Петров Пётр", "Шишкин Иван"})
        Add(tel, {"Сотрудник", name, QString(name).startsWith("Шишкин") ? "1234" : "100"});
    tel.SetRecNo(10);
    tel.SetValue(Directory::Email, "ivanov.p@corp.ru"); // someone else's address
    tel.Post();
    TQuickFilter filter(tel);
    QCOMPARE(filter.MarkAll(typed), found.size());
    QMap<int, QString> byOrdinal;
    for (int r : Flagged(tel))
        byOrdinal.insert(tel.StorageValue(r, Directory::IdFiltr).toInt(), tel.StorageText(r, Directory::Name));
    QCOMPARE(byOrdinal.values(), found);
    const auto words = TQuickFilter::SearchWords(typed);
    for (int r = 0; r < tel.StorageCount(); ++r) {
        filter.ClearMarks();
        QCOMPARE(filter.InTel(r, words, 1), found.contains(tel.StorageText(r, Directory::Name)));
    }
}

QTEST_GUILESS_MAIN(TestQuickFilter)
#include "TestQuickFilter.moc"
