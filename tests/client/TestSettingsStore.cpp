// The per-user settings store: typed values, placements by form class, the product's location.

#include "SettingsStore.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Checks the settings store by writing through one store object, letting it go out of scope and
// reading the same INI file with a second one, so what is compared has been through the disk. The
// tests that use this file delete it first, as they share one path in a temporary directory.
// Placements are stored under the dialog's class name, which is why the probe dialog is a class of
// its own. The last test moves the places where QSettings looks and does not move them back.
class TPlacementProbe : public QDialog
{
    Q_OBJECT
};
} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typedValues_data();
    void typedValues();
    void textLists_data();
    void textLists();
    void placementKeptPerFormClass();
    void clearRemovesEverything();
    void productLocation();

private:
    QString FilePath() const { return m_dir.filePath("settings.ini"); }
    QTemporaryDir m_dir;
};

void TestSettingsStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSettingsStore::typedValues_data()
{
    // stored: what the file holds (written through SetText); read: what each getter returns
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("number");
    // fallbacks for the getters: flag true, number -7
    QTest::addRow("missing") << QString() << "fallback" << true << -7;
    QTest::addRow("Cyrillic text") << "Иванов И.И." << "Иванов И.И." << true << -7;
    QTest::addRow("true") << "true" << "true" << true << -7;
    QTest::addRow("false") << "false" << "false" << false << -7;
    QTest::addRow("0 is false") << "0" << "0" << false << 0;
    // The text keeps its blanks while the number is read without them: Text gives " 42 ", Number
    // gives 42.
    QTest::addRow("number with blanks") << " 42 " << " 42 " << true << 42;
    QTest::addRow("negative") << "-3" << "-3" << true << -3;
    // A number must fill the whole text: the leading 12 is not taken and the fallback -7 comes
    // back.
    QTest::addRow("not a number") << "12abc" << "12abc" << true << -7;
    // An empty text is a stored value: Text returns it and not the fallback, while Number has
    // nothing to parse and falls back to -7.
    QTest::addRow("empty text") << "" << "" << true << -7;
}

void TestSettingsStore::typedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(bool, flag);
    QFETCH(int, number);
    QFile::remove(FilePath());
    {
        SettingsStore store(FilePath());
        // The test is for null, not empty: only the "missing" row has a null text, and the "empty
        // text" row must still be written.
        if (!stored.isNull())
            store.SetText("TFormMain", "Value", stored);
    }
    const SettingsStore reread(FilePath());
    QCOMPARE(reread.Contains("TFormMain", "Value"), !stored.isNull());
    QCOMPARE(reread.Text("TFormMain", "Value", "fallback"), text);
    QCOMPARE(reread.Flag("TFormMain", "Value", true), flag);
    QCOMPARE(reread.Number("TFormMain", "Value", -7), number);
    // Sections keep their values apart.
    QCOMPARE(reread.Text("TFormLogVelm", "Value", "other"), QString("other"));
}

void TestSettingsStore::textLists_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addRow("empty") << QStringList{};
    QTest::addRow("one text") << QStringList{"Иванов"};
    QTest::addRow("one text with a comma") << QStringList{"Иванов, Пётр"};
    QTest::addRow("separators and quotes inside")
        << QStringList{"a,b", "semi;colon", "\"quoted\"", "back\\slash", "пётр/иван"};
    QTest::addRow("blanks kept") << QStringList{" иван", "иван ", "  "};
    // QSettings marks typed values in INI files with a leading @, so texts that look like such
    // marks must be escaped to come back as texts.
    QTest::addRow("the store's own markers") << QStringList{"@Invalid()", "@ByteArray(x)", "@"};
    QTest::addRow("an empty text among others") << QStringList{"иван", "", "петров"};
}

// Lists come back as they were written, whatever their texts hold.
void TestSettingsStore::textLists()
{
    QFETCH(QStringList, texts);
    QFile::remove(FilePath());
    {
        SettingsStore store(FilePath());
        store.SetTexts("TFormMain", "List", texts);
    }
    const SettingsStore reread(FilePath());
    QCOMPARE(reread.Texts("TFormMain", "List"), texts);
    // A list never written reads as empty, so Texts alone cannot tell it from a stored empty list.
    QVERIFY(reread.Texts("TFormMain", "Missing").isEmpty());
}

void TestSettingsStore::placementKeptPerFormClass()
{
    QFile::remove(FilePath());
    {
        SettingsStore store(FilePath());
        TPlacementProbe probe;
        probe.setGeometry(110, 120, 300, 200);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        store.SavePlacement(probe);
        store.SetFlag("TFormMain", "CBoxColor.Checked", false);
    }

    QFile file(FilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ini = file.readAll();
    QVERIFY2(ini.contains("[TPlacementProbe]"), ini.constData());
    QVERIFY(ini.contains("[TFormMain]"));

    SettingsStore store(FilePath());
    TPlacementProbe again;
    // The dialog has not been shown yet, and the stored geometry must apply to it all the same.
    QVERIFY(store.RestorePlacement(again));
    QCOMPARE(again.geometry(), QRect(110, 120, 300, 200));

    // Another class has nothing stored and keeps its own placement.
    QDialog other;
    other.setGeometry(5, 6, 70, 80);
    QVERIFY(!store.RestorePlacement(other));
    QCOMPARE(other.geometry(), QRect(5, 6, 70, 80));
}

void TestSettingsStore::clearRemovesEverything()
{
    QFile::remove(FilePath());
    {
        SettingsStore store(FilePath());
        store.SetText("TFormLogVelm", "EditUser.Text", "4321");
        store.SetNumber("TFormMain", "PanelGridDetail.Height", 151);
        store.Clear();
    }
    const SettingsStore reread(FilePath());
    QVERIFY(!reread.Contains("TFormLogVelm", "EditUser.Text"));
    QCOMPARE(reread.Number("TFormMain", "PanelGridDetail.Height", 0), 0);
}

void TestSettingsStore::productLocation()
{
    // The product's own store lives under the maker's name and the application title.
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    // On Unix this moves the native format's file into the temporary directory; on Windows that
    // format is the registry, which setPath does not move, so only the end of the location is
    // compared there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    {
        SettingsStore store;
        store.SetText("TFormLogVelm", "EditUser.Text", "4321");
#ifdef Q_OS_WIN
        QVERIFY2(store.Location().endsWith(QStringLiteral("\\Software\\Norvisoft\\Велм")),
                 qPrintable(store.Location()));
#else
        QCOMPARE(store.Location(), m_dir.filePath("Norvisoft/Велм.conf"));
#endif
    }
#ifndef Q_OS_WIN
    // Looked for after the block, when the store is gone and its values are written out.
    QVERIFY(QFile::exists(m_dir.filePath("Norvisoft/Велм.conf")));
#endif
}

QTEST_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
