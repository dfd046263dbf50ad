// The request file of the call exchange, named after outside values: the caller's and the
// called number and the server's stamp, from the journal. The fuzzer's bytes are the three
// separated by the byte 0x01, as UTF-8; a first byte 0x02 reads the rest as UTF-16, so that
// broken surrogate pairs come too. Every name is checked and the file really written.

#include "FileError.h"
#include "FuzzSupport.h"
#include "TAppData.h"

#include <QCoreApplication>

namespace {

TAppData& Data()
{
    static TAppData* data = [] {
        auto* d = new TAppData(TAppData::Variant::Client);
        d->CallDirectory = Fuzz::Folder().filePath(QStringLiteral("calls"));
        QDir().mkpath(QDir(d->CallDirectory).filePath(QStringLiteral("IN")));
        return d;
    }();
    return *data;
}

QStringList Values(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith('\x02'))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 1),
                                  (bytes.size() - 1) / 2);
    else
        text = QString::fromUtf8(bytes);
    QStringList values = text.split(QChar(1));
    while (values.size() < 3)
        values.append(QString());
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    Data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QStringList values = Values(Fuzz::Bytes(bytes, size));
    const QString name = TAppData::RingRequestName(values[0], values[1], values[2]);

    // One plain file name inside "IN", which every file system takes.
    FUZZ_CHECK(!name.isEmpty() && name != u"." && name != u"..");
    for (QChar c : name)
        FUZZ_CHECK(c.unicode() >= 0x20 && !QStringView(u"/\\:*?\"<>|").contains(c));
    FUZZ_CHECK(QFile::encodeName(name).size() <= 255);
    FUZZ_CHECK(name.count(QLatin1Char('_')) >= 2);

    // And it is written there, whole, under that name.
    TAppData& data = Data();
    const QDir in(QDir(data.CallDirectory).filePath(QStringLiteral("IN")));
    try {
        data.CreateFileRing(values[0], values[1], values[2]);
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(!"the request file was refused");
    }
    const QStringList entries = in.entryList(QDir::Files | QDir::Hidden | QDir::System);
    FUZZ_CHECK(entries == QStringList{name});
    QFile file(in.filePath(name));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Two lines, caller and called number, whatever the numbers held.
    FUZZ_CHECK(content.count("\r\n") == 2 && content.endsWith("\r\n") &&
               content.count('\r') == 2 && content.count('\n') == 2);
    file.close();
    FUZZ_CHECK(file.remove());
    return 0;
}
