// The local copy of the directory: what it keeps, how it is written, and that a copy of
// another server or version, or a damaged one, is refused whole.

#include "Directory.h"
#include "LocalCopy.h"
#include "MemData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using LocalCopy::Status;
Q_DECLARE_METATYPE(LocalCopy::Status)

class TestLocalCopy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void roundTrip();
    void writtenForTheOwnerAlone();
    void failedWriteKeepsTheOldCopy();
    void refused_data();
    void refused();
    void truncated();
    void everyBitFlipped();
    void forgedCounts_data();
    void forgedCounts();
    void sharingTravelsWithTheCopy_data();
    void sharingTravelsWithTheCopy();

private:
    static void AddRow(TMemData& rows, int id, const QStringList& texts);
    // Three people, texts shared and not, every alphabet, a row without text.
    static void Sample(TMemData& rows);
    static LocalCopy::TInfo SampleInfo();
    // The payload offset of the distinct texts' count in the sample copy.
    qsizetype TextCountAt() const;
    TMemData m_rows;
    LocalCopy::TInfo m_info;
    QTemporaryDir m_dir;
};

void TestLocalCopy::AddRow(TMemData& rows, int id, const QStringList& texts)
{
    QVariantList values{id};
    for (const QString& text : texts)
        values << text;
    rows.AppendRow(values);
}

void TestLocalCopy::init()
{
    Sample(m_rows);
    m_info = SampleInfo();
}

void TestLocalCopy::Sample(TMemData& rows)
{
    rows.SetFields(Directory::Fields());
    // Texts that repeat are one string shared by the rows, as a load leaves them.
    const QString engineer = "Инженер", dept = "Отдел 1";
    // title, name, dept1, dept2, dept3, address, email, room, tel_m, tel_g, tel_in, admin
    AddRow(rows, 7, {engineer, "Ёлкина Алёна", dept, "Сектор 2", "", "ул. Мира, 1", "a@b", "12",
                     "8-900", "45-67", "123", ""});
    AddRow(rows, -3, {engineer, QString::fromUtf8("Smile \xF0\x9F\x98\x80"), dept, "", "", "", "",
                      "", "", "", "", "1"});
    AddRow(rows, 0, {}); // a row without any text
}

LocalCopy::TInfo TestLocalCopy::SampleInfo()
{
    return {"db.local:3307", "ivanov", "Иванов Иван", "123", 1, 42,
            "2026-12-15 14:05:00", 99, QDateTime(QDate(2026, 12, 15), QTime(14, 5), Qt::UTC)};
}

void TestLocalCopy::roundTrip()
{
    const QString path = m_dir.filePath("copy/directory.copy");
    QVERIFY(LocalCopy::Write(path, m_rows, m_info));

    TMemData read;
    read.SetFields(Directory::Fields());
    LocalCopy::TInfo info;
    QCOMPARE(LocalCopy::Read(path, info, &read, "db.local:3307"), Status::Ok);
    QCOMPARE(info, m_info);
    QCOMPARE(read.StorageCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int f = Directory::Id; f <= Directory::Admin; ++f)
            QCOMPARE(read.StorageText(r, f), m_rows.StorageText(r, f));
    QCOMPARE(read.StoredValue(1, Directory::Id).typeId(), QMetaType::Int);
    // A text many rows hold is one string again.
    QVERIFY(read.StoredValue(0, Directory::Title).toString().isSharedWith(
        read.StoredValue(1, Directory::Title).toString()));
    // No presence is kept: it is unknown until the server says.
    QVERIFY(read.StoredValue(0, Directory::St).isNull());

    // The facts alone, for the login dialog, and with any server.
    LocalCopy::TInfo facts;
    QCOMPARE(LocalCopy::Read(path, facts, nullptr), Status::Ok);
    QCOMPARE(facts, m_info);

    QVERIFY(LocalCopy::Remove(path));
    QCOMPARE(LocalCopy::Read(path, facts, nullptr), Status::Missing);
    QVERIFY(LocalCopy::Remove(path)); // nothing left to remove is no failure
}

void TestLocalCopy::writtenForTheOwnerAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("the owner's rights are the user's profile folder's on Windows");
#else
    const QString folder = m_dir.filePath("new/folder");
    const QString path = folder + "/directory.copy";
    QVERIFY(LocalCopy::Write(path, m_rows, m_info));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);

    // A copy someone made readable by others is replaced by one that is not.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                            QFile::ReadGroup));
    QVERIFY(LocalCopy::Write(path, m_rows, m_info));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"directory.copy"});
#endif
}

void TestLocalCopy::failedWriteKeepsTheOldCopy()
{
#ifndef Q_OS_UNIX
    QSKIP("a folder is locked by its access list on Windows, not by its mode");
#else
    if (::geteuid() == 0)
        QSKIP("root writes into a folder without write rights");
#endif
    const QString folder = m_dir.filePath("locked");
    const QString path = folder + "/directory.copy";
    QVERIFY(LocalCopy::Write(path, m_rows, m_info));
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    TMemData other;
    other.SetFields(Directory::Fields());
    QString error;
    QVERIFY(!LocalCopy::Write(path, other, m_info, &error));
    QVERIFY(!error.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestLocalCopy::refused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("server");
    QTest::addColumn<Status>("expected");
    TMemData sample;
    Sample(sample);
    const QByteArray good = LocalCopy::Encode(sample, SampleInfo());
    QByteArray newer = good;
    qToLittleEndian(quint32(LocalCopy::kFormatVersion + 1), newer.data() + 8);
    QByteArray unsealedTail = good + QByteArray(8, '\0');
    QByteArray sealedTail = unsealedTail;
    LocalCopy::Seal(sealedTail);
    QByteArray notACopy = good;
    notACopy[0] = 'X';
    LocalCopy::Seal(notACopy);

    QTest::addRow("another server") << good << "other:3306" << Status::OtherServer;
    QTest::addRow("the port tells servers apart") << good << "db.local" << Status::OtherServer;
    QTest::addRow("another version of the format") << newer << "" << Status::OtherVersion;
    QTest::addRow("bytes added after it") << unsealedTail << "" << Status::Damaged;
    QTest::addRow("bytes added after it, sealed again") << sealedTail << "" << Status::Damaged;
    QTest::addRow("another kind of file") << notACopy << "" << Status::Damaged;
    QTest::addRow("empty") << QByteArray() << "" << Status::Damaged;
}

void TestLocalCopy::refused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, server);
    QFETCH(Status, expected);
    LocalCopy::TInfo info = m_info;
    info.LoginName = "untouched";
    QCOMPARE(LocalCopy::Decode(data, info, &m_rows, server), expected);
    // Nothing of a refused copy is taken: the rows and the facts stay as they were.
    QCOMPARE(m_rows.StorageCount(), 3);
    QCOMPARE(m_rows.StorageText(0, Directory::Name), QStringLiteral("Ёлкина Алёна"));
    QCOMPARE(info.LoginName, QStringLiteral("untouched"));
}

void TestLocalCopy::truncated()
{
    // Cut anywhere: inside the header, at the end of it, inside a text, inside the rows.
    const QByteArray good = LocalCopy::Encode(m_rows, m_info);
    for (qsizetype size = 0; size < good.size(); ++size) {
        TMemData rows;
        rows.SetFields(Directory::Fields());
        LocalCopy::TInfo info;
        const Status status = LocalCopy::Decode(good.first(size), info, &rows);
        QVERIFY2(status == Status::Damaged, qPrintable(QString::number(size)));
        QCOMPARE(rows.StorageCount(), 0);
        // Written to a file, cut as a failed copy of it would be.
        const QString path = m_dir.filePath("cut.copy");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(good.first(size));
        file.close();
        QCOMPARE(LocalCopy::Read(path, info, &rows), Status::Damaged);
    }
}

void TestLocalCopy::everyBitFlipped()
{
    const QByteArray good = LocalCopy::Encode(m_rows, m_info);
    for (qsizetype bit = 0; bit < good.size() * 8; ++bit) {
        QByteArray flipped = good;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        TMemData rows;
        rows.SetFields(Directory::Fields());
        LocalCopy::TInfo info;
        const Status status = LocalCopy::Decode(flipped, info, &rows);
        // The version is read before anything else is trusted.
        const Status expected = bit / 8 >= 8 && bit / 8 < 12 ? Status::OtherVersion : Status::Damaged;
        QVERIFY2(status == expected, qPrintable(QString::number(bit)));
        QCOMPARE(rows.StorageCount(), 0);
    }
}

qsizetype TestLocalCopy::TextCountAt() const
{
    // Five texts of the facts, four numbers, the column count.
    qsizetype at = 32;
    for (const QString* text : {&m_info.Server, &m_info.LoginName, &m_info.UserFullName,
                                &m_info.UserTelIn, &m_info.BookChange})
        at += 4 + text->size() * 2;
    return at + 4 * 3 + 8 + 4;
}

void TestLocalCopy::forgedCounts_data()
{
    // Copies whose checksum fits but whose counts or references do not: what only the
    // reader's own checks stand against.
    QTest::addColumn<qsizetype>("offset"); // from the distinct texts' count
    QTest::addColumn<quint32>("value");
    QTest::addRow("texts: more than there are bytes") << qsizetype(0) << quint32(0xFFFFFFFF);
    QTest::addRow("texts: one more") << qsizetype(0) << quint32(13);
    QTest::addRow("texts: one fewer") << qsizetype(0) << quint32(11);
    QTest::addRow("a text longer than the file") << qsizetype(4) << quint32(0x7FFFFFFF);
    QTest::addRow("columns: fewer") << qsizetype(-4) << quint32(12);
    QTest::addRow("columns: more") << qsizetype(-4) << quint32(14);
    QTest::addRow("the facts' first text past the end") << qsizetype(-1) << quint32(0x40000000);
}

void TestLocalCopy::forgedCounts()
{
    QFETCH(qsizetype, offset);
    QFETCH(quint32, value);
    QByteArray data = LocalCopy::Encode(m_rows, m_info);
    // The sample holds 12 distinct texts.
    QCOMPARE(qFromLittleEndian<quint32>(data.constData() + TextCountAt()), 12u);
    const qsizetype at = offset == -1 ? 32 : TextCountAt() + offset;
    qToLittleEndian(value, data.data() + at);
    QVERIFY(LocalCopy::Seal(data));
    TMemData rows;
    rows.SetFields(Directory::Fields());
    LocalCopy::TInfo info;
    QCOMPARE(LocalCopy::Decode(data, info, &rows), Status::Damaged);
    QCOMPARE(LocalCopy::Decode(data, info, nullptr), Status::Damaged);
    QCOMPARE(rows.StorageCount(), 0);

    // The rows' own counts: a row count past the end, a text reference past the texts.
    QByteArray rowsForged = LocalCopy::Encode(m_rows, m_info);
    const qsizetype rowsAt = rowsForged.size() - 3 * 4 * 13 - 4;
    QCOMPARE(qFromLittleEndian<quint32>(rowsForged.constData() + rowsAt), 3u);
    for (const auto& [where, forged] : {std::pair{rowsAt, quint32(4)}, {rowsAt, quint32(2)},
                                        {rowsAt, quint32(0x40000000)},
                                        {rowsAt + 8, quint32(13)}}) {
        QByteArray copy = rowsForged;
        qToLittleEndian(forged, copy.data() + where);
        LocalCopy::Seal(copy);
        QCOMPARE(LocalCopy::Decode(copy, info, &rows), Status::Damaged);
        QCOMPARE(rows.StorageCount(), 0);
    }
}

// The export and print switch known when the copy was taken comes back with it; a copy that
// holds none (an older program's) says it is unknown. The format's version stays, so that an
// older program, which steps over a text no row refers to, still reads the copy.
void TestLocalCopy::sharingTravelsWithTheCopy_data()
{
    using Who = SharingOption::Who;
    QTest::addColumn<int>("sharing"); // -1: unknown
    QTest::addColumn<bool>("lookalike"); // a row holds the switch's very text
    QTest::addRow("everyone") << int(Who::Everyone) << false;
    QTest::addRow("administrators") << int(Who::Administrators) << false;
    QTest::addRow("nobody") << int(Who::Nobody) << false;
    QTest::addRow("unknown") << -1 << false;
    QTest::addRow("nobody, a row holding the switch's text") << int(Who::Nobody) << true;
    QTest::addRow("unknown, a row holding the switch's text") << -1 << true;
}

void TestLocalCopy::sharingTravelsWithTheCopy()
{
    QFETCH(int, sharing);
    QFETCH(bool, lookalike);
    // The lookalike comes first, where a copy without the switch has its first text.
    TMemData rows;
    rows.SetFields(Directory::Fields());
    if (lookalike)
        AddRow(rows, 8, {QStringLiteral("\x01sharing=0")});
    for (int r = 0; r < m_rows.StorageCount(); ++r) {
        QVariantList values;
        for (int f = Directory::Id; f <= Directory::Admin; ++f)
            values << m_rows.StoredValue(r, f);
        rows.AppendRow(values);
    }
    if (sharing >= 0)
        m_info.Sharing = SharingOption::Who(sharing);
    const QByteArray data = LocalCopy::Encode(rows, m_info);
    QCOMPARE(qFromLittleEndian<quint32>(data.constData() + 8), 1u);

    TMemData read;
    read.SetFields(Directory::Fields());
    LocalCopy::TInfo info;
    QCOMPARE(LocalCopy::Decode(data, info, &read), Status::Ok);
    QCOMPARE(info, m_info);
    QCOMPARE(read.StorageCount(), rows.StorageCount());
    for (int r = 0; r < read.StorageCount(); ++r)
        for (int f = Directory::Id; f <= Directory::Admin; ++f)
            QCOMPARE(read.StorageText(r, f), rows.StorageText(r, f));
    LocalCopy::TInfo facts;
    QCOMPARE(LocalCopy::Decode(data, facts, nullptr), Status::Ok);
    QCOMPARE(facts, m_info);
}

QTEST_GUILESS_MAIN(TestLocalCopy)
#include "TestLocalCopy.moc"
