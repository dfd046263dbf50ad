#include "BiffExtraCells.h"

#include "WorkbookReaders.h"

#include <QByteArrayView>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <optional>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

quint16 U16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}

quint32 U32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.data() + at);
}

// Just enough of the OLE2 compound file format to take one stream out of the root storage.
// Every sector number and size read from the file is checked before it is used.
class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray& file) : m_file(file) {}

    // The directory: its entries of 128 bytes one after another.
    std::optional<QByteArray> Directory()
    {
        if (m_file.size() < 512)
            return {};
        const quint16 shift = U16(m_file, 0x1E);
        if (shift != 9 && shift != 12)
            return {};
        m_sectorSize = 1 << shift;
        if (!ReadFat())
            return {};
        return ReadChain(U32(m_file, 0x30), m_fat, false);
    }

    std::optional<QByteArray> Stream(QStringView name)
    {
        const auto directory = Directory();
        if (!directory)
            return {};
        std::optional<Entry> root;
        std::optional<Entry> stream;
        for (qsizetype at = 0; at + 128 <= directory->size(); at += 128) {
            const QByteArrayView e = QByteArrayView(*directory).sliced(at, 128);
            const quint16 nameBytes = U16(e, 64);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entryName =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(e.data()), nameBytes / 2 - 1);
            const Entry entry{quint8(e[66]), U32(e, 116), U32(e, 120)};
            if (entry.type == 5 && !root)
                root = entry;
            else if (entry.type == 2 && entryName.compare(name, Qt::CaseInsensitive) == 0)
                stream = entry;
        }
        if (!stream)
            return {};

        std::optional<QByteArray> data;
        if (stream->size < U32(m_file, 0x38)) {
            if (!root)
                return {};
            // A small stream lives in 64-byte sectors inside the root's mini stream.
            const auto miniFatBytes = ReadChain(U32(m_file, 0x3C), m_fat, false);
            const auto miniStream = ReadChain(root->start, m_fat, false);
            if (!miniFatBytes || !miniStream)
                return {};
            std::vector<quint32> miniFat(std::size_t(miniFatBytes->size() / 4));
            for (std::size_t i = 0; i < miniFat.size(); ++i)
                miniFat[i] = U32(*miniFatBytes, qsizetype(i) * 4);
            data = ReadChain(stream->start, miniFat, true, &*miniStream);
        } else {
            data = ReadChain(stream->start, m_fat, false);
        }
        if (!data || data->size() < qsizetype(stream->size))
            return {};
        data->truncate(stream->size);
        return data;
    }

private:
    struct Entry {
        quint8 type;
        quint32 start;
        quint32 size;
    };

    // The sector allocation table, from the sector list in the header and its continuation.
    bool ReadFat()
    {
        const quint32 fatSectors = U32(m_file, 0x2C);
        const qsizetype sectorCount = m_file.size() / m_sectorSize;
        if (fatSectors > quint32(sectorCount))
            return false;
        std::vector<quint32> sectors;
        for (int i = 0; i < 109 && sectors.size() < fatSectors; ++i)
            sectors.push_back(U32(m_file, 0x4C + 4 * i));
        quint32 next = U32(m_file, 0x44);
        for (qsizetype guard = 0; sectors.size() < fatSectors; ++guard) {
            const auto sector = Sector(next);
            if (!sector || guard > sectorCount)
                return false;
            const int perSector = m_sectorSize / 4 - 1;
            for (int i = 0; i < perSector && sectors.size() < fatSectors; ++i)
                sectors.push_back(U32(*sector, 4 * i));
            next = U32(*sector, m_sectorSize - 4);
        }
        m_fat.clear();
        for (quint32 s : sectors) {
            const auto sector = Sector(s);
            if (!sector)
                return false;
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(U32(*sector, 4 * i));
        }
        return true;
    }

    std::optional<QByteArrayView> Sector(quint32 id) const
    {
        const qsizetype at = (qsizetype(id) + 1) * m_sectorSize;
        if (id >= 0xFFFFFFFA || at + m_sectorSize > m_file.size())
            return {};
        return QByteArrayView(m_file).sliced(at, m_sectorSize);
    }

    // The sectors of the chain from start, joined. In mini, the sectors are 64 bytes of
    // container instead of the file's.
    std::optional<QByteArray> ReadChain(quint32 start, const std::vector<quint32>& table, bool mini,
                                        const QByteArray* container = nullptr) const
    {
        QByteArray out;
        quint32 id = start;
        for (std::size_t steps = 0; id != kEndOfChain; ++steps) {
            if (id >= table.size() || steps > table.size())
                return {};
            if (mini) {
                const qsizetype at = qsizetype(id) * 64;
                if (at + 64 > container->size())
                    return {};
                out += QByteArrayView(*container).sliced(at, 64);
            } else {
                const auto sector = Sector(id);
                if (!sector)
                    return {};
                out += *sector;
            }
            id = table[id];
        }
        return out;
    }

    const QByteArray& m_file;
    int m_sectorSize = 512;
    std::vector<quint32> m_fat;
};

struct Record {
    quint16 type;
    QByteArrayView data;
};

// The records of the substream that starts at offset, up to its EOF; those of substreams
// inside it (a chart on a sheet) are left out.
std::vector<Record> Substream(QByteArrayView stream, qsizetype offset)
{
    std::vector<Record> records;
    int depth = 0;
    for (qsizetype at = offset; at + 4 <= stream.size();) {
        const quint16 type = U16(stream, at);
        const quint16 size = U16(stream, at + 2);
        if (at + 4 + size > stream.size())
            break;
        const QByteArrayView data = stream.sliced(at + 4, size);
        at += 4 + size;
        if (type == 0x0809) // BOF
            ++depth;
        if (depth == 1)
            records.push_back({type, data});
        if (type == 0x000A && --depth <= 0) // EOF
            break;
    }
    return records;
}

// A BIFF8 string: the character count, a flags byte, then the characters, one byte each or
// two when the flags say so; a long one goes on in CONTINUE records, each with flags anew.
QString ReadString(const std::vector<Record>& records, std::size_t index, qsizetype at)
{
    QByteArrayView part = records[index].data;
    if (at + 3 > part.size())
        return {};
    const int count = U16(part, at);
    at += 2;
    bool wide = quint8(part[at++]) & 1;
    QString text;
    while (text.size() < count) {
        if (at >= part.size()) {
            if (++index >= records.size() || records[index].type != 0x003C) // CONTINUE
                break;
            part = records[index].data;
            if (part.isEmpty())
                break;
            wide = quint8(part[0]) & 1;
            at = 1;
            continue;
        }
        if (wide) {
            if (at + 2 > part.size())
                break;
            text += QChar(U16(part, at));
            at += 2;
        } else {
            text += QChar(char16_t(quint8(part[at])));
            at += 1;
        }
    }
    return text;
}

// Passes over a BIFF8 string at at of records[index], in the way ReadString reads one, and
// over the rich-text runs and phonetic block after its characters that the flags announce;
// with mayContinue the string may go on in CONTINUE records, as the shared strings do. False
// when the string claims more than the records hold; index and at are then past it.
bool SkipString(const std::vector<Record>& records, std::size_t& index, qsizetype& at,
                bool longCount, bool mayContinue)
{
    QByteArrayView part = records[index].data;
    const auto nextPart = [&]() {
        if (!mayContinue || ++index >= records.size() || records[index].type != 0x003C)
            return false;
        part = records[index].data;
        at = 0;
        return true;
    };
    if (at >= part.size() && !nextPart())
        return false;
    const int countBytes = longCount ? 2 : 1;
    if (at + countBytes + 1 > part.size())
        return false;
    qsizetype characters = longCount ? U16(part, at) : quint8(part[at]);
    at += countBytes;
    const quint8 flags = quint8(part[at++]);
    bool wide = flags & 1;
    qsizetype extra = 0;
    if (flags & 8) { // rich-text runs of 4 bytes
        if (at + 2 > part.size())
            return false;
        extra += 4 * qsizetype(U16(part, at));
        at += 2;
    }
    if (flags & 4) { // phonetic block
        if (at + 4 > part.size())
            return false;
        extra += qsizetype(U32(part, at));
        at += 4;
    }
    while (characters > 0) {
        if (at >= part.size()) {
            if (!nextPart() || part.isEmpty())
                return false;
            wide = quint8(part[0]) & 1; // a continued string gives its flags anew
            at = 1;
            continue;
        }
        const qsizetype fit = std::min(characters, (part.size() - at) / (wide ? 2 : 1));
        if (fit == 0)
            return false; // half a character
        at += fit * (wide ? 2 : 1);
        characters -= fit;
    }
    while (extra > 0) {
        if (at >= part.size() && !nextPart())
            return false;
        const qsizetype fit = std::min(extra, part.size() - at);
        at += fit;
        extra -= fit;
    }
    return true;
}

QString ErrorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#GETTING_DATA");
    }
}

} // namespace

namespace BiffExtraCells {

bool Sound(const QByteArray& file)
{
    CompoundFile compound(file);
    const std::optional<QByteArray> directory = compound.Directory();
    if (!directory)
        return false;
    for (qsizetype at = 0; at + 128 <= directory->size(); at += 128)
        if (U16(*directory, at + 64) > 64)
            return false;
    const std::optional<QByteArray> stream = compound.Stream(u"Workbook");
    if (!stream) {
        // No BIFF8 book, and FreeXL says what the file is; but a book that is there and
        // cannot be read whole is not given to it.
        for (qsizetype at = 0; at + 128 <= directory->size(); at += 128)
            if (QString::fromUtf16(reinterpret_cast<const char16_t*>(directory->constData() + at),
                                   8)
                    .compare(u"Workbook", Qt::CaseInsensitive) == 0)
                return false;
        return true;
    }

    // Every record of the stream in turn, whatever substream it belongs to.
    std::vector<Record> records;
    for (qsizetype at = 0; at + 4 <= stream->size();) {
        const quint16 size = U16(*stream, at + 2);
        if (at + 4 + size > stream->size())
            break;
        records.push_back({U16(*stream, at), QByteArrayView(*stream).sliced(at + 4, size)});
        at += 4 + size;
    }
    int dimensions = 0; // of the current substream
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        std::size_t index = i;
        qsizetype at = 0;
        switch (r.type) {
        case 0x0809: // BOF
            dimensions = 0;
            break;
        case 0x0200: // DIMENSION: FreeXL makes the sheet's cells from it, once
            if (r.data.size() != 14 || ++dimensions > 1)
                return false;
            break;
        case 0x041E: // FORMAT
            at = 2;
            if (!SkipString(records, index, at, true, false))
                return false;
            break;
        case 0x0204: // LABEL
            at = 6;
            if (!SkipString(records, index, at, true, false))
                return false;
            break;
        case 0x0085: // BOUNDSHEET
            at = 6;
            if (r.data.size() < 6 || U32(r.data, 0) >= quint32(stream->size()) ||
                !SkipString(records, index, at, false, false))
                return false;
            break;
        case 0x00FC: { // SST: every string the count announces is there
            if (r.data.size() < 8)
                return false;
            at = 8;
            for (quint32 n = U32(r.data, 4); n > 0; --n)
                if (!SkipString(records, index, at, true, true))
                    return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

std::optional<Sheet> Read(const QByteArray& file)
{
    CompoundFile compound(file);
    const std::optional<QByteArray> stream = compound.Stream(u"Workbook");
    if (!stream)
        return {};

    // Globals: cell formats, the date system, the sheets and where they start, the active tab.
    const std::vector<Record> globals = Substream(*stream, 0);
    if (globals.empty() || globals[0].type != 0x0809 || globals[0].data.size() < 2 ||
        U16(globals[0].data, 0) != 0x0600)
        return {}; // not BIFF8
    QHash<int, QString> formats;
    std::vector<int> xfFormats;
    bool date1904 = false;
    std::vector<WorkbookReaders::SheetTab> tabs;
    std::vector<qsizetype> offsets; // of each tab's BOF
    int activeTab = -1;
    for (std::size_t i = 0; i < globals.size(); ++i) {
        const Record& r = globals[i];
        if (r.type == 0x002F) // FILEPASS: the rest is encrypted
            return {};
        if (r.type == 0x041E && r.data.size() >= 5) { // FORMAT
            formats.insert(U16(r.data, 0), ReadString(globals, i, 2));
        } else if (r.type == 0x00E0 && r.data.size() >= 4) { // XF
            xfFormats.push_back(U16(r.data, 2));
        } else if (r.type == 0x0022 && r.data.size() >= 2) { // DATEMODE
            date1904 = U16(r.data, 0) == 1;
        } else if (r.type == 0x0085) { // BOUNDSHEET: a tab, whatever its kind, as FreeXL counts
            const bool whole = r.data.size() >= 6;
            // The kind: 0 a worksheet, 1 a macro sheet, 2 a chart, 6 a VBA module; the
            // visibility: 0 shown, 1 hidden, 2 very hidden (only through VBA to show again).
            tabs.push_back({whole && r.data[5] == 0, whole && (quint8(r.data[4]) & 0x03) == 0});
            offsets.push_back(whole ? qsizetype(U32(r.data, 0)) : -1);
        } else if (r.type == 0x003D && r.data.size() >= 12 && activeTab < 0) { // WINDOW1
            activeTab = U16(r.data, 10); // the first window's, as Excel opens it
        }
    }

    Sheet chosen;
    chosen.index = WorkbookReaders::ChooseSheet(tabs, activeTab);
    if (chosen.index < 0)
        return chosen;

    const auto numberText = [&](quint16 xf, double value) {
        const int format = xf < xfFormats.size() ? xfFormats[xf] : 0;
        if (CellText::IsDateFormat(format, formats.value(format))) {
            const QString date = CellText::SerialDate(value, date1904);
            if (!date.isEmpty())
                return date;
        }
        return CellText::Number(value);
    };

    std::vector<Cell>& cells = chosen.cells;
    const std::vector<Record> sheet = Substream(*stream, offsets[std::size_t(chosen.index)]);
    std::optional<Cell> awaitingString; // a formula whose text result is in the next STRING
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const Record& r = sheet[i];
        if (r.type == 0x0006 && r.data.size() >= 14) { // FORMULA
            awaitingString.reset();
            Cell cell{U16(r.data, 0), U16(r.data, 2), {}};
            const QByteArrayView result = r.data.sliced(6, 8);
            if (U16(result, 6) != 0xFFFF) {
                cell.text = numberText(U16(r.data, 4), qFromLittleEndian<double>(result.data()));
            } else if (result[0] == 0) {
                awaitingString = cell;
                continue;
            } else if (result[0] == 1) {
                cell.text = CellText::Boolean(result[2] != 0);
            } else if (result[0] == 2) {
                cell.text = ErrorText(quint8(result[2]));
            }
            if (!cell.text.isEmpty())
                cells.push_back(cell);
        } else if (r.type == 0x0207 && awaitingString) { // STRING
            awaitingString->text = ReadString(sheet, i, 0);
            cells.push_back(*awaitingString);
            awaitingString.reset();
        } else if (r.type == 0x0205 && r.data.size() >= 8) { // BOOLERR
            const quint8 value = quint8(r.data[6]);
            cells.push_back({U16(r.data, 0), U16(r.data, 2),
                             r.data[7] ? ErrorText(value) : CellText::Boolean(value != 0)});
        } else if (r.type == 0x00E5 && r.data.size() >= 2) { // MERGEDCELLS
            // A count, then that many ranges of 8 bytes: first and last row, first and last
            // column. A count past the record's end is believed only as far as the record goes.
            const qsizetype count = std::min<qsizetype>(U16(r.data, 0), (r.data.size() - 2) / 8);
            for (qsizetype n = 0; n < count; ++n) {
                const qsizetype at = 2 + 8 * n;
                chosen.merged.push_back({U16(r.data, at), U16(r.data, at + 4),
                                         U16(r.data, at + 2), U16(r.data, at + 6)});
            }
        }
    }
    return chosen;
}

} // namespace BiffExtraCells
