// The local copy of the directory: the fuzzer's bytes read as a copy file, once as they are
// (the checksum refuses nearly all of them) and once with their checksum made to fit, so that
// the reader's own checks behind it meet every count and offset the fuzzer makes up. A copy
// the reader takes must write back to the same copy.

#include "Directory.h"
#include "FuzzSupport.h"
#include "LocalCopy.h"
#include "MemData.h"

#include <QCoreApplication>

namespace {

void Check(const QByteArray& bytes)
{
    TMemData rows;
    rows.SetFields(Directory::Fields());
    LocalCopy::TInfo info;
    const LocalCopy::Status status = LocalCopy::Decode(bytes, info, &rows);
    if (status != LocalCopy::Status::Ok) {
        FUZZ_CHECK(rows.StorageCount() == 0); // nothing of a refused copy is taken
        return;
    }
    // The facts alone come out the same as with the rows.
    LocalCopy::TInfo facts;
    FUZZ_CHECK(LocalCopy::Decode(bytes, facts, nullptr) == LocalCopy::Status::Ok);
    FUZZ_CHECK(facts == info);
    FUZZ_CHECK(LocalCopy::Decode(bytes, facts, nullptr, info.Server + QLatin1Char('x')) ==
               LocalCopy::Status::OtherServer);

    const QByteArray again = LocalCopy::Encode(rows, info);
    TMemData back;
    back.SetFields(Directory::Fields());
    LocalCopy::TInfo infoBack;
    FUZZ_CHECK(LocalCopy::Decode(again, infoBack, &back) == LocalCopy::Status::Ok);
    FUZZ_CHECK(infoBack == info);
    FUZZ_CHECK(back.StorageCount() == rows.StorageCount());
    for (int r = 0; r < rows.StorageCount(); ++r)
        for (int f = Directory::Id; f <= Directory::Admin; ++f)
            FUZZ_CHECK(back.StoredValue(r, f) == rows.StoredValue(r, f));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    QByteArray data = Fuzz::Bytes(bytes, size);
    Check(data);
    if (LocalCopy::Seal(data))
        Check(data);
    return 0;
}
