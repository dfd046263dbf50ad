// The in-memory dataset: what the grid, the directory and the administration buffer rely on.

#include "MemData.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// id, name, tel_in
void Fill(TMemData& m, const QList<std::pair<int, QString>>& rows)
{
    // The tests use the positions set here as bare numbers: 0 is id, 1 is name, 2 is tel_in.
    // Filling the same dataset again starts over, as sortIgnoresCaseAndIsStable relies on: after
    // its second Fill it expects the three new rows and none of the old ones.
    m.SetFields({{QStringLiteral("id"), FieldType::Integer},
                 {QStringLiteral("name"), FieldType::String, 100, QStringLiteral("ФИО")},
                 {QStringLiteral("tel_in"), FieldType::String, 10}});
    m.DisableControls();
    for (const auto& [id, name] : rows) {
        m.Append();
        m.SetValue(0, id);
        m.SetValue(1, name);
        // Derived from the id, so id 1 gets "101".
        m.SetValue(2, QString::number(100 + id));
        m.Post();
    }
    m.EnableControls();
    // The appends leave the cursor on the last row. Going back to the first gives the tests a
    // known start: appendPostAndCursor reads the first name straight after this.
    m.First();
}

// Reads by visible index, so the list reflects the sort and filter in force. Callers go on to read
// the current record afterwards, so this must not move the cursor.
QStringList Names(TMemData& m)
{
    QStringList names;
    for (int i = 0; i < m.RecordCount(); ++i)
        names << m.ValueAt(i, 1).toString();
    return names;
}
} // namespace

// Each test slot builds its own TMemData, so no rows, filter or order carry over from one to the
// next. Qt Test runs a slot once per row of the table its _data namesake fills.
class TestMemData : public QObject
{
    Q_OBJECT
private slots:
    void appendPostAndCursor();
    void editCancelDelete();
    void trailingFieldsWithoutValue();
    void locate_data();
    void locate();
    void bookmarks();
    void sortIgnoresCaseAndIsStable();
    void sortOrderOfValues_data();
    void sortOrderOfValues();
    void filterCallbackAndSwitch();
    void suspendedNotificationsAreCoalesced();
    void visibleRowsFromOutside();
    void fieldByNameRaises();
};

void TestMemData::appendPostAndCursor()
{
    TMemData m;
    // Connected before Fill, so the signals of the filling count too; the check below therefore
    // asks for more than zero and not for an exact number.
    QSignalSpy scroll(&m, &TMemData::AfterScroll);
    Fill(m, {{1, QStringLiteral("Иванов")}, {2, QStringLiteral("Петров")}, {3, QStringLiteral("Сидоров")}});
    QCOMPARE(m.RecordCount(), 3);
    QCOMPARE(m.AsString(QStringLiteral("name")), QStringLiteral("Иванов"));
    // Field names are looked up without regard to letter case: "ID" finds "id".
    QCOMPARE(m.AsInteger(QStringLiteral("ID")), 1);
    QVERIFY(!m.Eof());

    QStringList walked;
    for (m.First(); !m.Eof(); m.Next())
        walked << m.AsString(1);
    QCOMPARE(walked, Names(m));
    // The Next that raises Eof leaves the cursor on the last record, so after walking three
    // records it stands at 2, and Prior leads to 1, not back to 2.
    QCOMPARE(m.RecNo(), 2);
    m.Prior();
    QCOMPARE(m.RecNo(), 1);
    QVERIFY(scroll.count() > 0);

    // Values read during an insert come from the record buffer.
    m.Append();
    m.SetValue(QStringLiteral("name"), QStringLiteral("Новый"));
    QCOMPARE(m.AsString(QStringLiteral("name")), QStringLiteral("Новый"));
    // A record being inserted is not counted until Post: three here, four afterwards, with the
    // cursor on the new one at index 3.
    QCOMPARE(m.RecordCount(), 3);
    m.Post();
    QCOMPARE(m.RecordCount(), 4);
    QCOMPARE(m.RecNo(), 3);
    // The id was never set for this record. It reads as an invalid QVariant, and as an empty
    // string when asked for as text.
    QCOMPARE(m.Value(QStringLiteral("id")), QVariant());
    QCOMPARE(m.AsString(QStringLiteral("id")), QString());
}

void TestMemData::editCancelDelete()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}});
    // Created after Fill, so the appended rows do not count. The single signal expected below
    // belongs to the posted edit; the cancelled one must send none.
    QSignalSpy rowChanged(&m, &TMemData::RowChanged);
    m.SetRecNo(1);
    m.Edit();
    m.SetValue(1, QStringLiteral("B"));
    m.Cancel();
    QCOMPARE(m.AsString(1), QStringLiteral("b"));
    m.SetValue(1, QStringLiteral("B")); // starts the edit itself
    m.Post();
    QCOMPARE(m.AsString(1), QStringLiteral("B"));
    QCOMPARE(rowChanged.count(), 1);

    // Moving away posts a pending edit, as a grid's cursor does.
    m.SetValue(1, QStringLiteral("BB"));
    m.Next();
    // Read by index, because the cursor has already moved on to row 2.
    QCOMPARE(m.ValueAt(1, 1).toString(), QStringLiteral("BB"));

    // A pending edit that takes its row out of the filter is posted before a move is worked
    // out, so the move lands on the record it named.
    m.SetOnFilterRecord([](const TMemData& d, int row) { return d.StorageText(row, 1) != QStringLiteral("gone"); });
    m.Append();
    m.SetValue(1, QStringLiteral("d"));
    m.Post();
    // All four rows (a, BB, c, d) pass the filter at this point; it is the edit below that makes
    // one of them fail.
    m.SetFiltered(true);
    m.First();
    m.SetValue(1, QStringLiteral("gone"));
    // Before the post "c" is visible row 2; once "gone" has left, it is row 1 and "d" is row 2. A
    // position worked out before the post would land on "d".
    QVERIFY(m.Locate("name", "c"));
    QCOMPARE(m.AsString(1), QStringLiteral("c"));
    // The renamed row can be located again only with the filter off. It gets its old name back,
    // and "d" is removed, so the deletions below start from a, BB, c.
    m.SetFiltered(false);
    m.Locate("name", "gone");
    m.SetValue(1, QStringLiteral("a"));
    // This move also posts the pending rename to "a".
    m.Locate("name", "d");
    m.Delete();

    m.SetRecNo(1);
    m.Delete();
    QCOMPARE(Names(m), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // After a delete the cursor keeps its index, so the following record becomes current: "BB" was
    // at 1, now "c" is. When the last row is deleted, as happens next, there is no following
    // record and the cursor steps back to "a".
    QCOMPARE(m.AsString(1), QStringLiteral("c"));
    m.Delete();
    QCOMPARE(m.AsString(1), QStringLiteral("a"));
    m.Delete();
    QVERIFY(m.IsEmpty());
    // An empty dataset has no current record: the index is -1, and Eof and Bof hold together.
    QCOMPARE(m.RecNo(), -1);
    QVERIFY(m.Eof() && m.Bof());
    m.Delete(); // nothing to delete: no effect
    m.EmptyTable();
    QCOMPARE(m.StorageCount(), 0);
}

void TestMemData::trailingFieldsWithoutValue()
{
    // Rows keep no room for the trailing fields nobody set; reading, writing quietly and
    // editing them works as for any field.
    TMemData m;
    m.SetFields({{QStringLiteral("id"), FieldType::Integer},
                 {QStringLiteral("name"), FieldType::String, 100},
                 {QStringLiteral("st"), FieldType::Integer},
                 {QStringLiteral("st_timer"), FieldType::Integer}});
    // Fields 2 and 3 are left unset on purpose, which makes both rows short.
    for (int id : {1, 2}) {
        m.Append();
        m.SetValue(0, id);
        m.SetValue(1, QStringLiteral("Иванов"));
        m.Post();
    }
    QVERIFY(!m.StoredValue(0, 2).isValid());
    QVERIFY(!m.StorageValue(0, 3).isValid());
    QCOMPARE(m.StorageText(0, 3), QString());
    // Writes into the stored row directly, with no Edit or Post. Field 2 lies between the set
    // fields and the new one, so the row has to grow past it, yet it must still read as having no
    // value; the other row must not change.
    m.SetStorageValue(0, 3, 7);
    QCOMPARE(m.StoredValue(0, 3).toInt(), 7);
    QVERIFY(!m.StoredValue(0, 2).isValid());
    QVERIFY(!m.StoredValue(1, 3).isValid());

    m.SetRecNo(1);
    QVERIFY(!m.Value(3).isValid());
    m.SetValue(3, 5); // an edit of a row stored short
    QCOMPARE(m.Value(QStringLiteral("st_timer")).toInt(), 5);
    m.Post();
    QCOMPARE(m.StoredValue(1, 3).toInt(), 5);
    // Making the short row longer must not lose the values it already held.
    QCOMPARE(m.StoredValue(1, 1).toString(), QStringLiteral("Иванов"));
    // A value set back to none shortens the row again.
    m.SetValue(3, QVariant());
    m.Post();
    QVERIFY(!m.StoredValue(1, 3).isValid());
    QCOMPARE(m.AsInteger(QStringLiteral("id")), 2);

    // The order and the filter expression read them as empty values.
    m.SortOnField(QStringLiteral("st_timer"), false);
    // Descending puts 7 ahead of the missing value, so id 1 leads. Ascending would put id 2 first.
    QCOMPARE(m.ValueAt(0, 0).toInt(), 1);
    m.SetFilter(QStringLiteral("st_timer = 7"));
    // Setting the expression does not apply it; this switch does. It is separate from SetFiltered,
    // which works with the callback.
    m.SetExpressionFiltered(true);
    QCOMPARE(m.RecordCount(), 1);
    QCOMPARE(m.ValueAt(0, 0).toInt(), 1);
}

void TestMemData::locate_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("expectedRow"); // -1: not found, cursor stays

    QTest::addRow("exact") << "Петров Пётр" << false << false << 1;
    QTest::addRow("other case, insensitive") << "петров пётр" << true << false << 1;
    QTest::addRow("other case, sensitive") << "петров пётр" << false << false << -1;
    // "Сидор" is the start of row 2's name, but without partial the whole text has to match.
    QTest::addRow("prefix without partial") << "Сидор" << true << false << -1;
    QTest::addRow("prefix, partial, mixed case") << "сИДОР" << true << true << 2;
    QTest::addRow("missing") << "Кузнецов" << true << true << -1;
}

void TestMemData::locate()
{
    QFETCH(QString, value);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, partial);
    QFETCH(int, expectedRow);
    TMemData m;
    Fill(m, {{1, QStringLiteral("Иванов Иван")}, {2, QStringLiteral("Петров Пётр")}, {3, QStringLiteral("Сидоров Сидор")}});
    // Starts on the last row, so that a miss can be told by the cursor still being at 2. The
    // partial match also expects row 2; there the return value makes the difference.
    m.Last();
    QCOMPARE(m.Locate(QStringLiteral("name"), value, {caseInsensitive, partial}), expectedRow >= 0);
    QCOMPARE(m.RecNo(), expectedRow >= 0 ? expectedRow : 2);
    // An integer field is searched by an integer value, and from wherever the first search left
    // the cursor.
    QVERIFY(m.Locate(QStringLiteral("id"), 2));
    QCOMPARE(m.RecNo(), 1);
}

void TestMemData::bookmarks()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("c")}, {2, QStringLiteral("a")}, {3, QStringLiteral("b")}});
    m.SetRecNo(2);
    // Taken on "b" at index 2. Sorting moves "b" to index 1, so the bookmark has to follow the
    // record and not the position.
    const auto mark = m.GetBookmark();
    m.SortOnField(QStringLiteral("name"));
    m.First();
    QVERIFY(m.GotoBookmark(mark));
    QCOMPARE(m.AsString(1), QStringLiteral("b"));

    // A bookmark of a filtered-out row is not valid until the row shows again.
    m.SetOnFilterRecord([](const TMemData& d, int row) { return d.StorageText(row, 1) != QStringLiteral("b"); });
    m.SetFiltered(true);
    QVERIFY(!m.BookmarkValid(mark));
    QVERIFY(!m.GotoBookmark(mark));
    m.SetFiltered(false);
    QVERIFY(m.GotoBookmark(mark));
    // The cursor is on the bookmarked record after the jump above, so this removes that very
    // record, and the bookmark is no longer valid even with the filter off.
    m.Delete();
    QVERIFY(!m.BookmarkValid(mark));
}

void TestMemData::sortIgnoresCaseAndIsStable()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("б")}, {2, QStringLiteral("А")}, {3, QStringLiteral("Б")}, {4, QStringLiteral("а")}, {5, QString()}});
    m.SetRecNo(2); // "Б", id 3
    m.SortOnField(QStringLiteral("name"));
    QStringList ids;
    for (int i = 0; i < m.RecordCount(); ++i)
        ids << m.ValueAt(i, 0).toString();
    // Empty first; equal keys in their earlier order.
    QCOMPARE(ids, (QStringList{"5", "2", "4", "1", "3"}));
    QCOMPARE(m.AsInteger(QStringLiteral("id")), 3); // the cursor stays on its record

    m.SortOnField(QStringLiteral("name"), false);
    ids.clear();
    for (int i = 0; i < m.RecordCount(); ++i)
        ids << m.ValueAt(i, 0).toString();
    // Descending is not the ascending list reversed, which would give 3, 1, 4, 2, 5: among equal
    // names the earlier row still comes first.
    QCOMPARE(ids, (QStringList{"1", "3", "2", "4", "5"}));

    // Integer fields sort by value, not by text.
    Fill(m, {{10, QStringLiteral("x")}, {9, QStringLiteral("y")}, {100, QStringLiteral("z")}});
    // As texts the order would be 10, 100, 9, that is x, z, y.
    m.SortOnField(QStringLiteral("id"));
    QCOMPARE(Names(m), (QStringList{"y", "x", "z"}));
}

void TestMemData::sortOrderOfValues_data()
{
    QTest::addColumn<int>("type"); // FieldType
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<int>>("ascending"); // positions in values, in sorted order

    const int text = int(FieldType::String);
    // Sorted, this reads Ежов, Елисеев, Ёлкин, Жуков, Яковлев. Ё counts as Е, so the second
    // letters of Елисеев and Ёлкин are no tie: и and л differ only after the shared л, where и
    // precedes к.
    QTest::addRow("Ё stands with Е, not after Я")
        << text << QVariantList{"Яковлев", "Ёлкин", "Жуков", "Елисеев", "Ежов"} << QList<int>{4, 3, 1, 2, 0};
    QTest::addRow("lower-case ё too")
        << text << QVariantList{"ёлкина", "Юрьев", "елизаров"} << QList<int>{2, 0, 1};
    QTest::addRow("letter case ignored, equal keys keep their order")
        << text << QVariantList{"петров", "Петров", "ПЕТРОВ", "Павлов"} << QList<int>{3, 0, 1, 2};
    // Neither is set aside; Windows' own order puts the hyphen before the blank.
#ifdef Q_OS_WIN
    const QList<int> punctuation{1, 2, 0};
#else
    // Blank, then hyphen, then letter. Were the two marks skipped, Иванова would come first, since
    // "а" precedes "П"; in both lists it comes last.
    const QList<int> punctuation{2, 1, 0};
#endif
    QTest::addRow("blank and hyphen are not ignored")
        << text << QVariantList{"Иванова", "Иванов-Петров", "Иванов Пётр"} << punctuation;
    // "10" is the beginning of "100" and so precedes it; "9" comes last because its first digit is
    // greater than 1.
    QTest::addRow("digits in a text compare one by one")
        << text << QVariantList{"9", "100", "10"} << QList<int>{2, 1, 0};
    QTest::addRow("no value, then the empty text")
        << text << QVariantList{"Б", QVariant(), "", "а"} << QList<int>{1, 2, 3, 0};
    QTest::addRow("integers by value")
        << int(FieldType::Integer) << QVariantList{10, 9, 100, -1} << QList<int>{3, 1, 0, 2};
    // A missing value stands before negative numbers too, so it is not treated as 0.
    QTest::addRow("floats by value")
        << int(FieldType::Float) << QVariantList{2.5, -3.0, 10.0, QVariant()} << QList<int>{3, 1, 0, 2};
    QTest::addRow("dates by date")
        << int(FieldType::Date)
        << QVariantList{QDate(2008, 1, 1), QDate(2007, 12, 31), QDate(2007, 5, 12), QVariant()}
        << QList<int>{3, 2, 1, 0};
    // Two of the values share a day, so the time has to decide between them.
    QTest::addRow("date-times by moment")
        << int(FieldType::DateTime)
        << QVariantList{QDateTime(QDate(2007, 5, 12), QTime(10, 0)), QDateTime(QDate(2007, 5, 12), QTime(9, 30)),
                        QDateTime(QDate(2006, 12, 1), QTime(23, 59))}
        << QList<int>{2, 1, 0};
}

void TestMemData::sortOrderOfValues()
{
    QFETCH(int, type);
    QFETCH(QVariantList, values);
    QFETCH(QList<int>, ascending);
    TMemData m;
    // "pos" remembers where each value stood before the sort; reading it back in sorted order
    // gives the list of positions to compare.
    m.SetFields({{QStringLiteral("pos"), FieldType::Integer}, {QStringLiteral("v"), FieldType(type), 100}});
    for (int i = 0; i < values.size(); ++i) {
        m.Append();
        m.SetValue(0, i);
        m.SetValue(1, values[i]);
        m.Post();
    }
    m.SortOnField(QStringLiteral("v"));
    QList<int> order;
    for (int i = 0; i < m.RecordCount(); ++i)
        order << m.ValueAt(i, 0).toInt();
    QCOMPARE(order, ascending);
}

void TestMemData::filterCallbackAndSwitch()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("Анна")}, {2, QStringLiteral("Борис")}, {3, QStringLiteral("Алла")}});
    // The callback below captures this by reference, so it must outlive the filter's use, and
    // changing it later changes what the filter accepts.
    QString prefix = QStringLiteral("А");
    m.SetOnFilterRecord([&prefix](const TMemData& d, int row) { return d.StorageText(row, 1).startsWith(prefix); });
    m.SetFilter(QStringLiteral(" name = 'A' ")); // kept, not evaluated
    // Neither the callback nor the expression has an effect until a switch is turned on.
    QCOMPARE(m.RecordCount(), 3);
    m.SetFiltered(true);
    QCOMPARE(Names(m), (QStringList{"Анна", "Алла"}));
    QCOMPARE(m.Filter(), QStringLiteral(" name = 'A' "));

    // A posted record that the filter refuses leaves the visible rows.
    m.Append();
    m.SetValue(1, QStringLiteral("Виктор"));
    m.Post();
    // The refused record is stored all the same: four rows in storage, two of them visible.
    QCOMPARE(m.RecordCount(), 2);
    QCOMPARE(m.StorageCount(), 4);
    m.First();
    m.SetValue(1, QStringLiteral("Яна"));
    m.Post();
    QCOMPARE(Names(m), QStringList{"Алла"});

    prefix = QStringLiteral("В");
    // The dataset cannot notice that the captured prefix changed, so the callback has to be run
    // again over the stored rows, including those hidden so far.
    m.Refilter();
    QCOMPARE(Names(m), QStringList{"Виктор"});
    m.SetFiltered(false);
    QCOMPARE(m.RecordCount(), 4);
}

void TestMemData::suspendedNotificationsAreCoalesced()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}});
    // Both spies are created after Fill, so their counts cover just the suspended stretch.
    QSignalSpy reset(&m, &TMemData::LayoutReset);
    QSignalSpy scroll(&m, &TMemData::AfterScroll);
    m.SetOnFilterRecord([](const TMemData& d, int row) { return d.StorageText(row, 1) == QStringLiteral("b"); });
    m.DisableControls();
    // The calls nest: two here need two EnableControls before anything is sent.
    m.DisableControls();
    m.SetFiltered(true);
    m.SetFiltered(false);
    for (int i = 0; i < 100; ++i) {
        m.Append();
        m.SetValue(1, QString::number(i));
        m.Post();
    }
    m.First();
    m.EnableControls();
    QCOMPARE(reset.count(), 0); // still suspended once
    QVERIFY(m.ControlsDisabled());
    m.EnableControls();
    // Two filter switches, a hundred posts and a move come down to one reset and one scroll.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(scroll.count(), 1);
    QCOMPARE(m.RecordCount(), 102);
    m.EnableControls(); // unbalanced: ignored
    QVERIFY(!m.ControlsDisabled());
}

void TestMemData::visibleRowsFromOutside()
{
    TMemData m;
    Fill(m, {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}, {4, QStringLiteral("d")}});
    m.SetRecNo(2); // "c"
    QSignalSpy reset(&m, &TMemData::LayoutReset);
    // The numbers are storage rows, not visible ones. The current record "c" is storage row 2 and
    // stays current, though its visible index changes from 2 to 1.
    m.SetVisibleRows({0, 2});
    QCOMPARE(Names(m), (QStringList{"a", "c"}));
    QCOMPARE(m.AsString(1), QStringLiteral("c"));
    QCOMPARE(m.VisibleIndexOf(2), 1);
    QCOMPARE(m.VisibleIndexOf(1), -1);
    QCOMPARE(reset.count(), 1);
    m.SetVisibleRows({1});
    // The current record "c" is no longer shown, so the cursor goes to a row that is.
    QCOMPARE(m.AsString(1), QStringLiteral("b"));
    m.SetVisibleRows({});
    QVERIFY(m.IsEmpty());
    // With no current record a read gives an empty text and does not fail.
    QCOMPARE(m.AsString(1), QString());

    // The record filter switched on with its rows known: the switch is on, so switching it off
    // brings every row back and an edit is judged by the callback.
    m.SetOnFilterRecord([](const TMemData& d, int row) { return d.StorageText(row, 1) != QStringLiteral("b"); });
    // The list agrees with the callback, which refuses storage row 1.
    m.SetFilteredRows({0, 2, 3});
    QVERIFY(m.Filtered());
    QCOMPARE(Names(m), (QStringList{"a", "c", "d"}));
    // Visible index 1 is "c", storage row 2. Renamed to "b", it is refused by the callback and
    // leaves on Post.
    m.SetRecNo(1);
    m.SetValue(1, QStringLiteral("b"));
    m.Post();
    QCOMPARE(Names(m), (QStringList{"a", "d"}));
    m.SetFiltered(false);
    QCOMPARE(Names(m), (QStringList{"a", "b", "b", "d"}));
}

void TestMemData::fieldByNameRaises()
{
    TMemData m;
    // The fields alone are needed here, so no rows are added.
    Fill(m, {});
    QCOMPARE(m.FieldIndex(QStringLiteral("NAME")), 1);
    QCOMPARE(m.FieldIndex(QStringLiteral("nope")), -1);
    // Two ways to handle an unknown name: FieldIndex returns -1, FieldByName throws.
    QVERIFY_THROWS_EXCEPTION(FieldNotFound, m.FieldByName(QStringLiteral("nope")));
    QCOMPARE(m.Field(1).Label(), QStringLiteral("ФИО"));
    // A field defined without a label shows its name instead.
    QCOMPARE(m.Field(2).Label(), QStringLiteral("tel_in"));
}

QTEST_GUILESS_MAIN(TestMemData)
#include "TestMemData.moc"
