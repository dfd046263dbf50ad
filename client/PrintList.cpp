/*
 * Lays out the telephone list and paints it page by page, or saves it as a PDF. Paint sorts the
 * people under department headings, measures every heading and row, cuts the sequence into pages
 * and only then draws. The drawing reuses the measured heights, so both passes must keep the same
 * fonts, widths and wrapping flags. SavePdf runs Paint on a PDF printer and puts the finished file
 * under the chosen name; a page count of 0 tells it that painting could not start.
 */
#include "PrintList.h"

#include "Directory.h"
#include "FileError.h"
#include "MemData.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace PrintList {

namespace {
// One printed column; the table's order is the order from left to right, and Field is the index
// given to StoredValue.
struct TCol
{
    int Field;
    const char* Caption;
    double Share; // of the page's width
};
// The shares add up to 1 (0.30 + 0.29 + 0.09 + 0.20 + 0.12), so a new column has to take its share
// from the others.
const TCol kCols[] = {{Directory::Name, "ФИО", 0.30},
                      {Directory::Title, "Должность", 0.29},
                      {Directory::TelIn, "АТС", 0.09},
                      {Directory::TelG, "ГТС", 0.20},
                      {Directory::Room, "Комната", 0.12}};
constexpr int kColCount = int(std::size(kCols));

// The heading of the row's department; row -1 gives that of people without one.
QString DeptHeading(const TMemData& d, int row)
{
    QStringList parts;
    for (int f : {Directory::Dept1, Directory::Dept2, Directory::Dept3}) {
        // Leaves parts empty, so -1 gives the same text as a row whose department fields are all
        // blank. Paint relies on that to recognise people without a department.
        if (row < 0)
            break;
        // Blank levels are skipped: "A", "" and "C" give "A / C", with no empty step between.
        const QString v = d.StoredValue(row, f).toString().trimmed();
        if (!v.isEmpty())
            parts << v;
    }
    return parts.isEmpty() ? QStringLiteral("(без подразделения)") : parts.join(QStringLiteral(" / "));
}

// What a page holds: department headings and people, in order.
struct TItem
{
    // Also tells the two kinds of item apart: Heading is filled only when this is -1.
    int Row = -1;    // a person, or -1 for a heading
    QString Heading; // the department
    double Height = 0;
};
} // namespace

int Paint(QPagedPaintDevice& device, const TMemData& d, const std::vector<int>& rows,
          const TPage& page)
{
    // The layout is set before the painter starts, and the size is read after it, so width and
    // height belong to the A4 page inside these margins, in the device's own units.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter));
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    const double width = device.width();
    const double height = device.height();

    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = bold;
    heading.setPointSizeF(10.5);
    QFont title = bold;
    title.setPointSizeF(12);
    // The painter's device measures, not the screen: widths on paper decide the wrapping.
    const QFontMetricsF bodyMetrics(body, &device);
    const QFontMetricsF boldMetrics(bold, &device);
    const QFontMetricsF headingMetrics(heading, &device);
    const QFontMetricsF titleMetrics(title, &device);
    // Taken from the font's height, so the spacing keeps its proportion at any resolution.
    const double pad = bodyMetrics.height() * 0.2;

    double colX[kColCount + 1];
    colX[0] = 0;
    for (int c = 0; c < kColCount; ++c)
        colX[c + 1] = colX[c] + kCols[c].Share * width;
    // Pins the last edge to the page's width, whatever rounding the summed shares have gathered.
    colX[kColCount] = width;
    // The inner width, less a pad on each side, is the one the row heights are measured with
    // below. Changing only one of them would make rows too low or too high for their text.
    auto cellRect = [&](int c, double y, double h) {
        return QRectF(colX[c] + pad, y + pad, colX[c + 1] - colX[c] - 2 * pad, h);
    };
    const int wrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    // Lines break between words; a word wider than its column (a long e-mail, a number
    // without blanks) breaks inside, so that nothing is cut off at the column's edge.
    auto flags = [&](const QFontMetricsF& m, double w, const QString& text) {
        // One overlong word switches the flags for the whole text. In a column 100 wide, words of
        // 40 and 60 wrap normally, while one of 130 adds the break inside words.
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            if (m.horizontalAdvance(word) > w)
                return wrap | Qt::TextWrapAnywhere;
        return wrap;
    };
    auto textHeight = [&](const QFontMetricsF& m, double w, const QString& text) {
        // An empty cell still counts as one line, so a row of blanks keeps a normal height.
        if (text.isEmpty())
            return m.height();
        // The huge height leaves only the width as a limit, so the result is what the wrapped text
        // really takes.
        return m.boundingRect(QRectF(0, 0, w, 1e9), flags(m, w, text), text).height();
    };
    auto draw = [&](const QFontMetricsF& m, const QRectF& rect, const QString& text) {
        painter.drawText(rect, flags(m, rect.width(), text), text);
    };

    // People grouped by department, in the order of the departments' names; within one, as
    // the list shows them.
    // People without a department come last, under a heading of their own.
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(rows.size());
    for (int r : rows)
        keyed.emplace_back(DeptHeading(d, r), r);
    const QString none = DeptHeading(d, -1);
    const TTextCollator collator = TMemData::TextCollator();
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        // Two people without a department compare as equal, as a sort's ordering requires; against
        // a named department, the one without goes last. The stable sort then keeps the caller's
        // order among equals.
        const bool aNone = a.first == none, bNone = b.first == none;
        if (aNone || bNone)
            return !aNone && bNone;
        return collator.compare(a.first, b.first) < 0;
    });
    std::vector<TItem> items;
    items.reserve(keyed.size() * 2);
    for (size_t i = 0; i < keyed.size(); ++i) {
        // A heading opens the list and each change of department: people in A, A, B give heading,
        // person, person, heading, person. Its 3 pads are 2 above the text and 1 below.
        if (i == 0 || keyed[i].first != keyed[i - 1].first)
            items.push_back({-1, keyed[i].first,
                             textHeight(headingMetrics, width - 2 * pad, keyed[i].first) + 3 * pad});
        // The tallest of the wrapped cells sets the height of the whole row.
        double h = 0;
        for (int c = 0; c < kColCount; ++c)
            h = std::max(h, textHeight(bodyMetrics, colX[c + 1] - colX[c] - 2 * pad,
                                       d.StoredValue(keyed[i].second, kCols[c].Field).toString()));
        items.push_back({keyed[i].second, QString(), h + 2 * pad});
    }

    // The page's frame: title and date above, the columns' captions, the number below.
    const double headerH = titleMetrics.height() + 2 * pad;
    double captionH = 0;
    for (int c = 0; c < kColCount; ++c)
        captionH = std::max(captionH, textHeight(boldMetrics, colX[c + 1] - colX[c] - 2 * pad,
                                                 QString::fromUtf8(kCols[c].Caption)));
    captionH += 2 * pad;
    const double footerH = bodyMetrics.height() + 2 * pad;
    const double top = headerH + captionH;
    const double bottom = height - footerH;

    // Pages first, so that each page knows how many there are.
    std::vector<std::pair<size_t, size_t>> pages; // items [first, last)
    size_t first = 0;
    double y = top;
    for (size_t i = 0; i < items.size(); ++i) {
        double need = items[i].Height;
        // A heading stays with its first person.
        if (items[i].Row < 0 && i + 1 < items.size())
            need += items[i + 1].Height;
        // With bottom at 1000 and y at 960, a heading of 30 before a person of 20 needs 50 and
        // moves to the next page, though it would fit alone. The test i > first lets an item
        // taller than a page stay where it is instead of leaving an empty page before it.
        if (y + need > bottom && i > first) {
            pages.emplace_back(first, i);
            first = i;
            y = top;
        }
        // Only the item's own height is added, as the person after a heading is counted on their
        // own turn.
        y += items[i].Height;
    }
    // Closes the last page. With no rows this is the pair (0, 0), so one page with just the frame
    // is printed and 1 returned; 0 is left to mean failure.
    pages.emplace_back(first, items.size());

    const QString date = page.Date.toString(QStringLiteral("dd.MM.yyyy"));
    const QString caption =
        page.Title.trimmed().isEmpty() ? QStringLiteral("Телефонный справочник") : page.Title.trimmed();
    // Keeps the line's thickness on paper about the same: 600 dpi gives 4 units, and below 150 dpi
    // it stays at 1.
    const QPen line(Qt::black, std::max(1.0, device.logicalDpiX() / 150.0));
    for (size_t p = 0; p < pages.size(); ++p) {
        // The device starts with its first page open; a new page here would leave a blank sheet in
        // front.
        if (p > 0)
            device.newPage();
        painter.setPen(line);
        painter.setFont(title);
        // The date gets its room first; a long title is shortened with an ellipsis to what is
        // left.
        const double dateW = titleMetrics.horizontalAdvance(date) + 2 * pad;
        painter.drawText(QRectF(0, 0, width - dateW, headerH), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(caption, Qt::ElideRight, width - dateW - pad));
        painter.drawText(QRectF(width - dateW, 0, dateW, headerH), Qt::AlignRight | Qt::AlignVCenter,
                         date);
        painter.drawLine(QPointF(0, headerH), QPointF(width, headerH));
        painter.setFont(bold);
        for (int c = 0; c < kColCount; ++c)
            draw(boldMetrics, cellRect(c, headerH, captionH), QString::fromUtf8(kCols[c].Caption));
        painter.drawLine(QPointF(0, top), QPointF(width, top));

        y = top;
        const auto [from, to] = pages[p];
        // A department that goes on from the page before is named again.
        if (from < items.size() && items[from].Row >= 0) {
            // Walks back to the nearest heading, which exists because the items begin with one.
            // The h > 0 test comes first to keep the unsigned index from wrapping.
            size_t h = from;
            while (h > 0 && items[h].Row >= 0)
                --h;
            if (items[h].Row < 0) {
                const QString text = items[h].Heading + QStringLiteral(" (продолжение)");
                painter.setFont(heading);
                const double hh = textHeight(headingMetrics, width - 2 * pad, text) + 3 * pad;
                draw(headingMetrics, QRectF(pad, y + 2 * pad, width - 2 * pad, hh), text);
                y += hh;
            }
        }
        for (size_t i = from; i < to; ++i) {
            const TItem& item = items[i];
            // The font is set for each item because headings and people alternate, and it must
            // match the metrics given to draw, which choose the wrapping.
            if (item.Row < 0) {
                painter.setFont(heading);
                draw(headingMetrics, QRectF(pad, y + 2 * pad, width - 2 * pad, item.Height),
                     item.Heading);
            } else {
                painter.setFont(body);
                for (int c = 0; c < kColCount; ++c)
                    draw(bodyMetrics, cellRect(c, y, item.Height),
                         d.StoredValue(item.Row, kCols[c].Field).toString());
            }
            y += item.Height;
        }
        painter.setFont(body);
        painter.drawText(QRectF(0, bottom, width, footerH), Qt::AlignCenter,
                         QStringLiteral("Страница ") + QString::number(p + 1) +
                             QStringLiteral(" из ") + QString::number(pages.size()));
    }
    return int(pages.size());
}

int SavePdf(const QString& fileName, const TMemData& d, const std::vector<int>& rows,
            const TPage& page)
{
    // Into a file beside the target first: a failed print leaves no half a document under
    // the name chosen.
    const QString partial = fileName + QStringLiteral(".part");
    int pages = 0;
    {
        // The printer lives only in this block, so it has let go of the file before the checks and
        // the rename; Windows does not rename a file that is still open.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
        printer.setCreator(QStringLiteral("Велм"));
        printer.setDocName(page.Title.trimmed().isEmpty() ? QStringLiteral("Телефонный справочник")
                                                          : page.Title.trimmed());
        pages = Paint(printer, d, rows, page);
    }
    // Either Paint could not start or it left no file; whatever part was written is removed before
    // the error goes out.
    if (pages == 0 || !QFile::exists(partial)) {
        QFile::remove(partial);
        throw FileError(QStringLiteral("Не удалось записать файл ") +
                        QDir::toNativeSeparators(fileName));
    }
    // QFile::rename does not overwrite, so an older document of this name has to go first.
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        throw FileError(QStringLiteral("Не удалось записать файл ") +
                        QDir::toNativeSeparators(fileName));
    }
    return pages;
}

} // namespace PrintList
