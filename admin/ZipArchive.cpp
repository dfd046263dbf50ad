/*
 * Reads the members of a zip file, checking sizes and offsets from the archive against the real
 * file before using them. Opening works from the back: the end record at the tail, or its zip64
 * form, gives the place of the central directory, whose entries become a member list and two name
 * indexes. A caller must open the archive first, then look up a member's number by name and read
 * the member by that number. Failures return false and leave their text in the shared error
 * member, which a later success does not clear.
 */
#include "ZipArchive.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kEnd64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
// The sizes are those of the records' fixed parts; names, extra fields and comments follow them
// and are added from the lengths each record gives.
constexpr int kEndSize = 22;
constexpr int kEnd64LocatorSize = 20;
constexpr int kEnd64Size = 56;
constexpr int kCentralSize = 46;
constexpr int kLocalSize = 30;
constexpr quint16 kZip64Extra = 0x0001;
constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kFlagUtf8 = 0x0800;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// Deflate cannot pack better than about 1032 to 1: a member that claims more is damaged.
constexpr qint64 kMaxRatio = 1032;

// The readers accept any alignment but do not check bounds: the caller must already know that the
// bytes from at onward exist.
quint16 U16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// Only A to Z change, so the result does not depend on the locale, and names that differ in the
// case of other letters stay different: "XL/Workbook.xml" becomes "xl/workbook.xml".
QString LowerAscii(const QString& name)
{
    QString lower = name;
    for (QChar& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return lower;
}

// Names without the UTF-8 flag are in the DOS code page 437; the part names of workbooks are
// ASCII, where both agree, and anything else only has to be told apart from other names.
QString DecodeName(const QByteArray& raw, quint16 flags)
{
    return (flags & kFlagUtf8) ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}
} // namespace

ZipArchive::ZipArchive(const QString& path) : m_path(path), m_file(path) {}

bool ZipArchive::Fail(const QString& text)
{
    m_error = text;
    return false;
}

bool ZipArchive::ReadAt(qint64 offset, qint64 size, QByteArray& bytes)
{
    // Subtracting from the file size avoids the overflow that offset + size could give. As the
    // check precedes the resize, a damaged size cannot ask for more memory than the file is long.
    if (offset < 0 || size < 0 || offset > m_fileSize || size > m_fileSize - offset)
        return Fail(QStringLiteral("запись архива выходит за конец файла"));
    bytes.resize(size);
    if (!m_file.seek(offset) || m_file.read(bytes.data(), size) != size)
        return Fail(QStringLiteral("файл не читается: ") + m_file.errorString());
    return true;
}

bool ZipArchive::Open()
{
    // Opening again starts from empty lists, so member numbers from an earlier call no longer
    // count. The file itself stays open between calls.
    m_members.clear();
    m_byName.clear();
    m_byLowerName.clear();
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("файл не открывается: ") + m_file.errorString());
    m_fileSize = m_file.size();

    // The end record is the archive's last 22 bytes, followed by a comment of at most 64 KiB.
    const qint64 tailSize = std::min<qint64>(m_fileSize, kEndSize + 0xFFFF);
    // At most 22 + 65535 = 65557 bytes are read, or the whole file when it is shorter.
    QByteArray tail;
    if (!ReadAt(m_fileSize - tailSize, tailSize, tail))
        return false;
    qsizetype at = -1;
    // The scan runs backwards and takes the last signature whose comment still fits in the tail.
    // Without a comment the first try, 22 bytes before the end, already matches. In a file under
    // 22 bytes the loop does not run and the archive is rejected.
    for (qsizetype i = tail.size() - kEndSize; i >= 0; --i) {
        if (U32(tail, i) == kEndSignature && i + kEndSize + U16(tail, i + 20) <= tail.size()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return Fail(QStringLiteral("это не архив zip"));
    // Turns the position within the tail into one within the file; the locator and the directory
    // are checked against it.
    const qint64 endOffset = m_fileSize - tailSize + at;
    if (U16(tail, at + 4) != 0 || U16(tail, at + 6) != 0)
        return Fail(QStringLiteral("архив из нескольких томов не читается"));
    qint64 count = U16(tail, at + 10);
    qint64 dirSize = U32(tail, at + 12);
    qint64 dirOffset = U32(tail, at + 16);

    // Zip64: a locator just before the end record leads to the 64-bit end record.
    if (endOffset >= kEnd64LocatorSize) {
        QByteArray locator;
        if (!ReadAt(endOffset - kEnd64LocatorSize, kEnd64LocatorSize, locator))
            return false;
        if (U32(locator, 0) == kEnd64LocatorSignature) {
            const quint64 end64 = U64(locator, 8);
            QByteArray record;
            // Compared while still unsigned: a value above the qint64 range would turn negative in
            // the cast. The three values below are checked the same way before they replace those
            // of the short record.
            if (end64 > quint64(m_fileSize) || !ReadAt(qint64(end64), kEnd64Size, record) ||
                U32(record, 0) != kEnd64Signature)
                return Fail(QStringLiteral("повреждена запись zip64 в конце архива"));
            const quint64 count64 = U64(record, 32), size64 = U64(record, 40),
                          offset64 = U64(record, 48);
            if (count64 > quint64(m_fileSize) || size64 > quint64(m_fileSize) ||
                offset64 > quint64(m_fileSize))
                return Fail(QStringLiteral("повреждена запись zip64 в конце архива"));
            count = qint64(count64);
            dirSize = qint64(size64);
            dirOffset = qint64(offset64);
        }
    }
    // The directory has to end at or before the end record; ending exactly there, as when no zip64
    // records lie between, is accepted.
    if (dirOffset > endOffset || dirSize > endOffset - dirOffset)
        return Fail(QStringLiteral("оглавление архива выходит за его конец"));
    return ReadCentralDirectory(dirOffset, dirSize, count);
}

bool ZipArchive::ReadCentralDirectory(qint64 offset, qint64 size, qint64 count)
{
    // Every entry takes at least 46 bytes: a count beyond that is damage, not a reason to
    // reserve memory.
    if (count > size / kCentralSize)
        return Fail(QStringLiteral("оглавление архива повреждено"));
    QByteArray dir;
    if (!ReadAt(offset, size, dir))
        return false;
    // The count was checked against the directory's size, so the reservation is bounded: 100 bytes
    // have room for two entries, and a count of 3 has already failed.
    m_members.reserve(size_t(count));
    qsizetype at = 0;
    for (qint64 n = 0; n < count; ++n) {
        if (dir.size() - at < kCentralSize || U32(dir, at) != kCentralSignature)
            return Fail(QStringLiteral("оглавление архива повреждено"));
        Member m;
        m.flags = U16(dir, at + 8);
        m.method = U16(dir, at + 10);
        m.crc = U32(dir, at + 16);
        m.packedSize = U32(dir, at + 20);
        m.size = U32(dir, at + 24);
        const qsizetype nameLength = U16(dir, at + 28), extraLength = U16(dir, at + 30),
                        commentLength = U16(dir, at + 32);
        m.headerOffset = U32(dir, at + 42);
        // An entry is 46 fixed bytes plus its name, extra field and comment: with a name of 15
        // bytes and nothing else the next one starts 61 bytes on. Everything up to next must lie
        // in the directory before the name and extra field are read.
        const qsizetype next = at + kCentralSize + nameLength + extraLength + commentLength;
        if (next > dir.size())
            return Fail(QStringLiteral("оглавление архива повреждено"));
        m.name = DecodeName(dir.mid(at + kCentralSize, nameLength), m.flags);

        // The 64-bit values stand in the extra field, in this order, for those that are full.
        qsizetype extra = at + kCentralSize + nameLength;
        const qsizetype extraEnd = extra + extraLength;
        // Each block starts with a 2-byte id and a 2-byte length. Fewer than 4 bytes left over, or
        // a block longer than the field, end the scan without failing the entry.
        while (extraEnd - extra >= 4) {
            const quint16 id = U16(dir, extra), length = U16(dir, extra + 2);
            const qsizetype data = extra + 4, dataEnd = data + length;
            if (dataEnd > extraEnd)
                break;
            if (id == kZip64Extra) {
                qsizetype field = data;
                // Uses up 8 bytes only for a value that is 0xFFFFFFFF. If size and header offset
                // are full but the packed size is 500, bytes 0 to 7 go to the size and 8 to 15 to
                // the offset. Values above INT64_MAX are refused, which keeps sizes and offsets
                // from going negative.
                auto take = [&](qint64& value) {
                    if (value != 0xFFFFFFFF)
                        return true;
                    if (dataEnd - field < 8 || U64(dir, field) > quint64(INT64_MAX))
                        return false;
                    value = qint64(U64(dir, field));
                    field += 8;
                    return true;
                };
                if (!take(m.size) || !take(m.packedSize) || !take(m.headerOffset))
                    return Fail(QStringLiteral("оглавление архива повреждено"));
            }
            extra = dataEnd;
        }

        m_members.push_back(std::move(m));
        at = next;
    }
    // Of members of one name the first counts, as for readers that scan from the start: filled
    // backwards, since QHash::insert replaces.
    for (int i = int(m_members.size()) - 1; i >= 0; --i) {
        m_byName.insert(m_members[size_t(i)].name, i);
        // Names that differ only in ASCII case share one entry here, and again the first member
        // wins.
        m_byLowerName.insert(LowerAscii(m_members[size_t(i)].name), i);
    }
    return true;
}

// An exact match goes before one that ignores case: with "a.xml" as member 0 and "A.XML" as member
// 1, "A.XML" finds 1 and "A.xml" finds 0. An unknown name gives -1, which Read refuses. If Open
// failed, both indexes are empty.
int ZipArchive::Find(const QString& name) const
{
    if (auto it = m_byName.constFind(name); it != m_byName.constEnd())
        return it.value();
    return m_byLowerName.value(LowerAscii(name), -1);
}

bool ZipArchive::Read(int member, QByteArray& data)
{
    data.clear();
    if (member < 0 || member >= Count())
        return Fail(QStringLiteral("нет такой части архива"));
    const Member& m = m_members[size_t(member)];
    if (m.flags & kFlagEncrypted)
        return Fail(QStringLiteral("часть архива зашифрована"));
    if (m.method != kStored && m.method != kDeflated)
        return Fail(QStringLiteral("часть архива сжата неизвестным способом (%1)").arg(m.method));
    if (m.size > kMaxMemberSize)
        return Fail(QStringLiteral("часть архива слишком велика"));
    // A stored member must have equal sizes. A deflated one of 10 packed bytes may claim at most
    // 10 * 1032 + 1024 = 11344; the added 1024 leaves room for very small members.
    if ((m.method == kStored && m.size != m.packedSize) ||
        (m.method == kDeflated && m.size > m.packedSize * kMaxRatio + 1024))
        return Fail(QStringLiteral("размеры части архива не сходятся"));

    // The local header repeats the name and may carry an extra field of another length; the
    // data follows it. Its sizes may be zero (they then follow the data): the directory's count.
    QByteArray header;
    if (!ReadAt(m.headerOffset, kLocalSize, header))
        return false;
    if (U32(header, 0) != kLocalSignature)
        return Fail(QStringLiteral("заголовок части архива повреждён"));
    // The name and extra lengths come from the local header, not from the directory: a header at
    // 1000 with a name of 15 and an extra field of 28 bytes puts the data at 1073.
    const qint64 dataOffset = m.headerOffset + kLocalSize + U16(header, 26) + U16(header, 28);
    QByteArray packed;
    if (!ReadAt(dataOffset, m.packedSize, packed))
        return false;

    if (m.method == kStored) {
        data = std::move(packed);
    } else {
        // The packed bytes have been read in full by now, so the claimed size is in proportion to
        // data that really exists in the file.
        data.resize(m.size);
        z_stream z = {};
        // Negative window bits select raw deflate, without zlib's header and checksum, which is
        // how zip stores it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return Fail(QStringLiteral("распаковщик не запускается"));
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.next_out = reinterpret_cast<Bytef*>(data.data());
        // zlib counts in uInt: feed and take at most 1 GiB at a time.
        constexpr qint64 kChunk = qint64(1) << 30;
        // These count what zlib has not been given yet. inflate moves next_in and next_out itself,
        // so the loop only refills the two avail counts.
        qint64 inLeft = packed.size(), outLeft = data.size();
        int status = Z_OK;
        while (status == Z_OK) {
            if (z.avail_in == 0 && inLeft > 0) {
                z.avail_in = uInt(std::min(inLeft, kChunk));
                inLeft -= z.avail_in;
            }
            if (z.avail_out == 0 && outLeft > 0) {
                z.avail_out = uInt(std::min(outLeft, kChunk));
                outLeft -= z.avail_out;
            }
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR means that no progress was possible. With bytes or room still to hand
            // over, the loop goes round and refills; otherwise the status stands and ends it, so
            // input that stops short cannot loop forever.
            if (status == Z_BUF_ERROR &&
                ((z.avail_out == 0 && outLeft > 0) || (z.avail_in == 0 && inLeft > 0)))
                status = Z_OK; // only a chunk ran out
        }
        const qint64 produced = qint64(z.total_out);
        // Released before the result is judged, so that the failure path frees the stream as well.
        inflateEnd(&z);
        // Both conditions are needed: a stream can end properly yet give fewer bytes than the
        // directory states, and the buffer can be full before the stream has ended.
        if (status != Z_STREAM_END || produced != m.size) {
            data.clear();
            return Fail(status == Z_STREAM_END || status == Z_BUF_ERROR
                            ? QStringLiteral("размер распакованной части не сходится")
                            : QStringLiteral("сжатые данные повреждены"));
        }
    }
    // The checksum covers the unpacked bytes, for stored members too, and is compared with the
    // directory's value. crc32_z takes the length as size_t, so this step needs no chunks.
    const uLong crc = crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()),
                              size_t(data.size()));
    if (quint32(crc) != m.crc) {
        data.clear();
        return Fail(QStringLiteral("не сходится контрольная сумма части архива"));
    }
    return true;
}
