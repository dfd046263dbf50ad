#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <vector>

// Reads the members of a zip archive, which is what an .xlsx workbook is: the central directory
// at the archive's end names the members, each member is stored or deflated (zlib's inflate),
// and what comes out is checked against the member's size and CRC-32. Zip64 records are read;
// encrypted members, split archives and other methods are refused. Nothing in the archive is
// believed without a check against the file's own size, so a damaged or hostile archive gives
// an error, never a read outside the file or a huge allocation.
class ZipArchive
{
public:
    explicit ZipArchive(const QString& path);

    // Reads the central directory; false with ErrorText() when the file is no readable zip.
    bool Open();
    QString ErrorText() const { return m_error; }

    int Count() const { return int(m_members.size()); }
    QString Name(int member) const { return m_members[size_t(member)].name; }
    qint64 Size(int member) const { return m_members[size_t(member)].size; }
    // The member called name, ASCII letters compared without regard to case (part names of an
    // .xlsx are, whatever case a writer gave them); an exact match goes first. -1 when none.
    int Find(const QString& name) const;
    // The member's data unpacked; false with ErrorText() when it cannot be had whole and intact.
    bool Read(int member, QByteArray& data);

    // A member unpacks to at most this many bytes: a part of a workbook, never more.
    static constexpr qint64 kMaxMemberSize = qint64(1) << 30;

private:
    struct Member
    {
        QString name;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        qint64 packedSize = 0;
        qint64 size = 0;
        qint64 headerOffset = 0;
    };

    bool Fail(const QString& text);
    bool ReadAt(qint64 offset, qint64 size, QByteArray& bytes);
    bool ReadCentralDirectory(qint64 offset, qint64 size, qint64 count);

    QString m_path;
    QFile m_file;
    qint64 m_fileSize = 0;
    std::vector<Member> m_members;
    QHash<QString, int> m_byName;      // exact names
    QHash<QString, int> m_byLowerName; // names with ASCII letters lowered
    QString m_error;
};
