// The model adapter between the in-memory dataset and the grid, checked by Qt's model tester
// while the dataset changes in the ways the windows change it.

#include "GridColumns.h"
#include "GridModel.h"
#include "GridTestData.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestGridModel : public QObject
{
    Q_OBJECT
private slots:
    void followsTheDataset();
};

void TestGridModel::followsTheDataset()
{
    TMemData data;
    GridTestData::Fill(data);
    TDBGridColumns columns([](ColumnChange) {});
    columns.Add("name", "ФИО", 190);
    columns.Add("tel_in", "АТС", 41).SetAlignment(Qt::AlignRight);
    columns.Add("nosuchfield", "?", 20);
    TGridModel model(columns);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetData(&data);

    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.index(1, 0).data().toString(), "иванов Иван");
    QCOMPARE(model.index(1, 2).data().toString(), QString());
    QCOMPARE(model.FieldOf(2), -1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "ФИО");
    QVERIFY(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);

    // A filter result is one reset, and rows are the dataset's visible rows.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    data.SetVisibleRows({1, 3, 4});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data().toString(), "Сидоров Семён");

    // Editing one row announces that row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    data.SetRecNo(1);
    data.SetValue("name", "ИВАНОВА Анна Петровна");
    data.Post();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.index(1, 0).data().toString(), "ИВАНОВА Анна Петровна");

    // Marks written quietly over many rows are announced once, for the whole table.
    changed.clear();
    data.SetStorageValue(4, data.FieldIndex("name"), "Сидоров-Петров");
    data.AnnounceValues();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(2, 2));
    QCOMPARE(model.index(2, 0).data().toString(), "Сидоров-Петров");

    // Writing through the model when the grid edits.
    model.SetEditable(true);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
    QVERIFY(model.setData(model.index(0, 1), "999"));
    QCOMPARE(data.AsString("tel_in"), "999");
    QCOMPARE(data.RecNo(), 0);

    data.SetFiltered(false);
    data.SetVisibleRows({0, 1, 2, 3, 4, 5});
    data.Append();
    data.SetValue("name", "Новый");
    data.Post();
    QCOMPARE(model.rowCount(), 7);

    columns.Delete(2);
    model.ColumnsChanged();
    QCOMPARE(model.columnCount(), 2);

    data.EmptyTable();
    QCOMPARE(model.rowCount(), 0);
    model.SetData(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestGridModel)
#include "TestGridModel.moc"
