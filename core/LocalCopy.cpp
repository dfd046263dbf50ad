#include "LocalCopy.h"

#include "Directory.h"
#include "MemData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>
#include <deque>
#include <new>
#include <thread>
#include <vector>

namespace LocalCopy {

namespace {
constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'C', 'O', 'P', 'Y'};
constexpr qsizetype kHeaderSize = 8 + 4 + 4 + 8 + 8;
constexpr qsizetype kChecksumAt = 8 + 4 + 4 + 8;
// A directory row: the id and the twelve texts after it (Directory::Title ... Directory::Admin).
constexpr quint32 kColumns = Directory::Admin + 1;
// A file larger than this is no copy this program wrote (half a million people take about
// 115 MB); it is not even mapped. Nor are more texts or rows than a directory of millions of
// people would have believed: what they cost in memory comes before the checks of each.
constexpr qint64 kMaxFile = qint64(1) << 30;
constexpr quint32 kMaxTexts = 8'000'000;
constexpr quint32 kMaxRows = 2'000'000;
// From this many texts on, two threads make the strings.
constexpr size_t kTwoThreadTexts = 20000;
// The export and print switch's text: a control character before it, which no directory
// text begins with, and no row refers to it.
const QString kSharingText = QStringLiteral("\x01sharing=");

std::optional<SharingOption::Who> SharingOf(const char* at, quint32 units)
{
    if (units != quint32(kSharingText.size()) + 1)
        return std::nullopt;
    QString text(qsizetype(units), Qt::Uninitialized);
    for (quint32 i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(at + 2 * i));
    if (!text.startsWith(kSharingText))
        return std::nullopt;
    switch (text.back().unicode()) {
    case u'0':
        return SharingOption::Who::Everyone;
    case u'1':
        return SharingOption::Who::Administrators;
    case u'2':
        return SharingOption::Who::Nobody;
    default:
        return std::nullopt;
    }
}

quint64 Rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Each step maps the sum so far one to one (xor with the word, multiplication by an odd
// number, rotation), so a change within one 8-byte word always changes the result and any
// other change slips through with a chance of one in 2^64. It is no defence against someone
// who means to forge a copy (the file's rights are, and the reader's checks behind it): it
// finds the damage of a disk, a cut-off write or a copied-over file, at several gigabytes a
// second.
quint64 Checksum(QByteArrayView data)
{
    constexpr quint64 k1 = 0x9E3779B97F4A7C15ULL, k2 = 0xFF51AFD7ED558CCDULL;
    const char* p = data.data();
    const qsizetype n = data.size();
    quint64 h = k1 ^ quint64(n);
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8)
        h = Rotl((h ^ qFromLittleEndian<quint64>(p + i)) * k2, 29);
    if (i < n) {
        unsigned char tail[8] = {};
        std::memcpy(tail, p + i, size_t(n - i));
        h = Rotl((h ^ qFromLittleEndian<quint64>(tail)) * k2, 29);
    }
    h ^= h >> 33;
    h *= k1;
    h ^= h >> 29;
    return h;
}

class Writer
{
public:
    explicit Writer(QByteArray& out) : m_out(out) {}
    template <typename T> void Number(T value)
    {
        const T le = qToLittleEndian(value);
        m_out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void Text(const QString& text)
    {
        Number(quint32(text.size()));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        m_out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
#else
        for (QChar c : text)
            Number(quint16(c.unicode()));
#endif
    }

private:
    QByteArray& m_out;
};

// Reads from untrusted bytes: every read checks that its bytes are there, and once one did
// not find them every later read yields nothing and the whole is refused.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_p(data.data()), m_left(data.size()) {}
    bool Ok() const { return m_ok; }
    qsizetype Left() const { return m_left; }
    // n more bytes are there (n from a count read from the file, so checked for size too).
    bool Have(quint64 n)
    {
        if (m_ok && n > quint64(m_left))
            m_ok = false;
        return m_ok;
    }
    template <typename T> T Number()
    {
        if (!Have(sizeof(T)))
            return 0;
        const T value = qFromLittleEndian<T>(m_p);
        Skip(sizeof(T));
        return value;
    }
    QString Text()
    {
        const quint32 units = Number<quint32>();
        if (!Have(quint64(units) * 2))
            return {};
        QString text(qsizetype(units), Qt::Uninitialized);
        std::memcpy(text.data(), m_p, size_t(units) * 2);
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
        for (QChar& c : text)
            c = QChar(qFromLittleEndian(c.unicode()));
#endif
        Skip(qsizetype(units) * 2);
        return text;
    }

    // Steps over a text; its length in units.
    quint32 SkipText()
    {
        const quint32 units = Number<quint32>();
        if (!Have(quint64(units) * 2))
            return 0;
        Skip(qsizetype(units) * 2);
        return units;
    }
    const char* At() const { return m_p; }

private:
    void Skip(qsizetype n)
    {
        m_p += n;
        m_left -= n;
    }
    const char* m_p;
    qsizetype m_left;
    bool m_ok = true;
};

} // namespace

QString DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/directory.copy");
}

QString ServerOf(const QSqlDatabase& db)
{
    const QString host = db.hostName().trimmed();
    return (host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') +
           QString::number(db.port() > 0 ? db.port() : 3306);
}

QByteArray Encode(const TMemData& rows, const TInfo& info)
{
    // Every string once: the rows share most of theirs (positions, departments, as the load
    // left them), and the reader makes one string of each, shared by its rows again. Strings
    // are known by their characters' place, not compared: equal texts the rows keep apart
    // stay apart, and a copy costs no hashing of a hundred thousand names.
    QHash<const QChar*, quint32> numberOf;
    numberOf.reserve(rows.StorageCount() * 4);
    QList<const QString*> texts;
    // The switch first, known to nobody by its characters' place: no row's text becomes it.
    const QString sharing = info.Sharing ? kSharingText + QString::number(int(*info.Sharing))
                                         : QString();
    if (info.Sharing)
        texts.append(&sharing);
    const int count = rows.StorageCount();
    std::vector<quint32> refs(size_t(count) * (kColumns - 1));
    std::deque<QString> converted; // values that were no strings, kept for their references
    for (int r = 0; r < count; ++r)
        for (quint32 c = 1; c < kColumns; ++c) {
            const QVariant& value = rows.StoredValue(r, int(c));
            const QString* text = nullptr;
            if (value.metaType().id() == QMetaType::QString) {
                text = static_cast<const QString*>(value.constData());
            } else if (value.isValid() && !value.isNull()) {
                converted.push_back(value.toString());
                text = &converted.back();
            }
            quint32 ref = 0;
            if (text && !text->isEmpty()) {
                auto it = numberOf.constFind(text->constData());
                if (it == numberOf.cend() || *texts[*it - 1] != *text) {
                    texts.append(text);
                    it = numberOf.insert(text->constData(), quint32(texts.size()));
                }
                ref = *it;
            }
            refs[size_t(r) * (kColumns - 1) + c - 1] = ref;
        }

    QByteArray out;
    out.reserve(kHeaderSize + qsizetype(refs.size()) * 4 + count * 4 + texts.size() * 40);
    Writer w(out);
    out.append(kMagic, sizeof kMagic);
    w.Number(kFormatVersion);
    w.Number(quint32(0));
    w.Number(quint64(0)); // payload size and checksum: filled in by Seal()
    w.Number(quint64(0));
    for (const QString* text : {&info.Server, &info.LoginName, &info.UserFullName,
                                &info.UserTelIn, &info.BookChange})
        w.Text(*text);
    w.Number(qint32(info.BookId));
    w.Number(qint32(info.IdentKind));
    w.Number(qint32(info.UserBookId));
    w.Number(qint64(info.Taken.isValid() ? info.Taken.toMSecsSinceEpoch() : 0));
    w.Number(kColumns);
    w.Number(quint32(texts.size()));
    for (const QString* text : std::as_const(texts))
        w.Text(*text);
    w.Number(quint32(count));
    for (int r = 0; r < count; ++r) {
        w.Number(qint32(rows.StoredValue(r, Directory::Id).toInt()));
        for (quint32 c = 1; c < kColumns; ++c)
            w.Number(refs[size_t(r) * (kColumns - 1) + c - 1]);
    }
    Seal(out);
    return out;
}

bool Seal(QByteArray& data)
{
    if (data.size() < kHeaderSize)
        return false;
    const QByteArrayView payload(data.constData() + kHeaderSize, data.size() - kHeaderSize);
    qToLittleEndian(quint64(payload.size()), data.data() + kChecksumAt - 8);
    qToLittleEndian(Checksum(payload), data.data() + kChecksumAt);
    return true;
}

Status Decode(QByteArrayView data, TInfo& info, TMemData* rows, const QString& server)
{
    if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
        return Status::Damaged;
    const quint32 version = qFromLittleEndian<quint32>(data.data() + 8);
    if (version != kFormatVersion)
        return Status::OtherVersion;
    const quint64 size = qFromLittleEndian<quint64>(data.data() + kChecksumAt - 8);
    const QByteArrayView payload = data.sliced(kHeaderSize);
    if (qFromLittleEndian<quint32>(data.data() + 12) != 0 || size != quint64(payload.size()) ||
        qFromLittleEndian<quint64>(data.data() + kChecksumAt) != Checksum(payload))
        return Status::Damaged;

    Reader in(payload);
    TInfo read;
    for (QString* text : {&read.Server, &read.LoginName, &read.UserFullName, &read.UserTelIn,
                          &read.BookChange})
        *text = in.Text();
    read.BookId = in.Number<qint32>();
    read.IdentKind = in.Number<qint32>();
    read.UserBookId = in.Number<qint32>();
    const qint64 taken = in.Number<qint64>();
    if (taken > 0)
        read.Taken = QDateTime::fromMSecsSinceEpoch(taken, Qt::UTC);
    if (!in.Ok() || in.Number<quint32>() != kColumns)
        return Status::Damaged;
    if (!server.isEmpty() && read.Server != server)
        return Status::OtherServer;

    const quint32 textCount = in.Number<quint32>();
    if (textCount > kMaxTexts || !in.Have(quint64(textCount) * 4)) // a text takes 4 bytes at least
        return Status::Damaged;
    // Without rows wanted the texts are only stepped over: the login dialog asks for the
    // facts alone, and still learns whether the whole copy is sound.
    // The texts' places are found first; with rows wanted, two threads then make the strings,
    // each of half the texts (a hundred thousand names are as many allocations).
    std::vector<std::pair<const char*, quint32>> places;
    if (rows)
        places.reserve(textCount);
    std::optional<SharingOption::Who> sharing;
    for (quint32 t = 0; t < textCount && in.Ok(); ++t) {
        const char* at = in.At() + 4;
        const quint32 units = in.SkipText();
        if (rows)
            places.emplace_back(at, units);
        if (t == 0 && in.Ok())
            sharing = SharingOf(at, units);
    }
    if (!in.Ok())
        return Status::Damaged;
    std::vector<QString> texts(rows ? size_t(textCount) + 1 : 0);
    if (rows) {
        auto make = [&places, &texts](size_t from, size_t to) {
            for (size_t t = from; t < to; ++t) {
                const auto [at, units] = places[t];
                QString text(qsizetype(units), Qt::Uninitialized);
                std::memcpy(text.data(), at, size_t(units) * 2);
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
                for (QChar& c : text)
                    c = QChar(qFromLittleEndian(c.unicode()));
#endif
                texts[t + 1] = std::move(text);
            }
        };
        const size_t half = places.size() / 2;
        if (places.size() >= kTwoThreadTexts) {
            std::thread other(make, half, places.size());
            make(0, half);
            other.join();
        } else {
            make(0, places.size());
        }
    }
    const quint32 count = in.Number<quint32>();
    if (count > kMaxRows)
        return Status::Damaged;
    const quint64 rowBytes = quint64(count) * 4 * kColumns;
    if (!in.Have(rowBytes) || quint64(in.Left()) != rowBytes)
        return Status::Damaged;
    const char* const rowsAt = payload.data() + (payload.size() - in.Left());
    // A first text that some row refers to is that row's own, whatever it reads.
    if (sharing && !rows)
        for (quint32 r = 0; r < count && sharing; ++r)
            for (quint32 c = 1; c < kColumns; ++c)
                if (qFromLittleEndian<quint32>(rowsAt + 4 * (r * kColumns + c)) == 1)
                    sharing.reset();
    if (rows) {
        const char* p = rowsAt;
        TMemData people;
        people.SetFields(rows->Fields());
        people.DisableControls();
        for (quint32 r = 0; r < count; ++r, p += 4 * kColumns) {
            QVariantList values(kColumns);
            values[Directory::Id] = qFromLittleEndian<qint32>(p);
            for (quint32 c = 1; c < kColumns; ++c) {
                const quint32 ref = qFromLittleEndian<quint32>(p + 4 * c);
                if (ref > textCount)
                    return Status::Damaged;
                if (ref == 1)
                    sharing.reset();
                values[c] = texts[ref];
            }
            people.AppendRow(std::move(values));
        }
        rows->AdoptRows(people);
    }
    read.Sharing = sharing;
    info = std::move(read);
    return Status::Ok;
}

bool Write(const QString& path, const TMemData& rows, const TInfo& info, QString* error)
{
    return WriteEncoded(path, Encode(rows, info), error);
}

bool WriteEncoded(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo where(path);
    QDir folder = where.absoluteDir();
    if (!folder.exists()) {
        // Made for the owner alone: it holds the directory.
        if (!QDir().mkpath(folder.absolutePath()) ||
            !QFile::setPermissions(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner)) {
            if (error)
                *error = QStringLiteral("Не удалось создать папку ") +
                         QDir::toNativeSeparators(folder.absolutePath());
            return false;
        }
    }
    QSaveFile file(path);
    // The temporary file takes the rights before the first byte of the directory is in it
    // (a file it replaces would lend it its own).
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                    file.write(data) == data.size() && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

namespace {
Status ReadFile(const QString& path, TInfo& info, TMemData* rows, const QString& server);
} // namespace

Status Read(const QString& path, TInfo& info, TMemData* rows, const QString& server)
{
    try {
        return ReadFile(path, info, rows, server);
    } catch (const std::bad_alloc&) {
        return Status::Damaged; // a copy larger than this desk can hold is no use either
    }
}

namespace {
Status ReadFile(const QString& path, TInfo& info, TMemData* rows, const QString& server)
{
    QFile file(path);
    if (!file.exists())
        return Status::Missing;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFile)
        return Status::Damaged;
    // Mapped, not read: the pages come as the reader reaches them, and nothing is copied
    // twice.
    if (uchar* mapped = file.map(0, file.size())) {
        const Status status =
            Decode(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()), info,
                   rows, server);
        file.unmap(mapped);
        return status;
    }
    return Decode(file.readAll(), info, rows, server);
}
} // namespace

bool Remove(const QString& path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace LocalCopy
