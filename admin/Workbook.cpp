#include "WorkbookReaders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace {

QString ReasonText(WorkbookError::Reason reason)
{
    switch (reason) {
    case WorkbookError::Reason::NotFound:
        return QStringLiteral("файл не найден");
    case WorkbookError::Reason::Unreadable:
        return QStringLiteral("нет доступа к файлу");
    case WorkbookError::Reason::Empty:
        return QStringLiteral("файл пуст");
    case WorkbookError::Reason::NotWorkbook:
        return QStringLiteral("это не книга Excel и не текстовая таблица");
    case WorkbookError::Reason::Damaged:
        return QStringLiteral("файл повреждён или записан не полностью");
    case WorkbookError::Reason::Encrypted:
        return QStringLiteral("книга защищена паролем; сохраните её в Excel без пароля и "
                              "загрузите снова");
    }
    return {};
}

QString MessageText(WorkbookError::Reason reason, const QString& path, const QString& detail)
{
    QString text = QStringLiteral("Не удалось прочитать файл «") % QDir::toNativeSeparators(path) %
                   QStringLiteral("»: ") % ReasonText(reason);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") % detail % QLatin1Char(')');
    return text + QLatin1Char('.');
}

constexpr int kMaxDays = 2958465; // 31.12.9999 in the 1900 system

} // namespace

WorkbookError::WorkbookError(Reason reason, const QString& path, const QString& detail)
    : std::runtime_error(MessageText(reason, path, detail).toStdString()), m_reason(reason),
      m_text(MessageText(reason, path, detail))
{
}

namespace {
QStringView TrimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}
} // namespace

QString TrimCodes(QStringView text)
{
    return TrimmedView(text).toString();
}

QString TWorkbook::Cell(int row, int col) const
{
    if (row < 1 || row > m_rowCount || col < 1 || col > m_columnCount)
        return {};
    const auto first = m_cells.begin() + m_rows[row];
    const auto last = m_cells.begin() + m_rows[row + 1];
    const auto it =
        std::lower_bound(first, last, col, [](const CellRef& c, int col) { return c.col < col; });
    if (it == last || it->col != col)
        return {};
    return m_text.mid(it->offset, it->length);
}

std::unique_ptr<TWorkbook> TWorkbook::Open(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw WorkbookError(WorkbookError::Reason::NotFound, path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(WorkbookError::Reason::Unreadable, path, file.errorString());
    if (file.size() == 0)
        throw WorkbookError(WorkbookError::Reason::Empty, path);

    const QByteArray head = file.peek(8);
    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole2) {
        file.close();
        return WorkbookReaders::ReadXls(path);
    }
    // A local file header, or the end record alone of a zip with nothing in it.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        file.close();
        return WorkbookReaders::ReadXlsx(path);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkbookError(WorkbookError::Reason::Unreadable, path, file.errorString());
    return WorkbookReaders::ReadCsv(path, bytes);
}

TWorkbook::Builder::Builder(const QString& path) : m_book(new TWorkbook(path)) {}

void TWorkbook::Builder::Reserve(qsizetype cells, qsizetype characters)
{
    m_book->m_cells.reserve(std::size_t(cells));
    m_book->m_text.reserve(characters);
}

void TWorkbook::Builder::SetSheetName(const QString& name)
{
    m_book->m_sheetName = name;
}

void TWorkbook::Builder::Add(int row, int col, QStringView raw)
{
    if (raw.isEmpty() || row < 1 || col < 1)
        return;
    if (row < m_lastRow || (row == m_lastRow && col <= m_lastCol))
        m_ordered = false;
    m_lastRow = row;
    m_lastCol = col;

    TWorkbook& book = *m_book;
    const QStringView text = TrimmedView(raw);
    book.m_cells.push_back({row, col, book.m_text.size(), text.size()});
    book.m_text += text;
    book.m_rowCount = std::max(book.m_rowCount, row);
    book.m_columnCount = std::max(book.m_columnCount, col);
}

namespace {

// Merged ranges come from the file as they stand: one range may span a whole sheet of
// 1 048 576 rows by 16 384 columns. They are filled no further than the rows and columns the
// sheet's own values reach, and all of them together fill at most this many cells, or twice
// the sheet's own cells when that is more; what lies beyond stays as the file has it. A
// directory with its departments merged down blocks of people needs far fewer.
constexpr qsizetype kMergedCellsFloor = qsizetype(1) << 18;

bool CellBefore(int rowA, int colA, int rowB, int colB)
{
    return rowA != rowB ? rowA < rowB : colA < colB;
}

} // namespace

void TWorkbook::Builder::Merge(int firstRow, int firstCol, int lastRow, int lastCol)
{
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    if (firstCol > lastCol)
        std::swap(firstCol, lastCol);
    if (firstRow < 1 || firstCol < 1 || (firstRow == lastRow && firstCol == lastCol))
        return;
    // A file cannot make us keep more ranges than could ever be filled.
    if (qsizetype(m_merged.size()) < kMergedCellsFloor)
        m_merged.push_back({firstRow, firstCol, lastRow, lastCol});
}

// Called with the cells sorted and each given once. Every cell of a range but the top-left
// one gets a copy of the top-left's entry (its text is shared, not copied); under a range
// whose top-left cell is empty, the cells that hold a value are dropped.
void TWorkbook::Builder::FillMerged()
{
    TWorkbook& book = *m_book;
    std::vector<CellRef>& cells = book.m_cells;
    const auto find = [&cells](int row, int col) {
        return std::lower_bound(cells.begin(), cells.end(), std::pair(row, col),
                                [](const CellRef& c, const std::pair<int, int>& at) {
                                    return CellBefore(c.row, c.col, at.first, at.second);
                                });
    };
    constexpr qsizetype kDropped = -1; // offset of a cell a range empties

    qsizetype budget = std::max(kMergedCellsFloor, 2 * qsizetype(cells.size()));
    std::vector<CellRef> filled;
    for (const Range& range : m_merged) {
        const int lastRow = std::min(range.lastRow, book.m_rowCount);
        const int lastCol = std::min(range.lastCol, book.m_columnCount);
        if (range.firstRow > lastRow || range.firstCol > lastCol)
            continue;
        const auto topLeft = find(range.firstRow, range.firstCol);
        if (topLeft != cells.end() && topLeft->row == range.firstRow &&
            topLeft->col == range.firstCol) {
            const CellRef value = *topLeft;
            for (int r = range.firstRow; r <= lastRow && budget > 0; ++r) {
                for (int c = r == range.firstRow ? range.firstCol + 1 : range.firstCol;
                     c <= lastCol && budget > 0; ++c, --budget)
                    filled.push_back({r, c, value.offset, value.length});
            }
        } else {
            // Only the cells that hold something need emptying: look them up row by row.
            for (int r = range.firstRow; r <= lastRow && budget > 0; ++r, --budget) {
                for (auto it = find(r, range.firstCol);
                     it != cells.end() && it->row == r && it->col <= lastCol && budget > 0;
                     ++it, --budget)
                    filled.push_back({r, it->col, kDropped, 0});
            }
        }
        if (budget <= 0)
            break;
    }
    m_merged.clear();
    if (filled.empty())
        return;

    // The range's copies take the place of what the file has under them; of two ranges that
    // overlap (which Excel does not write), the later one's.
    const auto before = [](const CellRef& a, const CellRef& b) {
        return CellBefore(a.row, a.col, b.row, b.col);
    };
    std::stable_sort(filled.begin(), filled.end(), before);
    const auto middle = cells.insert(cells.end(), filled.begin(), filled.end());
    std::inplace_merge(cells.begin(), middle, cells.end(), before);
    std::vector<CellRef> kept;
    kept.reserve(cells.size());
    for (const CellRef& c : cells) {
        if (!kept.empty() && kept.back().row == c.row && kept.back().col == c.col)
            kept.back() = c;
        else
            kept.push_back(c);
    }
    std::erase_if(kept, [](const CellRef& c) { return c.offset == kDropped; });
    cells.swap(kept);

    book.m_rowCount = 0;
    book.m_columnCount = 0;
    for (const CellRef& c : cells) {
        book.m_rowCount = std::max(book.m_rowCount, c.row);
        book.m_columnCount = std::max(book.m_columnCount, c.col);
    }
}

std::unique_ptr<TWorkbook> TWorkbook::Builder::Finish()
{
    TWorkbook& book = *m_book;
    auto& cells = book.m_cells;
    if (!m_ordered) {
        // A cell given twice keeps its last value, as when a file is read top to bottom.
        std::stable_sort(cells.begin(), cells.end(), [](const CellRef& a, const CellRef& b) {
            return CellBefore(a.row, a.col, b.row, b.col);
        });
        const auto sameCell = [](const CellRef& a, const CellRef& b) {
            return a.row == b.row && a.col == b.col;
        };
        std::vector<CellRef> unique;
        unique.reserve(cells.size());
        for (const CellRef& c : cells) {
            if (!unique.empty() && sameCell(unique.back(), c))
                unique.back() = c;
            else
                unique.push_back(c);
        }
        cells.swap(unique);
    }
    if (!m_merged.empty())
        FillMerged();
    book.m_rows.assign(std::size_t(book.m_rowCount) + 2, qsizetype(cells.size()));
    for (qsizetype i = qsizetype(cells.size()) - 1; i >= 0; --i)
        book.m_rows[std::size_t(cells[std::size_t(i)].row)] = i;
    for (int r = book.m_rowCount; r >= 0; --r)
        book.m_rows[std::size_t(r)] =
            std::min(book.m_rows[std::size_t(r)], book.m_rows[std::size_t(r) + 1]);
    cells.shrink_to_fit();
    book.m_text.squeeze();
    return std::move(m_book);
}

namespace WorkbookReaders {

int ChooseSheet(const std::vector<SheetTab>& sheets, int activeTab)
{
    const int count = int(sheets.size());
    if (activeTab >= 0 && activeTab < count && sheets[std::size_t(activeTab)].worksheet &&
        sheets[std::size_t(activeTab)].visible)
        return activeTab;
    for (int i = 0; i < count; ++i)
        if (sheets[std::size_t(i)].worksheet && sheets[std::size_t(i)].visible)
            return i;
    for (int i = 0; i < count; ++i)
        if (sheets[std::size_t(i)].worksheet)
            return i;
    return -1;
}

} // namespace WorkbookReaders

namespace CellText {

QString Number(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        return QString::number(static_cast<qint64>(value));

    // 15 significant digits in scientific form, then written out without the exponent.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    QString digits = sci.left(e);
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const int point = sci.mid(e + 1).toInt() + 1; // digits before the decimal point

    QString text;
    if (point <= 0)
        text = QStringLiteral("0.") % QString(-point, QLatin1Char('0')) % digits;
    else if (point >= digits.size())
        text = digits % QString(point - digits.size(), QLatin1Char('0'));
    else
        text = digits.left(point) % QLatin1Char('.') % digits.mid(point);
    return value < 0 ? QLatin1Char('-') % text : text;
}

QString SerialDate(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= kMaxDays + 1)
        return {};
    qint64 days = static_cast<qint64>(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    QString date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
    } else if (days == 0) {
        return time;
    } else if (days == 60) {
        // The 29th of February 1900 that Excel keeps for compatibility with Lotus 1-2-3.
        date = QStringLiteral("29.02.1900");
    } else {
        const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = base.addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
    }
    return seconds == 0 ? date : date % QLatin1Char(' ') % time;
}

bool IsDateFormat(int numFmtId, QStringView code)
{
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 45 && numFmtId <= 47))
        return true;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = QChar::toLower(code[i].unicode());
        switch (c) {
        case u';': // the first section is the one for positive numbers and dates
            return false;
        case u'"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0)
                return false;
            i = close;
            break;
        }
        case u'[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            // [h], [mm], [ss]: elapsed time, still a time format
            const QStringView inside = code.sliced(i + 1, close - i - 1);
            if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar ch) {
                    const char16_t l = QChar::toLower(ch.unicode());
                    return l == u'h' || l == u'm' || l == u's';
                }))
                return true;
            i = close;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is literal, a width or a fill
            break;
        case u'd':
        case u'm':
        case u'y':
        case u'h':
        case u's':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString Boolean(bool value)
{
    return value ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
}

} // namespace CellText
