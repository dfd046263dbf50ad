// The zip reader under the .xlsx workbooks: archives written by Python's zipfile module
// (tests/admin/make_zip_archives.py, run with Debian's /usr/bin/python3), and damaged copies of
// them made here. Where no Linux program can be started (the Windows build under Wine), the
// archives come ready-made from the folder VELM_TEST_ZIP_DIR.

#include "ZipArchive.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {
// The deflated member's text, as the generator writes it.
QByteArray SheetXml()
{
    // One row is 2252 bytes in UTF-8: the phrase takes 56 (25 Cyrillic letters at two bytes each
    // and 6 ASCII characters), times 40, plus 12 for the tags and the line end. Sixty rows make
    // 135120 bytes.
    const QString row = QStringLiteral("<row>") +
                        QStringLiteral("Петров Пётр Петрович, инженер; ").repeated(40) +
                        QStringLiteral("</row>\n");
    return row.repeated(60).toUtf8();
}

// The first six kinds must make Open fail; the other nine leave the archive openable and spoil the
// reading of one member. damaged_data pairs each kind with the member it hits, so a new kind needs
// a case in Damaged and a row there.
enum class Damage {
    Empty,
    NotZip,
    EndCut,
    DirectoryBeyondFile,
    CountBeyondDirectory,
    NameBeyondDirectory,
    StoredByteFlipped,
    DeflatedByteFlipped,
    SizeClaimedLarger,
    SizeClaimedSmaller,
    SizeBeyondAnyRatio,
    Encrypted,
    UnknownMethod,
    LocalHeaderMissed,
    LocalHeaderBeyondFile,
};

// Zip numbers are little-endian and may lie at odd offsets, which reading through a byte pointer
// allows. The position is not checked here, so the caller must keep all the bytes inside the
// array.
quint32 U32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 U16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void Put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Searched from the back, because the same four bytes may also occur earlier, inside a member's
// data. Gives -1 if there is no such record.
qsizetype EndRecord(const QByteArray& zip)
{
    return zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
}

// The directory entry of the member called name.
qsizetype CentralEntry(const QByteArray& zip, const QByteArray& name)
{
    // Relies on an intact archive with a classic end record: its 16-bit member count is at offset
    // 10 and the directory's offset at 16.
    const qsizetype end = EndRecord(zip);
    qsizetype at = U32(zip, end + 16);
    for (int i = 0; i < U16(zip, end + 10); ++i) {
        const int n = U16(zip, at + 28);
        // Compares raw UTF-8 bytes, letter case included; the first match wins.
        if (zip.mid(at + 46, n) == name)
            return at;
        // An entry is 46 fixed bytes followed by the name, the extra field and the comment. For
        // "a.txt" with neither of the last two, the step is 46 + 5 = 51.
        at += 46 + n + U16(zip, at + 30) + U16(zip, at + 32);
    }
    return -1;
}

qsizetype DataOf(const QByteArray& zip, const QByteArray& name)
{
    // The directory entry keeps the offset of the member's local header at 42.
    const qsizetype local = U32(zip, CentralEntry(zip, name) + 42);
    // The lengths come from the local header itself, since its extra field may differ in size from
    // the one in the directory.
    return local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
}

// Works on its own copy of a sound archive and spoils one property at a time, so that a refusal
// can be traced to that property.
QByteArray Damaged(QByteArray zip, Damage damage)
{
    // Both positions are taken before anything is changed, while the end record and the directory
    // can still be followed.
    const qsizetype end = EndRecord(zip);
    const qsizetype lastEntry = CentralEntry(zip, QStringLiteral("Ёлка.txt").toUtf8());
    switch (damage) {
    case Damage::Empty:
        return {};
    case Damage::NotZip:
        return QByteArrayLiteral("Фамилия;Имя\r\nПетров;Пётр\r\n");
    case Damage::EndCut:
        // An end record without an archive comment is 22 bytes, so cutting 30 removes it whole,
        // with the last 8 bytes before it.
        zip.chop(30);
        break;
    case Damage::DirectoryBeyondFile:
        // The offset equal to the file size is the first one past the last byte.
        Put32(zip, end + 16, quint32(zip.size()));
        break;
    case Damage::CountBeyondDirectory:
        // The record holds the count twice, for this disk and in total. Both are changed alike, so
        // that a mismatch between them cannot be the reason for the refusal; the directory really
        // has 4 entries.
        Put16(zip, end + 8, 1000);
        Put16(zip, end + 10, 1000);
        break;
    case Damage::NameBeyondDirectory:
        // In the last entry a name of 65535 bytes has no later entries to run into, only the end
        // of the directory.
        Put16(zip, lastEntry + 28, 0xFFFF);
        break;
    case Damage::StoredByteFlipped:
        // "hello" becomes "jello": the length stays right, so only the checksum gives it away.
        zip[DataOf(zip, "a.txt")] = 'j';
        break;
    case Damage::DeflatedByteFlipped:
        // XOR with a nonzero value changes the byte whatever it was, which a fixed replacement
        // would not ensure.
        zip[DataOf(zip, "xl/Sheet.xml") + 40] ^= 0x55;
        break;
    case Damage::SizeClaimedLarger:
    case Damage::SizeClaimedSmaller: {
        const qsizetype entry = CentralEntry(zip, "xl/Sheet.xml");
        // The -1 wraps in unsigned arithmetic and so subtracts one: 135120 becomes 135121 or
        // 135119.
        Put32(zip, entry + 24, U32(zip, entry + 24) + (damage == Damage::SizeClaimedLarger ? 1 : -1));
        break;
    }
    case Damage::SizeBeyondAnyRatio:
        // Deflate expands about 1032 times at most, so these nearly 2 GiB would need some 2 MB of
        // packed data, far more than even the unpacked text.
        Put32(zip, CentralEntry(zip, "xl/Sheet.xml") + 24, 0x7FFFFFF0);
        break;
    case Damage::Encrypted:
        // Bit 0 of the flags marks encryption. The whole word is replaced, including the bit for
        // UTF-8 names, which does not matter for an ASCII name.
        Put16(zip, CentralEntry(zip, "a.txt") + 8, 1);
        break;
    case Damage::UnknownMethod:
        Put16(zip, CentralEntry(zip, "a.txt") + 10, 12); // bzip2
        break;
    case Damage::LocalHeaderMissed: {
        const qsizetype entry = CentralEntry(zip, "a.txt");
        // One byte further on, the header's signature no longer matches.
        Put32(zip, entry + 42, U32(zip, entry + 42) + 1);
        break;
    }
    case Damage::LocalHeaderBeyondFile:
        // Kept below 0xFFFFFFFF, which in Zip64 means that the real offset is in the extra field.
        Put32(zip, CentralEntry(zip, "a.txt") + 42, 0xFFFFFF00);
        break;
    }
    return zip;
}
} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsStoredDeflatedAndEmptyMembers();
    void findsNames_data();
    void findsNames();
    void firstOfTwoNamesCounts();
    void sizesAfterTheData();
    void zip64EndRecord();
    void zip64ExtraField();
    void damaged_data();
    void damaged();

private:
    QString Archive(const QString& name) const { return m_dir + QLatin1Char('/') + name; }

    // Stays null when the archives come ready-made; otherwise it owns the generated folder and
    // removes it at the end.
    std::unique_ptr<QTemporaryDir> m_made;
    // Damaged copies go here, so the source folder is never written to.
    QTemporaryDir m_scratch;
    QString m_dir;
};

void TestZipArchive::initTestCase()
{
    m_dir = qEnvironmentVariable("VELM_TEST_ZIP_DIR");
    if (!m_dir.isEmpty())
        return;
    m_made = std::make_unique<QTemporaryDir>();
    m_dir = m_made->path();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {qEnvironmentVariable("VELM_TEST_SOURCE_DIR") +
                      QStringLiteral("/make_zip_archives.py"),
                  m_dir});
    // The order matters: the exit status and code mean something only once the process has
    // finished.
    QVERIFY2(python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit &&
                 python.exitCode() == 0,
             python.readAllStandardError().constData());
}

void TestZipArchive::readsStoredDeflatedAndEmptyMembers()
{
    ZipArchive zip(Archive(QStringLiteral("plain.zip")));
    QVERIFY2(zip.Open(), qPrintable(zip.ErrorText()));
    QCOMPARE(zip.Count(), 4);
    const QList<std::pair<QString, QByteArray>> members = {
        {QStringLiteral("a.txt"), QByteArrayLiteral("hello")},
        {QStringLiteral("xl/Sheet.xml"), SheetXml()},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("Ёлка.txt"), QStringLiteral("ёлка").toUtf8()},
    };
    for (int i = 0; i < members.size(); ++i) {
        QCOMPARE(zip.Name(i), members[i].first);
        QCOMPARE(zip.Size(i), members[i].second.size());
        // Filled beforehand, so that a read which appends, or leaves the buffer alone for the
        // empty member, is noticed.
        QByteArray data = "left over";
        QVERIFY2(zip.Read(i, data), qPrintable(zip.ErrorText()));
        QCOMPARE(data, members[i].second);
    }
    // Read again, out of order: every read stands on its own.
    QByteArray data;
    // The long member goes first, so the short one must replace it completely in the same buffer.
    QVERIFY(zip.Read(1, data) && zip.Read(0, data));
    QCOMPARE(data, QByteArrayLiteral("hello"));
}

void TestZipArchive::findsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("member");
    QTest::addRow("exact") << "xl/Sheet.xml" << 1;
    QTest::addRow("other letter case") << "XL/SHEET.xml" << 1;
    QTest::addRow("non-ASCII name exactly") << "Ёлка.txt" << 3;
    // Only ASCII letters are folded, as in the part names of a workbook.
    QTest::addRow("non-ASCII name in other case") << "ёлка.txt" << -1;
    QTest::addRow("folder only") << "xl" << -1;
    QTest::addRow("leading slash") << "/a.txt" << -1;
    QTest::addRow("missing") << "b.txt" << -1;
}

void TestZipArchive::findsNames()
{
    QFETCH(QString, name);
    QFETCH(int, member);
    ZipArchive zip(Archive(QStringLiteral("plain.zip")));
    QVERIFY(zip.Open());
    QCOMPARE(zip.Find(name), member);
}

void TestZipArchive::firstOfTwoNamesCounts()
{
    ZipArchive zip(Archive(QStringLiteral("duplicate.zip")));
    QVERIFY(zip.Open());
    QByteArray data;
    QVERIFY(zip.Read(zip.Find(QStringLiteral("x.txt")), data));
    QCOMPARE(data, QByteArrayLiteral("first"));
    // An exact name goes before an earlier one that differs in letter case only.
    QVERIFY(zip.Read(zip.Find(QStringLiteral("X.TXT")), data));
    QCOMPARE(data, QByteArrayLiteral("upper"));
    // No member has exactly this spelling, so the earliest one that matches without regard to case
    // is taken.
    QVERIFY(zip.Read(zip.Find(QStringLiteral("x.Txt")), data));
    QCOMPARE(data, QByteArrayLiteral("first"));
}

void TestZipArchive::sizesAfterTheData()
{
    // A streaming writer leaves zeros in the local headers; the directory has the sizes.
    ZipArchive zip(Archive(QStringLiteral("descriptor.zip")));
    QVERIFY2(zip.Open(), qPrintable(zip.ErrorText()));
    QByteArray data;
    QVERIFY2(zip.Read(zip.Find(QStringLiteral("xl/Sheet.xml")), data), qPrintable(zip.ErrorText()));
    QCOMPARE(data, SheetXml());
    QVERIFY(zip.Read(zip.Find(QStringLiteral("a.txt")), data));
    QCOMPARE(data, QByteArrayLiteral("hello"));
}

void TestZipArchive::zip64EndRecord()
{
    // 70 000 members: more than the classic end record counts.
    ZipArchive zip(Archive(QStringLiteral("many.zip")));
    QVERIFY2(zip.Open(), qPrintable(zip.ErrorText()));
    // A count cut to 16 bits would give 70000 - 65536 = 4464.
    QCOMPARE(zip.Count(), 70000);
    QByteArray data;
    QVERIFY(zip.Read(zip.Find(QStringLiteral("m69999")), data));
    QCOMPARE(data, QByteArrayLiteral("69999"));
    QVERIFY(zip.Read(zip.Find(QStringLiteral("m00000")), data));
    QCOMPARE(data, QByteArrayLiteral("0"));
}

void TestZipArchive::zip64ExtraField()
{
    ZipArchive zip(Archive(QStringLiteral("zip64extra.zip")));
    QVERIFY2(zip.Open(), qPrintable(zip.ErrorText()));
    QByteArray data;
    QVERIFY2(zip.Read(zip.Find(QStringLiteral("z.txt")), data), qPrintable(zip.ErrorText()));
    QCOMPARE(data, QByteArrayLiteral("zip64 member"));
}

void TestZipArchive::damaged_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("member"); // empty: the archive itself must not open
    QTest::addRow("empty file") << Damage::Empty << QString();
    QTest::addRow("not a zip") << Damage::NotZip << QString();
    QTest::addRow("end record cut off") << Damage::EndCut << QString();
    QTest::addRow("directory beyond the file") << Damage::DirectoryBeyondFile << QString();
    QTest::addRow("more members than the directory holds") << Damage::CountBeyondDirectory << QString();
    QTest::addRow("name beyond the directory") << Damage::NameBeyondDirectory << QString();
    QTest::addRow("stored byte changed") << Damage::StoredByteFlipped << "a.txt";
    QTest::addRow("deflated byte changed") << Damage::DeflatedByteFlipped << "xl/Sheet.xml";
    QTest::addRow("size claimed one larger") << Damage::SizeClaimedLarger << "xl/Sheet.xml";
    QTest::addRow("size claimed one smaller") << Damage::SizeClaimedSmaller << "xl/Sheet.xml";
    QTest::addRow("size beyond any deflate ratio") << Damage::SizeBeyondAnyRatio << "xl/Sheet.xml";
    QTest::addRow("encrypted") << Damage::Encrypted << "a.txt";
    QTest::addRow("unknown method") << Damage::UnknownMethod << "a.txt";
    QTest::addRow("local header missed") << Damage::LocalHeaderMissed << "a.txt";
    QTest::addRow("local header beyond the file") << Damage::LocalHeaderBeyondFile << "a.txt";
}

void TestZipArchive::damaged()
{
    QFETCH(Damage, damage);
    QFETCH(QString, member);
    QFile plain(Archive(QStringLiteral("plain.zip")));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    // The row's title becomes the file name, so titles must be unique and free of characters that
    // file names forbid.
    const QString path = m_scratch.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".zip");
    {
        // The inner block closes the file, which flushes it to disk before the archive is opened.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Damaged(plain.readAll(), damage));
    }
    ZipArchive zip(path);
    if (member.isEmpty()) {
        QVERIFY(!zip.Open());
        QVERIFY(!zip.ErrorText().isEmpty());
        return;
    }
    QVERIFY2(zip.Open(), qPrintable(zip.ErrorText()));
    // A failed read must also clear what the buffer held, so that no caller takes old or partial
    // data for the member.
    QByteArray data = "left over";
    QVERIFY(!zip.Read(zip.Find(member), data));
    QVERIFY(data.isEmpty());
    QVERIFY(!zip.ErrorText().isEmpty());
    // The other members are untouched by one member's damage.
    const QString other = member == QLatin1String("a.txt") ? QStringLiteral("xl/Sheet.xml")
                                                           : QStringLiteral("a.txt");
    // This also shows that a failed read leaves the archive object usable.
    QVERIFY2(zip.Read(zip.Find(other), data), qPrintable(zip.ErrorText()));
}

QTEST_GUILESS_MAIN(TestZipArchive)
#include "TestZipArchive.moc"
