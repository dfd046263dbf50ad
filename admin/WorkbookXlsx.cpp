// .xlsx (Office Open XML): a zip of XML parts, unpacked by ZipArchive. The small parts are read
// with QXmlStreamReader, the sheet and its shared strings, which grow with the number of people,
// with FastXmlReader. The parts are found the way Excel finds them, through the package
// relationships, so books written by other programs under other part names read too.

#include "WorkbookReaders.h"

#include "CellEscapes.h"
#include "FastXmlReader.h"
#include "ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <vector>

namespace {

using Reason = WorkbookError::Reason;

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct Relation {
    QString id;
    QString type;
    QString target; // part name inside the zip
};

class Package
{
public:
    explicit Package(const QString& path) : m_path(path), m_zip(path) {}

    void Open()
    {
        if (!m_zip.Open())
            throw WorkbookError(Reason::Damaged, m_path,
                                QStringLiteral("архив zip не читается: ") + m_zip.ErrorText());
    }

    bool Has(const QString& part) const { return m_zip.Find(part) >= 0; }

    // Runs parse over the part's XML once it is unpacked whole; false when there is no such
    // part. (Parsed while unpacking, a part whose packed data is damaged could keep
    // QXmlStreamReader waiting for more without end.)
    template <typename Parse> bool Read(const QString& part, Parse parse)
    {
        QByteArray bytes;
        if (!Unpack(part, bytes))
            return false;
        QXmlStreamReader xml(bytes);
        parse(xml);
        if (xml.hasError())
            throw Damaged(part, xml.errorString());
        return true;
    }

    // The part unpacked, as it is stored, its size and checksum checked; false when there is
    // no such part.
    bool Unpack(const QString& part, QByteArray& bytes)
    {
        const int member = m_zip.Find(part);
        if (member < 0)
            return false;
        if (!m_zip.Read(member, bytes))
            throw Damaged(part, QStringLiteral("не распаковывается: ") + m_zip.ErrorText());
        return true;
    }

    // The part unpacked, as UTF-8; false when there is no such part.
    bool ReadBytes(const QString& part, QByteArray& bytes)
    {
        if (!Unpack(part, bytes))
            return false;
        // XML may also come in UTF-16, marked so at its start.
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            QStringDecoder decoder(bytes.startsWith("\xFF") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
            bytes = QString(decoder.decode(bytes.sliced(2))).toUtf8();
        }
        return true;
    }

    // The relationships of part ("" for the package's own).
    std::vector<Relation> Relations(const QString& part)
    {
        const QString dir = part.contains(QLatin1Char('/'))
                                ? part.left(part.lastIndexOf(QLatin1Char('/')))
                                : QString();
        const QString file = part.mid(part.lastIndexOf(QLatin1Char('/')) + 1);
        const QString relsPart = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) %
                                 QStringLiteral("_rels/") % file % QStringLiteral(".rels");
        std::vector<Relation> relations;
        Read(relsPart, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement() || xml.name() != u"Relationship")
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                if (a.value(QLatin1String("TargetMode")) == u"External")
                    continue;
                relations.push_back({a.value(QLatin1String("Id")).toString(),
                                     a.value(QLatin1String("Type")).toString(),
                                     Resolve(dir, a.value(QLatin1String("Target")).toString())});
            }
        });
        return relations;
    }

    WorkbookError Damaged(const QString& part, const QString& what) const
    {
        return WorkbookError(Reason::Damaged, m_path, part % QStringLiteral(": ") % what);
    }

private:
    static QString Resolve(const QString& dir, const QString& target)
    {
        if (target.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(target.mid(1));
        return QDir::cleanPath(dir.isEmpty() ? target : dir % QLatin1Char('/') % target);
    }

    QString m_path;
    ZipArchive m_zip;
};

const Relation* FindByType(const std::vector<Relation>& relations, QStringView typeEnd)
{
    for (const Relation& r : relations)
        if (r.type.endsWith(typeEnd))
            return &r;
    return nullptr;
}

// "AB12" to row 12, column 28.
bool ParseCellRef(QStringView ref, int& row, int& col)
{
    qsizetype i = 0;
    int c = 0;
    for (; i < ref.size(); ++i) {
        const char16_t ch = QChar::toUpper(ref[i].unicode());
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch - u'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    bool ok = false;
    const int r = ref.sliced(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > kMaxRows)
        return false;
    row = r;
    col = c;
    return true;
}

QString IsoDateText(const QString& value)
{
    QDateTime when = QDateTime::fromString(value, Qt::ISODate);
    if (!when.isValid())
        when = QDateTime(QDate::fromString(value.left(10), Qt::ISODate), QTime(0, 0));
    if (!when.isValid())
        return value;
    const QString date = when.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QTime time = when.time();
    return time == QTime(0, 0)
               ? date
               : date % QLatin1Char(' ') % time.toString(QStringLiteral("HH:mm:ss"));
}

struct Styles {
    std::vector<bool> dateXf; // by cell style index (the s attribute)
    bool IsDate(int xf) const { return xf >= 0 && std::size_t(xf) < dateXf.size() && dateXf[xf]; }
};

Styles ReadStyles(Package& package, const QString& part)
{
    Styles styles;
    package.Read(part, [&](QXmlStreamReader& xml) {
        QHash<int, QString> formats;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == u"numFmt") {
                    formats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                   a.value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    styles.dateXf.push_back(CellText::IsDateFormat(id, formats.value(id)));
                }
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    });
    return styles;
}

// As large as the sheet in a book of many people, so read the same fast way.
std::vector<QString> ReadSharedStrings(Package& package, const QString& part)
{
    std::vector<QString> strings;
    QByteArray xmlBytes;
    if (!package.ReadBytes(part, xmlBytes))
        return strings;
    FastXmlReader xml(xmlBytes);
    QByteArray text;
    bool inItem = false;
    bool inText = false;
    bool inPhonetic = false;
    for (;;) {
        const FastXmlReader::Token token = xml.Next();
        if (token == FastXmlReader::Invalid)
            throw package.Damaged(part, xml.ErrorText());
        if (token == FastXmlReader::EndDocument)
            break;
        const QByteArrayView name = xml.Name();
        if (token == FastXmlReader::Characters) {
            if (inText && !xml.AppendText(text))
                throw package.Damaged(part, QStringLiteral("неизвестная сущность XML"));
        } else if (token == FastXmlReader::StartElement) {
            if (name == "si") {
                text.clear();
                inItem = true;
                if (xml.IsSelfClosing()) {
                    strings.emplace_back();
                    inItem = false;
                }
            } else if (name == "rPh") {
                inPhonetic = !xml.IsSelfClosing();
            } else if (name == "t" && inItem && !inPhonetic) {
                inText = !xml.IsSelfClosing();
            }
        } else if (token == FastXmlReader::EndElement) {
            if (name == "si") {
                strings.push_back(CellEscapes::UnescapedXString(QString::fromUtf8(text)));
                inItem = false;
            } else if (name == "t") {
                inText = false;
            } else if (name == "rPh") {
                inPhonetic = false;
            }
        }
    }
    return strings;
}

// The sheet is the one large part; it is read with FastXmlReader from its unpacked bytes.
struct SheetReader {
    const QString& part;
    Package& package;
    TWorkbook::Builder& sheet;
    const Styles& styles;
    const std::vector<QString>& strings;
    bool date1904;

    void Read(const QByteArray& bytes)
    {
        FastXmlReader xml(bytes);
        int row = 0;
        int col = 0;
        bool inData = false;
        for (;;) {
            const FastXmlReader::Token token = xml.Next();
            if (token == FastXmlReader::Invalid)
                throw package.Damaged(part, xml.ErrorText());
            if (token == FastXmlReader::EndDocument)
                break;
            if (token == FastXmlReader::EndElement && xml.Name() == "sheetData")
                inData = false;
            if (token != FastXmlReader::StartElement)
                continue;
            if (xml.Name() == "sheetData") {
                inData = !xml.IsSelfClosing();
            } else if (inData && xml.Name() == "row") {
                const QByteArrayView r = xml.Attribute("r");
                row = r.isEmpty() ? row + 1 : r.toInt();
                if (row < 1 || row > kMaxRows)
                    throw package.Damaged(part, QStringLiteral("строка ") % QString::fromUtf8(r));
                col = 0;
            } else if (inData && xml.Name() == "c") {
                ReadCell(xml, row, col);
            } else if (!inData && xml.Name() == "mergeCell") {
                ReadMerge(xml.Attribute("ref"));
            }
        }
    }

    // "A2:A5"; a range Excel could not read is passed over, as Excel repairs it away.
    void ReadMerge(QByteArrayView ref)
    {
        const qsizetype colon = ref.indexOf(':');
        if (colon < 0)
            return;
        int firstRow = 0;
        int firstCol = 0;
        int lastRow = 0;
        int lastCol = 0;
        if (ParseCellRef(QString::fromLatin1(ref.first(colon)), firstRow, firstCol) &&
            ParseCellRef(QString::fromLatin1(ref.sliced(colon + 1)), lastRow, lastCol))
            sheet.Merge(firstRow, firstCol, lastRow, lastCol);
    }

    void ReadCell(FastXmlReader& xml, int& row, int& col)
    {
        const QByteArrayView ref = xml.Attribute("r");
        if (ref.isEmpty()) {
            ++col;
        } else if (!ParseCellRef(QString::fromLatin1(ref), row, col)) {
            throw package.Damaged(part, QStringLiteral("ячейка ") % QString::fromUtf8(ref));
        }
        const QByteArray type = xml.Attribute("t").toByteArray();
        const int xf = xml.Attribute("s").toInt();
        if (xml.IsSelfClosing())
            return;

        // <v> holds the value; <is> an inline string as <t> or rich text runs <r><t>, with
        // phonetic readings <rPh> that are not shown; <f> the formula, not needed.
        m_value.clear();
        bool inValue = false;
        bool inText = false;
        bool inString = false;
        bool inPhonetic = false;
        for (;;) {
            const FastXmlReader::Token token = xml.Next();
            if (token == FastXmlReader::Invalid)
                throw package.Damaged(part, xml.ErrorText());
            if (token == FastXmlReader::EndDocument)
                return;
            const QByteArrayView name = xml.Name();
            if (token == FastXmlReader::Characters) {
                if ((inValue || inText) && !xml.AppendText(m_value))
                    throw package.Damaged(part, QStringLiteral("неизвестная сущность XML"));
            } else if (token == FastXmlReader::StartElement && !xml.IsSelfClosing()) {
                if (name == "v")
                    inValue = true;
                else if (name == "is")
                    inString = true;
                else if (name == "rPh")
                    inPhonetic = true;
                else if (name == "t" && inString && !inPhonetic)
                    inText = true;
            } else if (token == FastXmlReader::EndElement) {
                if (name == "c")
                    break;
                if (name == "v")
                    inValue = false;
                else if (name == "t")
                    inText = false;
                else if (name == "rPh")
                    inPhonetic = false;
                else if (name == "is")
                    inString = false;
            }
        }
        sheet.Add(row, col, Text(type, xf, m_value));
    }

    // value: the text of <v> or of the inline string, as UTF-8.
    QString Text(QByteArrayView type, int xf, const QByteArray& value) const
    {
        if (type == "inlineStr" || type == "str") // "str": a formula's text result
            return CellEscapes::UnescapedXString(QString::fromUtf8(value));
        if (value.isEmpty())
            return {};
        if (type == "s") {
            const std::size_t index = value.toULongLong();
            return index < strings.size() ? strings[index] : QString();
        }
        if (type == "b")
            return CellText::Boolean(value != "0");
        if (type == "e")
            return QString::fromUtf8(value);
        if (type == "d")
            return IsoDateText(QString::fromUtf8(value));
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return QString::fromUtf8(value);
        if (styles.IsDate(xf)) {
            const QString date = CellText::SerialDate(number, date1904);
            if (!date.isEmpty())
                return date;
        }
        return CellText::Number(number);
    }

    QByteArray m_value; // the cell's text as UTF-8, kept to reuse its buffer
};

} // namespace

namespace WorkbookReaders {

std::unique_ptr<TWorkbook> ReadXlsx(const QString& path)
{
    Package package(path);
    package.Open();

    const std::vector<Relation> packageRelations = package.Relations(QString());
    const Relation* main = FindByType(packageRelations, u"/officeDocument");
    const QString workbookPart = main ? main->target : QStringLiteral("xl/workbook.xml");

    // The book's tabs in their order, and the one it opens on.
    struct BookTab {
        QString name;
        QString id; // of its relationship
        bool visible;
    };
    bool isWorkbook = false;
    bool date1904 = false;
    std::vector<BookTab> bookTabs;
    int activeTab = -1;
    bool inBookViews = false;
    package.Read(workbookPart, [&](QXmlStreamReader& xml) {
        if (!xml.readNextStartElement() || xml.name() != u"workbook")
            return;
        isWorkbook = true;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"bookViews")
                inBookViews = false;
            if (!xml.isStartElement())
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"workbookPr") {
                const QStringView v = a.value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"bookViews") {
                inBookViews = true;
            } else if (inBookViews && xml.name() == u"workbookView" && activeTab < 0) {
                // Excel reads the first window's tab; without the attribute it is the first.
                bool ok = false;
                const int tab = a.value(QLatin1String("activeTab")).toInt(&ok);
                activeTab = ok ? std::max(tab, 0) : 0;
            } else if (xml.name() == u"sheet") {
                const QStringView state = a.value(QLatin1String("state"));
                BookTab tab{a.value(QLatin1String("name")).toString(), {},
                            state.isEmpty() || state == u"visible"};
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == u"id" && attr.namespaceUri().endsWith(u"/relationships"))
                        tab.id = attr.value().toString();
                bookTabs.push_back(tab);
            }
        }
    });
    if (!isWorkbook)
        throw WorkbookError(Reason::NotWorkbook, path,
                            QStringLiteral("в архиве zip нет книги Excel"));

    const std::vector<Relation> relations = package.Relations(workbookPart);
    const auto relationOf = [&relations](const QString& id) -> const Relation* {
        if (id.isEmpty())
            return nullptr;
        for (const Relation& r : relations)
            if (r.id == id)
                return &r;
        return nullptr;
    };
    // A tab is a worksheet by the kind of its part; one whose part is not to be found is taken
    // for a worksheet, so that the book is reported damaged rather than read from another tab.
    std::vector<SheetTab> tabs;
    tabs.reserve(bookTabs.size());
    for (const BookTab& tab : bookTabs) {
        const Relation* r = relationOf(tab.id);
        tabs.push_back({!r || r->type.endsWith(u"/worksheet"), tab.visible});
    }
    const int chosen = ChooseSheet(tabs, activeTab);

    TWorkbook::Builder sheet(path);
    if (chosen < 0)
        return sheet.Finish();
    const BookTab& tab = bookTabs[std::size_t(chosen)];
    sheet.SetSheetName(tab.name);
    const Relation* sheetRelation = relationOf(tab.id);
    const QString sheetPart = sheetRelation ? sheetRelation->target : QString();
    const Relation* stylesRelation = FindByType(relations, u"/styles");
    const Relation* stringsRelation = FindByType(relations, u"/sharedStrings");

    const Styles styles = stylesRelation ? ReadStyles(package, stylesRelation->target) : Styles();
    const std::vector<QString> strings =
        ReadSharedStrings(package, stringsRelation ? stringsRelation->target
                                                   : QStringLiteral("xl/sharedStrings.xml"));

    QByteArray sheetXml;
    if (sheetPart.isEmpty() || !package.ReadBytes(sheetPart, sheetXml))
        throw package.Damaged(sheetPart.isEmpty() ? workbookPart : sheetPart,
                              QStringLiteral("нет листа «%1»").arg(tab.name));
    const qsizetype cells = sheetXml.count("<c ");
    sheet.Reserve(cells, cells * 12);
    SheetReader{sheetPart, package, sheet, styles, strings, date1904, {}}.Read(sheetXml);
    return sheet.Finish();
}

} // namespace WorkbookReaders
