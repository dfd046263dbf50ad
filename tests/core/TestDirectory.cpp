// The client's in-memory directory: loading from VELM_BOOK, refreshing, the detail text.

#include "Directory.h"
#include "MemData.h"
#include "TestDb.h"

#include <QSignalSpy>
#include <QtTest>

class TestDirectory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fullLoad();
    void textsAsStored_data();
    void textsAsStored();
    void repeatedTextsKeptOnce();
    void emptyTableKeepsRows();
    void refreshOnlyWhenNewer();
    void detailText_data();
    void detailText();

private:
    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_client;
    TMemData m_tel;
};

void TestDirectory::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
    TestDb::CreateFullDatabase(*m_root);
    m_client = TestDb::ConnectDirectory();
}

void TestDirectory::init()
{
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK");
    m_client->LastBookChange.clear();
    m_client->LastBookId = 0;
    m_tel.SetFields(Directory::Fields());
}

void TestDirectory::fullLoad()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, TITLE, NAME, DEPT2, TEL_IN, EMAIL, DATEOP) VALUES "
                 "(7, 'Инженер', 'Петров ~ Пётр', 'Сектор 2', '123', NULL, '2026-01-02 03:04:05'),"
                 "(3, 'nUlL', NULL, 'Отдел', NULL, 'a@b', '2026-01-01 00:00:00')");
    QStringList depts;
    m_client->LoadFromSQL(m_tel, false, [&depts](const QString& d) { depts << d; });
    QCOMPARE(m_tel.RecordCount(), 2);
    QCOMPARE(depts, (QStringList{"Отдел", "Сектор 2"})); // server order
    QCOMPARE(m_client->LastBookChange, QStringLiteral("2026-01-02 03:04:05"));
    QCOMPARE(m_tel.RecNo(), 0);

    m_tel.Locate("id", 7);
    // A "~" inside a value shifts nothing; a NULL column empties only its own field.
    QCOMPARE(m_tel.AsString(Directory::Name), QStringLiteral("Петров ~ Пётр"));
    QCOMPARE(m_tel.AsString(Directory::TelIn), QStringLiteral("123"));
    QCOMPARE(m_tel.AsString(Directory::Email), QString());
    QVERIFY(m_tel.Locate("id", 3));
    QCOMPARE(m_tel.AsString(Directory::Title), QString()); // "null" in any case reads empty
    QCOMPARE(m_tel.AsString(Directory::Email), QStringLiteral("a@b"));
    QCOMPARE(m_tel.Value(Directory::Id).typeId(), QMetaType::Int);
}

void TestDirectory::textsAsStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("latin") << "ivanov@example.org";
    QTest::addRow("cyrillic with Ё") << "Ёлкина Алёна";
    QTest::addRow("outside the basic plane") << QString::fromUtf8("Smile \xF0\x9F\x98\x80 ok");
    QTest::addRow("the word null inside") << "Nullova";
    QTest::addRow("blanks kept") << "  a  ";
}

void TestDirectory::textsAsStored()
{
    // The rows are read from the client library's bytes: every alphabet the utf8mb4 table
    // holds comes back as it was written, and a text in a pooled column as well as in one of
    // unique values, each without spare room.
    QFETCH(QString, text);
    m_root->ConvertToUnicode(); // as the first save of such a text leaves the table
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, DEPT1) VALUES (1, ?, ?), (2, ?, ?)",
                 {text, text, text, text});
    m_client->LoadFromSQL(m_tel, false);
    QCOMPARE(m_tel.StorageCount(), 2);
    for (int row = 0; row < 2; ++row)
        for (int field : {int(Directory::Name), int(Directory::Dept1)}) {
            const QString stored = m_tel.StoredValue(row, field).toString();
            QCOMPARE(stored, text);
            QCOMPARE(stored.capacity(), stored.size());
        }
}

void TestDirectory::repeatedTextsKeptOnce()
{
    // Departments and positions repeat over many people: one copy of each text, shared by
    // the rows; a text read from the server keeps no spare room.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (TITLE, NAME, DEPT1) VALUES "
                 "('Инженер', 'Петров Пётр', 'Отдел кадров'),"
                 "('Инженер', 'Сидоров Иван', 'Отдел кадров'),"
                 "('Техник', 'Петров Пётр', 'Бухгалтерия')");
    m_client->LoadFromSQL(m_tel, false);
    QCOMPARE(m_tel.StorageCount(), 3);
    auto text = [&](int row, int field) { return m_tel.StoredValue(row, field).toString(); };
    QCOMPARE(text(1, Directory::Dept1), QStringLiteral("Отдел кадров"));
    QVERIFY(text(0, Directory::Dept1).isSharedWith(text(1, Directory::Dept1)));
    QVERIFY(text(0, Directory::Title).isSharedWith(text(1, Directory::Title)));
    QCOMPARE(text(2, Directory::Dept1), QStringLiteral("Бухгалтерия"));
    const QString name = text(1, Directory::Name);
    QCOMPARE(name, QStringLiteral("Сидоров Иван"));
    QCOMPARE(name.capacity(), name.size());
}

void TestDirectory::emptyTableKeepsRows()
{
    m_tel.Append();
    m_tel.SetValue(Directory::Name, "kept");
    m_tel.Post();
    m_client->LoadFromSQL(m_tel, false);
    m_client->LoadFromSQL(m_tel, true);
    QCOMPARE(m_tel.RecordCount(), 1);

    // Without the database the load fails quietly as well.
    auto nobody = std::make_unique<TAppData>(TAppData::Variant::Client);
    nobody->DoMySQLConnect("VELM_V2", "wrong", TestDb::Server());
    nobody->LoadFromSQL(m_tel, false);
    QCOMPARE(m_tel.AsString(Directory::Name), QStringLiteral("kept"));
}

void TestDirectory::refreshOnlyWhenNewer()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('a', NOW() - INTERVAL 1 HOUR)");
    m_client->LoadFromSQL(m_tel, true);
    QCOMPARE(m_tel.RecordCount(), 1);

    // A change that does not move MAX(DATEOP) is not picked up by a refresh...
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET NAME = 'b'");
    QSignalSpy reset(&m_tel, &TMemData::LayoutReset);
    m_client->LoadFromSQL(m_tel, true);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_tel.AsString(Directory::Name), QStringLiteral("a"));
    // ...a newer row is, and so is a full load.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('c', NOW())");
    m_client->LoadFromSQL(m_tel, true);
    QCOMPARE(m_tel.RecordCount(), 2);
    QCOMPARE(m_tel.AsString(Directory::Name), QStringLiteral("b"));

    // A second save within the second of the last one: its rows' DATEOP is the newest
    // already, but they are new rows with new ids, and are loaded.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) SELECT 'd', MAX(DATEOP) FROM VELM_V2.VELM_BOOK");
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK WHERE NAME <> 'd'");
    m_client->LoadFromSQL(m_tel, true);
    QCOMPARE(m_tel.RecordCount(), 1);
    QCOMPARE(m_tel.AsString(Directory::Name), QStringLiteral("d"));
    reset.clear();
    m_client->LoadFromSQL(m_tel, true); // and then nothing changed
    QCOMPARE(reset.count(), 0);
}

void TestDirectory::detailText_data()
{
    QTest::addColumn<QStringList>("values"); // title, name, tel_in, tel_g, dept1, dept2, dept3, address, room, tel_m, email
    QTest::addColumn<bool>("withPrivate");
    QTest::addColumn<QString>("expected");

    QTest::addRow("the worked example")
        << QStringList{"Инженер", "Петров Пётр", "123", "45-67-89", "Отдел 1", "Сектор 2", "", "", "12", "8-900", ""} << true
        << "Инженер: Петров Пётр.\nТелефон АТС, ГТС: 123 ,  45-67-89\n\nОтдел 1.\nСектор 2.\n\nКомната: 12\nМобильный: 8-900\n";
    QTest::addRow("e-mail after the mobile number's line break")
        << QStringList{"", "Сидоров", "", "", "", "", "", "", "567", "8-900", "s@x"} << true
        << "Сидоров.\n\n\n\n\nКомната: 567\nМобильный: 8-900\nE-mail: s@x";
    // Without a mobile number the e-mail does not run on from the room or the address.
    QTest::addRow("no mobile: e-mail on a line of its own after the room")
        << QStringList{"", "Сидоров", "", "", "", "", "", "", "567", "", "s@x"} << true
        << "Сидоров.\n\n\n\n\nКомната: 567\nE-mail: s@x";
    QTest::addRow("no mobile: e-mail on a line of its own after the address")
        << QStringList{"", " Сидоров ", "", "", "", "", "", "ул. Мира", "", "", "s@x"} << true
        << "Сидоров.\n\n\n\n\nул. Мира.\nE-mail: s@x";
    QTest::addRow("e-mail alone") << QStringList{"", "", "", "", "", "", "", "", "", "", " s@x "} << true
                                  << "E-mail: s@x";
    QTest::addRow("mobile alone keeps its line breaks")
        << QStringList{"", "", "", "", "", "", "", "", "", "8-900", ""} << true << "\nМобильный: 8-900\n";
    QTest::addRow("private data hidden")
        << QStringList{"", "Сидоров", "", "", "", "", "", "", "", "8-900", "s@x"} << false
        << "Сидоров.";
    QTest::addRow("empty record") << QStringList(11) << true << "";
}

void TestDirectory::detailText()
{
    QFETCH(QStringList, values);
    QFETCH(bool, withPrivate);
    QFETCH(QString, expected);
    const QList<int> fields = {Directory::Title, Directory::Name, Directory::TelIn, Directory::TelG,
                               Directory::Dept1, Directory::Dept2, Directory::Dept3, Directory::Address,
                               Directory::Room, Directory::TelM, Directory::Email};
    TMemData tel;
    tel.SetFields(Directory::Fields());
    tel.Append();
    for (int i = 0; i < fields.size(); ++i)
        tel.SetValue(fields[i], values[i]);
    tel.Post();
    QCOMPARE(Directory::DetailText(tel, withPrivate), expected);
}

QTEST_GUILESS_MAIN(TestDirectory)
#include "TestDirectory.moc"
