// Filter expressions: the grammar the filter dialog writes, compared by field type, and the
// in-memory dataset filtering by an expression beside its record-filter callback.

#include "FilterExpression.h"
#include "MemData.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {
// One row of the sample data the tests filter. The last four values a person may lack are not all
// plain types: salary, born and stamp are QVariant, so that a row can hold no value at all, which
// must behave differently from zero or an empty text.
struct Person
{
    int id;
    QString name;
    QString room;
    QVariant salary;
    QVariant born;
    QVariant stamp;
    bool ok;
};

// The expected id lists throughout rest on these five rows, so changing a value here means
// rechecking them. Row 3 has no salary, born or stamp, row 4 has an empty room, and rows 1 and 2
// share a day while row 5 starts exactly at the following midnight.
QList<Person> People()
{
    return {
        {1, "Иванов Иван", "100", 1500.5, QDate(1980, 5, 1), QDateTime(QDate(2024, 3, 1), QTime(10, 0)), true},
        {2, "иванова анна", "210", 900, QDate(1990, 12, 31), QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)), false},
        {3, "Ёжиков Ёж", "9", QVariant(), QVariant(), QVariant(), false},
        {4, "Петров", "", 2000, QDate(1975, 1, 1), QDateTime(QDate(2024, 2, 29), QTime(8, 0)), true},
        {5, "O'Brien", "301", 100, QDate(2000, 6, 15), QDateTime(QDate(2024, 3, 2), QTime(0, 0)), false},
    };
}

// id, name, room, salary, born, stamp, ok, mark (calculated: "+" for even ids)
void Fill(TMemData& m)
{
    // The calculated field comes last, at index 7, so the value loop below, which covers indexes 0
    // to 6, never writes to it.
    TField mark{"mark", FieldType::String, 1};
    mark.Kind = FieldKind::Calculated;
    m.SetFields({{"id", FieldType::Integer},
                 {"name", FieldType::String, 100, "ФИО"},
                 {"room", FieldType::String, 10},
                 {"salary", FieldType::Float},
                 {"born", FieldType::Date},
                 {"stamp", FieldType::DateTime},
                 {"ok", FieldType::Boolean},
                 mark});
    // The callback gets a storage row, not a position among the visible rows, so it reads the id
    // through StorageValue; that stays right while a filter hides rows.
    m.SetOnCalcValue([](const TMemData& d, int row, int) -> QVariant {
        return d.StorageValue(row, 0).toInt() % 2 == 0 ? QStringLiteral("+") : QString();
    });
    for (const Person& p : People()) {
        m.Append();
        const QVariantList values = {p.id, p.name, p.room, p.salary, p.born, p.stamp, p.ok};
        for (int f = 0; f < values.size(); ++f)
            m.SetValue(f, values[f]);
        m.Post();
    }
    m.First();
}

// Reads what the dataset shows: the ids of the visible rows in their order, after whatever filters
// are switched on.
QList<int> Ids(const TMemData& m)
{
    QList<int> ids;
    for (int i = 0; i < m.RecordCount(); ++i)
        ids << m.ValueAt(i, 0).toInt();
    return ids;
}

// Tests an expression without installing it: it is compiled against the dataset's fields and asked
// about every storage row, so the dataset's own filters play no part. A FilterError from Compile
// passes through to the caller.
QList<int> Accepted(const TMemData& m, const QString& text)
{
    const TFilterExpression e = TFilterExpression::Compile(text, m);
    QList<int> ids;
    for (int r = 0; r < m.StorageCount(); ++r)
        if (e.Accepts(m, r))
            ids << m.StorageValue(r, 0).toInt();
    return ids;
}
} // namespace

// Two groups of tests share the dataset in m_data. The grammar, error and text order tests use
// TFilterExpression directly, through Accepted, Compile and CompareText; the others install an
// expression with SetFilter and watch the visible rows and the LayoutReset signal. SetFilter and
// SetExpressionFiltered are separate steps: a filter text changes no rows until the switch is on.
class TestFilterExpression : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so tests may append, edit or
    // delete rows without affecting the next one.
    void init()
    {
        m_data = std::make_unique<TMemData>();
        Fill(*m_data);
    }

    void grammar_data();
    void grammar();
    void errors_data();
    void errors();
    void quoteDoublesQuotes();
    void textOrderFollowsTheCollator();
    void previousFilterKeptOnError();
    void narrowsTheRecordFilter();
    void switchAndNotifications();
    void newFieldsRecompile();

private:
    std::unique_ptr<TMemData> m_data;
};

// Each row pairs an expression with the ids it must accept, listed in storage order because
// Accepted walks the rows that way.
void TestFilterExpression::grammar_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QList<int>>("ids");
    using L = QList<int>;

    QTest::addRow("blank accepts all") << " \t " << L{1, 2, 3, 4, 5};
    QTest::addRow("text ignoring Cyrillic case") << "name = 'ИВАНОВ ИВАН'" << L{1};
    QTest::addRow("text ignoring case, lower to mixed") << "NAME = 'Иванова Анна'" << L{2};
    QTest::addRow("text unequal") << " name <> 'иванов иван' " << L{2, 3, 4, 5};
    // Code-point order would put Ё before А and Е; the alphabet puts it with Е.
    QTest::addRow("Ё sorts with Е") << "name > 'Е' and name < 'Ж'" << L{3};
    QTest::addRow("texts ordered by alphabet") << "name >= 'иванов' and name < 'П'" << L{1, 2};
    // Row 1 equals the upper bound and falls to the strict comparison. Row 2 shows that the blank
    // counts: with blanks skipped, "ивановаанна" would sort before "ИвановИван" and be accepted.
    QTest::addRow("prefix less than whole") << "name < 'Иванов Иван' and name > 'Д'" << L{3};
    QTest::addRow("doubled quote") << "name = 'o''brien'" << L{5};
    // Rooms, internal and city numbers are texts; those of digits only compare as numbers.
    QTest::addRow("digits on a text field compare as numbers") << "room > '100'" << L{2, 5};
    // As texts "100" would sort before "99". The room "9" fails as a number, and the empty room,
    // having no digits, fails in text order.
    QTest::addRow("999 is less than 1000") << "room > 99" << L{1, 2, 5};
    // 9 is less than 100 as a number, while the empty room of row 4 is accepted because an empty
    // text sorts before any other.
    QTest::addRow("digits against the empty text: text order") << "room < 100" << L{3, 4};
    QTest::addRow("leading zeros carry no value") << "room = '0009'" << L{3};
    QTest::addRow("digits beyond any integer")
        << "room < '99999999999999999999999' and room > '000000000000000000000000099'" << L{1, 2, 5};
    // One letter in the value turns the whole comparison to text: "9" now passes because 9 sorts
    // after 1, and "100" fails because the digit 0 sorts before the letter a.
    QTest::addRow("not only digits: text order") << "room > '10a'" << L{2, 3, 5};
    QTest::addRow("bare number on a text field") << "room = 9" << L{3};
    // People type Е for Ё.
    QTest::addRow("е finds Ё") << "name = 'ежиков еж'" << L{3};
    QTest::addRow("ё finds е") << "name = 'пётров'" << L{4};
    // Read with Е, row 3 is "ежиков еж": it continues the lower bound, and its blank sorts before
    // the я that ends the upper one.
    QTest::addRow("ё as е in order") << "name >= 'ежиков' and name < 'ежиковя'" << L{3};
    QTest::addRow("empty text value") << "room = ''" << L{4};
    QTest::addRow("numbers as numbers") << "salary > 1000" << L{1, 4};
    QTest::addRow("number bounds") << "salary >= 900 and salary <= 900" << L{2};
    // Row 3 has no salary and is left out even by <>, so a comparison and its opposite together
    // need not cover all rows.
    QTest::addRow("no value satisfies nothing") << "salary <> 900" << L{1, 4, 5};
    QTest::addRow("quoted number, decimal comma") << "salary = '1500,5'" << L{1};
    QTest::addRow("negative and fraction") << "salary > -0.5 and id < 2.5" << L{1, 2};
    QTest::addRow("date in display form") << "born = '01.05.1980'" << L{1};
    QTest::addRow("date in ISO form") << "born > '1985-01-01'" << L{2, 5};
    QTest::addRow("date order") << "born <= '31.12.1990'" << L{1, 2, 4};
    QTest::addRow("date-time against a day") << "stamp = '01.03.2024'" << L{1, 2};
    // A value without a time stands for the whole day: 23:59:59 on 1 March is not after it,
    // midnight on 2 March is.
    QTest::addRow("after a day") << "stamp > '01.03.2024'" << L{5};
    QTest::addRow("date-time exact") << "stamp >= '01.03.2024 10:00:00'" << L{1, 2, 5};
    QTest::addRow("date-time without seconds") << "stamp < '01.03.2024 10:01'" << L{1, 4};
    QTest::addRow("Boolean as number") << "ok = 1" << L{1, 4};
    QTest::addRow("Boolean as word") << "ok = 'нет'" << L{2, 3, 5};
    QTest::addRow("calculated field") << "mark = '+'" << L{2, 4};
    // Read as id = 1 or (id = 2 and name = 'Петров'), this accepts row 1. Joining the or first
    // would demand the name Петров of rows 1 and 2 and accept nothing.
    QTest::addRow("and binds tighter than or") << "id = 1 or id = 2 and name = 'Петров'" << L{1};
    QTest::addRow("or of and groups") << "id = 4 and name = 'петров' or id = 2 and room = '210'" << L{2, 4};
    QTest::addRow("keywords ignore case") << "ID = 1 OR Name = 'петров' AnD room = ''" << L{1, 4};
    QTest::addRow("no blanks around operators") << "id>=2 and id<>3 and id<5" << L{2, 4};
    QTest::addRow("line breaks") << "id = 1\nor\tid = 3" << L{1, 3};
    QTest::addRow("dialog's form") << " name = 'Иванов Иван'  or  room = '301' " << L{1, 5};
    QTest::addRow("Cyrillic and quotes inside a value")
        << "name = 'and id = 1 or' or name = 'петров'" << L{4};
}

void TestFilterExpression::grammar()
{
    QFETCH(QString, expression);
    QFETCH(QList<int>, ids);
    QCOMPARE(Accepted(*m_data, expression), ids);
}

// Positions count from 1 and point at the start of the offending token. When the text ends too
// early they point just past it: "name = " has 7 characters, so the missing value is reported at
// 8.
void TestFilterExpression::errors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("reason");

    QTest::addRow("missing value") << "name = " << 8 << "ожидается значение: текст в кавычках или число";
    QTest::addRow("unknown field") << "id = 1 and nam = 'x'" << 12 << "нет поля «nam»";
    QTest::addRow("doubled operator") << "name == 'x'" << 7 << "ожидается значение: текст в кавычках или число";
    QTest::addRow("missing operator") << "id 1" << 4 << "ожидается сравнение: =, <>, <, >, >= или <=";
    QTest::addRow("unclosed quote") << "name = 'x" << 8 << "не закрыта кавычка";
    // The quote after O closes the text, so the value is 'O' and the parser meets Brien at
    // position 11, where only a joining word may stand.
    QTest::addRow("single quote not doubled") << "name = 'O'Brien'" << 11 << "ожидается and или or";
    QTest::addRow("dangling and") << "name = 'x' and" << 15 << "ожидается имя поля";
    QTest::addRow("leading or") << " or id = 1" << 2 << "ожидается имя поля";
    QTest::addRow("missing join") << "name = 'x' id = 1" << 12 << "ожидается and или or";
    QTest::addRow("parenthesis") << "(id = 1)" << 1 << "недопустимый символ «(»";
    QTest::addRow("text for a number") << "id = 'один'" << 6 << "'один' не является числом";
    QTest::addRow("bad number") << "id = 12a" << 6 << "неверное число";
    QTest::addRow("impossible date") << "born = '31.02.2024'" << 8 << "'31.02.2024' не является датой (дд.мм.гггг)";
    // The reason repeats the value as it was typed: a bare number appears without quotes, a quoted
    // text with them.
    QTest::addRow("bare number for a date") << "born = 5" << 8 << "5 не является датой (дд.мм.гггг)";
    QTest::addRow("bad date-time")
        << "stamp > '2024'" << 9 << "'2024' не является датой и временем (дд.мм.гггг чч:мм:сс)";
    QTest::addRow("Boolean line without value") << " ok = " << 7 << "ожидается значение: текст в кавычках или число";
}

void TestFilterExpression::errors()
{
    QFETCH(QString, expression);
    QFETCH(int, position);
    QFETCH(QString, reason);
    try {
        TFilterExpression::Compile(expression, *m_data);
        // Reached only if Compile threw nothing, so an expression that is wrongly accepted fails
        // the test instead of passing silently.
        QFAIL("accepted");
    } catch (const FilterError& e) {
        QCOMPARE(e.Reason, reason);
        QCOMPARE(e.Position, position);
        QCOMPARE(e.Text(), QStringLiteral("Ошибка в выражении фильтра, позиция %1: %2").arg(position).arg(reason));
    }
}

void TestFilterExpression::quoteDoublesQuotes()
{
    QCOMPARE(TFilterExpression::Quote("O'Brien"), QStringLiteral("'O''Brien'"));
    // Two quotes become four by doubling, and the enclosing pair makes six.
    QCOMPARE(TFilterExpression::Quote("''"), QStringLiteral("''''''"));
    for (const QString value : {"O'Brien", "'", "a''b"}) {
        m_data->Append();
        m_data->SetValue(0, 10);
        m_data->SetValue(1, value);
        m_data->Post();
        // The new row must be found again by its own quoted value; for O'Brien the original row 5
        // matches as well.
        QCOMPARE(Accepted(*m_data, "name = " + TFilterExpression::Quote(value)), (value == "O'Brien" ? QList<int>{5, 10} : QList<int>{10}));
        m_data->Last();
        m_data->Delete();
    }
}

// Texts are compared through a table read off the collator, with the collator for the rest:
// random texts over letters of both alphabets, Ё, digits, blanks and punctuation, and a few
// characters outside the table, must come out in the collator's order, with Ё read as Е.
void TestFilterExpression::textOrderFollowsTheCollator()
{
    const QString alphabet = "аАбБеЕёЁжЖиИйЙяЯaAbBeEzZ09 -.,'\"()№é\u0308ъЪ";
    const TTextCollator collator = TMemData::TextCollator();
    // Works on copies, so replacing Ё leaves the compared texts alone. Texts equal but for case
    // give 0; if the collator calls two other texts equal, the case-blind comparison decides, so 0
    // is kept for texts that match apart from case and Ё.
    auto expected = [&](QString a, QString b) {
        // Ё is compared as Е.
        for (QString* t : {&a, &b})
            t->replace("ё", "е").replace("Ё", "Е");
        const int blind = a.compare(b, Qt::CaseInsensitive);
        if (blind == 0)
            return 0;
        const int collated = collator.compare(a, b);
        return collated != 0 ? collated : blind;
    };
    // Only the direction is compared, since the size of a comparison result carries no meaning.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // The fixed seed produces the same texts on every run, so a reported failure can be repeated.
    QRandomGenerator random(7);
    auto text = [&] {
        QString t;
        for (int i = random.bounded(6); i > 0; --i)
            t += alphabet[random.bounded(int(alphabet.size()))];
        return t;
    };
    for (int i = 0; i < 30000; ++i) {
        QString a = text();
        // Independent texts mostly differ in the first character. Every third round therefore
        // starts b with a prefix of a, from nothing to all of it, to reach the later characters.
        QString b = i % 3 ? text() : a.left(random.bounded(int(a.size()) + 1)) + text();
        if (i % 5 == 0)
            b = a.toUpper();
        if (i % 7 == 0) // the same text written with Ё for Е, then more
            b = QString(a).replace("е", "ё").replace("Е", "Ё") + (i % 2 ? text() : QString());
        // The special cases above replace b in turn, the last one winning: round 35 compares the Ё
        // form, not the upper-case one.
        if (sign(TFilterExpression::CompareText(a, b)) != sign(expected(a, b)))
            QFAIL(qPrintable(QStringLiteral("«%1» against «%2»: %3, the collator %4")
                                 .arg(a, b)
                                 .arg(TFilterExpression::CompareText(a, b))
                                 .arg(expected(a, b))));
    }
}

void TestFilterExpression::previousFilterKeptOnError()
{
    m_data->SetFilter("salary > 1000");
    m_data->SetExpressionFiltered(true);
    QCOMPARE(Ids(*m_data), (QList<int>{1, 4}));
    QSignalSpy reset(&*m_data, &TMemData::LayoutReset);
    // The new text must be compiled before anything is replaced: the filter text, the visible rows
    // and the signal count checked below all have to be as before the throw.
    QVERIFY_THROWS_EXCEPTION(FilterError, m_data->SetFilter("salary > "));
    QCOMPARE(m_data->Filter(), QStringLiteral("salary > 1000"));
    QCOMPARE(Ids(*m_data), (QList<int>{1, 4}));
    QCOMPARE(reset.count(), 0);
    // The rows stay filtered by the kept expression.
    m_data->Refilter();
    QCOMPARE(Ids(*m_data), (QList<int>{1, 4}));
}

// The directory's quick filter switches the record filter; the dialog's expression narrows it
// and outlives the quick filter's clearing.
void TestFilterExpression::narrowsTheRecordFilter()
{
    m_data->SetOnFilterRecord([](const TMemData& d, int row) { return d.StorageValue(row, 0).toInt() != 2; });
    m_data->SetFiltered(true);
    m_data->SetFilter("name >= 'и' or id = 5");
    QCOMPARE(Ids(*m_data), (QList<int>{1, 3, 4, 5})); // the expression is not on yet
    m_data->SetExpressionFiltered(true);
    // Row 2 falls to the record filter and row 3 to the expression, as Ё sorts before И; row 5 is
    // in through its id.
    QCOMPARE(Ids(*m_data), (QList<int>{1, 4, 5}));
    m_data->SetFiltered(false);
    QCOMPARE(Ids(*m_data), (QList<int>{1, 2, 4, 5}));
    m_data->SetFiltered(true);

    // A posted row both filters accept shows; one the expression refuses does not.
    m_data->Append();
    m_data->SetValue(0, 6);
    m_data->SetValue(1, "Яковлев");
    m_data->Post();
    m_data->Append();
    m_data->SetValue(0, 7);
    m_data->SetValue(1, "Абрамов");
    m_data->Post();
    QCOMPARE(Ids(*m_data), (QList<int>{1, 4, 5, 6}));
    // An edit the expression refuses takes the row out.
    QVERIFY(m_data->Locate("id", 4));
    m_data->SetValue(1, "Васильев");
    m_data->Post();
    QCOMPARE(Ids(*m_data), (QList<int>{1, 5, 6}));

    // A visible-row list from elsewhere is narrowed too.
    m_data->SetVisibleRows({0, 1, 2, 3, 6});
    // The list holds storage rows, here ids 1, 2, 3, 4 and 7. The expression removes 3, 4 (now
    // Васильев) and 7, but id 2 stays although the record filter refuses it: the callback is not
    // applied to a given list.
    QCOMPARE(Ids(*m_data), (QList<int>{1, 2}));

    // A blank expression accepts everything, and the rows are worked out afresh from the record
    // filter, so the list set above is gone.
    m_data->SetFilter(" ");
    QCOMPARE(Ids(*m_data), (QList<int>{1, 3, 4, 5, 6, 7}));
    m_data->SetFilter("id > 5");
    QCOMPARE(Ids(*m_data), (QList<int>{6, 7}));
    m_data->SetExpressionFiltered(false);
    QCOMPARE(Ids(*m_data), (QList<int>{1, 3, 4, 5, 6, 7}));
}

void TestFilterExpression::switchAndNotifications()
{
    QVERIFY(!m_data->ExpressionFiltered());
    QVERIFY(!m_data->Filtered());
    QSignalSpy reset(&*m_data, &TMemData::LayoutReset);
    m_data->SetFilter("id = 3"); // off: kept, rows untouched
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_data->RecordCount(), 5);
    m_data->SetExpressionFiltered(true);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(Ids(*m_data), QList<int>{3});
    QCOMPARE(m_data->AsString(1), QStringLiteral("Ёжиков Ёж"));
    // Setting the switch to the value it already has must not send another reset.
    m_data->SetExpressionFiltered(true);
    QCOMPARE(reset.count(), 1);
    m_data->SetFilter("id = 3 or id = 1");
    QCOMPARE(reset.count(), 2);
    QCOMPARE(m_data->AsString(1), QStringLiteral("Ёжиков Ёж")); // the current row stays current
}

void TestFilterExpression::newFieldsRecompile()
{
    m_data->SetFilter("name = 'Петров'");
    m_data->SetExpressionFiltered(true);
    QList<TField> fields = m_data->Fields();
    m_data->SetFields(fields); // same fields: the expression stays
    // Fill sets the same fields once more and loads the five people anew; a single id 4 shows that
    // the expression survived and the former rows did not.
    Fill(*m_data);
    QCOMPARE(Ids(*m_data), QList<int>{4});
    fields.removeAt(1);
    m_data->SetFields(fields); // no "name" any more: the expression is dropped
    QCOMPARE(m_data->Filter(), QString());
    m_data->Append();
    m_data->SetValue(0, 1);
    m_data->Post();
    // The new row has no name and still shows, so no old condition is left, and it is alone
    // because SetFields emptied the dataset.
    QCOMPARE(m_data->RecordCount(), 1);
}

QTEST_GUILESS_MAIN(TestFilterExpression)
#include "TestFilterExpression.moc"
