// The field locator: moving a dataset to the first record that begins with the typed text.

#include "GridTestData.h"
#include "NvDBLocator.h"

#include <QSignalSpy>
#include <QtTest>

// Drives a field locator bound to an in-memory dataset and checks which record is current after
// each text it is given. Qt Test runs a slot once for each row its _data partner adds, and each
// run builds its own dataset and locator, so no position or text carries over between rows. Text
// is matched as a prefix, ignoring case; in a date field a complete date is looked up as a day
// instead. ReadDate, which parses typed dates, is tested without a dataset.
class TestNvDBLocator : public QObject
{
    Q_OBJECT
private slots:
    void textSearch();
    void nothingToSearch_data();
    void nothingToSearch();
    void dateField_data();
    void dateField();
    void readDate_data();
    void readDate();
};

void TestNvDBLocator::textSearch()
{
    TMemData data;
    GridTestData::Fill(data);
    TNvDBLocator locator;
    locator.SetDataSource(&data);
    // The field's name is matched without regard to case: the checks below read the same field as
    // "name".
    locator.SetDataField("NAME");
    QSignalSpy changes(&locator, &TNvDBLocator::Change);
    QSignalSpy scrolls(&data, &TMemData::AfterScroll);

    locator.setText("ив");
    QCOMPARE(data.AsString("name"), "иванов Иван");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(scrolls.count(), 1); // the walk over the rows is announced once
    locator.setText("ИВАНОВА");
    QCOMPARE(data.AsString("name"), "ИВАНОВА Анна");
    locator.setText("Иван"); // the current record begins so: it stays
    // "Иван" fits "ИВАНОВА" only when case is ignored. "иванов Иван" fits as well, so staying here
    // shows that the current record is preferred to another match.
    QCOMPARE(data.AsString("name"), "ИВАНОВА Анна");
    locator.setText("Яковлев"); // no record begins so
    QCOMPARE(data.AsString("name"), "ИВАНОВА Анна");
    // The event fired for each of the four texts, also for "Иван", which moved nothing, and
    // "Яковлев", which was not found.
    QCOMPARE(changes.count(), 4);

    // Clearing the text neither moves nor fires the change event.
    data.First();
    locator.clear();
    QCOMPARE(data.RecNo(), 0);
    QCOMPARE(changes.count(), 4);

    // A numeric field is searched by its text.
    locator.SetDataField("tel_in");
    locator.setText("21");
    QCOMPARE(data.AsString("name"), "Иваненко Ольга");
}

void TestNvDBLocator::nothingToSearch_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("bound");
    // The event needs an active locator, a field name and a dataset. A name the dataset lacks does
    // not hold it back, so only the last row expects it.
    QTest::addColumn<bool>("changeFires");
    QTest::addRow("inactive") << false << "name" << true << false;
    QTest::addRow("no field set") << true << "" << true << false;
    QTest::addRow("no dataset") << true << "name" << false << false;
    QTest::addRow("field the dataset lacks") << true << "nosuch" << true << true;
}

void TestNvDBLocator::nothingToSearch()
{
    QFETCH(bool, active);
    QFETCH(QString, field);
    QFETCH(bool, bound);
    QFETCH(bool, changeFires);
    TMemData data;
    GridTestData::Fill(data);
    TNvDBLocator locator;
    locator.SetActive(active);
    locator.SetDataField(field);
    if (bound)
        locator.SetDataSource(&data);
    // Attached after the setup, so the count holds only what setText fires.
    QSignalSpy changes(&locator, &TNvDBLocator::Change);
    locator.setText("Сид");
    QCOMPARE(data.RecNo(), 0);
    QCOMPARE(changes.count(), changeFires ? 1 : 0);
}

void TestNvDBLocator::dateField_data()
{
    // start and recNo count from 0, the records listed below from 1: recNo 3 is record 4,
    // 01.01.2008.
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("recNo"); // after each text
    // Records 1..6 hold 10.05.2007, 12.05.2007, 12.05.2007, 01.01.2008, 12.05.2007, 03.03.2009.
    QTest::addRow("day and month alone do nothing, the full date moves")
        << 0 << QStringList{"12.05", "12.05.2", "12.05.2007"} << QList<int>{0, 0, 1};
    // "1" already fits 10.05.2007, so position 0 stays; "12" fits record 2 first, and the longer
    // texts keep it.
    QTest::addRow("typing digit by digit")
        << 0 << QStringList{"1", "12", "12.", "12.05.200", "12.05.2007"}
        << QList<int>{0, 1, 1, 1, 1};
    QTest::addRow("a part of a date is a text prefix")
        << 0 << QStringList{"0", "01.0"} << QList<int>{3, 3};
    // Records 2, 3 and 5 share this day; a search that ignored the current record would end at 1,
    // not 4.
    QTest::addRow("the current record of that day stays")
        << 4 << QStringList{"12.05.2007"} << QList<int>{4};
    QTest::addRow("a day nobody has leaves the record")
        << 2 << QStringList{"13.05.2007", "31.02.2007"} << QList<int>{2, 2};
    QTest::addRow("a date before the current record is found")
        << 5 << QStringList{"10.05.2007"} << QList<int>{0};
}

void TestNvDBLocator::dateField()
{
    QFETCH(int, start);
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, recNo);
    TMemData data;
    GridTestData::Fill(data);
    data.SetRecNo(start);
    TNvDBLocator locator;
    locator.SetDataSource(&data);
    locator.SetDataField("dt");
    // One locator takes the texts in turn, so each expected position builds on the one before. The
    // message names the text that failed.
    for (int i = 0; i < typed.size(); ++i) {
        locator.setText(typed[i]);
        QVERIFY2(data.RecNo() == recNo[i], qPrintable(typed[i]));
    }
}

void TestNvDBLocator::readDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    const QDate today(2024, 6, 15);
    QTest::addRow("full") << "12.05.2007" << QDate(2007, 5, 12);
    QTest::addRow("numbers between separators") << "1.5.2007" << QDate(2007, 5, 1);
    QTest::addRow("no year: this year") << "12.05" << QDate(2024, 5, 12);
    QTest::addRow("two-digit year, this century") << "12.05.07" << QDate(2007, 5, 12);
    QTest::addRow("two-digit year, last century") << "12.05.80" << QDate(1980, 5, 12);
    QTest::addRow("no such day") << "31.02.2007" << QDate();
    QTest::addRow("no such month") << "12.13.2007" << QDate();
    QTest::addRow("year 0") << "12.05.0000" << QDate();
    QTest::addRow("letters") << "1a.05.2007" << QDate();
    QTest::addRow("one number") << "12" << QDate();
    QTest::addRow("four parts") << "1.2.3.4" << QDate();
    QTest::addRow("empty") << "" << QDate();
    Q_UNUSED(today);
}

void TestNvDBLocator::readDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // The fixed third argument plays today, so "12.05" gives 12.05.2024 in any year the test runs.
    // A refused text gives a null QDate, which equals the QDate() of its row.
    QCOMPARE(TNvDBLocator::ReadDate(text, "dd.MM.yyyy", QDate(2024, 6, 15)), date);
}

QTEST_MAIN(TestNvDBLocator)
#include "TestNvDBLocator.moc"
