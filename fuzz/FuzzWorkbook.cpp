// The workbook readers, from TWorkbook::Open on a file holding the input to every cell read
// back. One source, three targets:
//   VELM_FUZZ_CSV   the bytes are a text table (inputs that look like .xls or .xlsx are left out)
//   VELM_FUZZ_XLS   the bytes are an OLE2 file (inputs without its signature are left out)
//   VELM_FUZZ_XLSX  the bytes are a zip when they start with "PK"; otherwise the XML of the
//                   book's parts separated by the byte 0x01, in the order of kParts, packed
//                   uncompressed into a zip here, so that the fuzzer works on the XML and not
//                   on compressed data. Parts left out take a small working default.

#include "FuzzSupport.h"
#include "Workbook.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#ifdef VELM_FUZZ_XLSX
#include <quazip.h>
#include <quazipfile.h>
#endif

namespace {

#ifdef VELM_FUZZ_XLSX
struct Part {
    const char* name;
    const char* text;
};

const Part kParts[] = {
    {"xl/worksheets/sheet1.xml",
     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
     R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>12.5</v></c></row></sheetData></worksheet>)"},
    {"xl/sharedStrings.xml",
     R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>A</t></si></sst>)"},
    {"xl/styles.xml",
     R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs>)"
     R"(<xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
    {"xl/workbook.xml",
     R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
     R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
     R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
     R"(</Relationships>)"},
    {"_rels/.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
     R"(</Relationships>)"},
};

void Pack(const QString& path, const QByteArray& bytes)
{
    const QList<QByteArray> given = bytes.split('\x01');
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        std::abort();
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        QuaZipFile file(&zip);
        // Method 0: stored as it is.
        if (!file.open(QIODevice::WriteOnly,
                       QuaZipNewInfo(QString::fromLatin1(kParts[i].name)), nullptr, 0, 0))
            std::abort();
        file.write(qsizetype(i) < given.size() ? given[qsizetype(i)] : QByteArray(kParts[i].text));
        file.close();
    }
    zip.close();
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    const bool ole2 = bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    const bool zip = bytes.startsWith("PK");
#if defined(VELM_FUZZ_CSV)
    if (ole2 || zip)
        return -1;
    const QString path = Fuzz::WriteFile(QStringLiteral("book.csv"), bytes);
#elif defined(VELM_FUZZ_XLS)
    if (!ole2)
        return -1;
    const QString path = Fuzz::WriteFile(QStringLiteral("book.xls"), bytes);
#else
    (void)ole2;
    QString path;
    if (zip) {
        path = Fuzz::WriteFile(QStringLiteral("book.xlsx"), bytes);
    } else {
        path = Fuzz::Folder().filePath(QStringLiteral("book.xlsx"));
        Pack(path, bytes);
    }
#endif

    std::unique_ptr<TWorkbook> book;
    try {
        book = TWorkbook::Open(path);
    } catch (const WorkbookError& e) {
        FUZZ_CHECK(!e.Text().isEmpty());
        return 0;
    }
    FUZZ_CHECK(book->RowCount() >= 0 && book->ColumnCount() >= 0);
    FUZZ_CHECK((book->RowCount() == 0) == (book->ColumnCount() == 0));
    // Every cell as far as the import reads (its fifteen columns) and a good way beyond; a
    // sparse sheet whose one cell lies at XFD1048576 gets its edges walked, not all of it.
    const auto indexes = [](int count, int dense) {
        std::vector<int> list;
        for (int i = 0; i <= std::min(count, dense) + 1; ++i)
            list.push_back(i);
        for (int i : {count - 1, count, count + 1})
            if (i > dense + 1)
                list.push_back(i);
        return list;
    };
    const std::vector<int> rows = indexes(book->RowCount(), 2000);
    const std::vector<int> columns = indexes(book->ColumnCount(), 40);
    for (int r : rows) {
        for (int c : columns) {
            const QString text = book->Cell(r, c);
            const bool inside =
                r >= 1 && r <= book->RowCount() && c >= 1 && c <= book->ColumnCount();
            FUZZ_CHECK(inside || text.isEmpty());
            // Trimmed of the codes 0 to 32 at both ends.
            FUZZ_CHECK(text.isEmpty() ||
                       (text.front().unicode() > 32 && text.back().unicode() > 32));
        }
    }
    return 0;
}
