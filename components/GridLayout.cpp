/*
 * Saves a grid's column layout as one text value per field and rebuilds the columns from such
 * values. Write turns columns into text with ColumnText; Read collects the values and hands them
 * to Apply, which parses them with ParseColumnText, sorts them by stored index and replaces the
 * grid's list in one batch. Sections are named after the window's class, the grid and its dataset,
 * with separate ones for the working and the default layout. StoreDefault and RestoreDefault open
 * the store themselves, while Write and Read expect an open one. Stored text may be damaged or
 * edited by hand, so parsing limits or drops what does not fit.
 */
#include "GridLayout.h"

#include "FormPlacement.h"
#include "MemData.h"
#include "NvDBGrid.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QSet>
#include <QSettings>
#include <algorithm>
#include <climits>
#include <memory>

namespace GridLayout {
namespace {

// A settings store may hold any number of values; more than this are not even looked at.
constexpr int MaxValuesRead = 65536;

std::optional<int> Number(const QString& text)
{
    // Text that is empty, not a whole number or too large for an int gives nullopt, so callers can
    // tell a missing value from 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

int PointSize(const QFont& font)
{
    // pointSize() is -1 for a font set in pixels; QFontInfo then gives the size in points of the
    // font really used.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

bool HasDataFields(const TNvDBGrid& grid)
{
    const TMemData* data = grid.DataSource();
    return data && data->FieldCount() > 0;
}

QString GridPath(const TNvDBGrid& grid, const QString& root)
{
    QString path = root;
    if (!path.isEmpty())
        path += u'\\';
    return path + QString::fromLatin1(grid.window()->metaObject()->className()) + u'\\' +
           grid.objectName();
}

QString DatasetPart(const TNvDBGrid& grid)
{
    // Needs a data source; the section functions check for one first. An unnamed dataset adds no
    // level to the path.
    const QString name = grid.DataSource()->objectName();
    return name.isEmpty() ? QString() : u'\\' + name;
}

// The Windows system colours by their index, as the palette shows them.
QColor SystemColor(int index)
{
    struct Entry
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    // The position in this table is the colour's index, so entries must not be reordered or left
    // out. An index outside it gives an invalid colour, which columns treat as not assigned.
    static const Entry entries[] = {
        {QPalette::Active, QPalette::Button},          // scroll bar
        {QPalette::Active, QPalette::Window},          // desktop
        {QPalette::Active, QPalette::Highlight},       // active caption
        {QPalette::Active, QPalette::Mid},             // inactive caption
        {QPalette::Active, QPalette::Window},          // menu
        {QPalette::Active, QPalette::Base},            // window
        {QPalette::Active, QPalette::Shadow},          // window frame
        {QPalette::Active, QPalette::WindowText},      // menu text
        {QPalette::Active, QPalette::Text},            // window text
        {QPalette::Active, QPalette::HighlightedText}, // caption text
        {QPalette::Active, QPalette::Mid},             // active border
        {QPalette::Active, QPalette::Mid},             // inactive border
        {QPalette::Active, QPalette::Dark},            // application workspace
        {QPalette::Active, QPalette::Highlight},       // highlight
        {QPalette::Active, QPalette::HighlightedText}, // highlight text
        {QPalette::Active, QPalette::Button},          // button face
        {QPalette::Active, QPalette::Dark},            // button shadow
        {QPalette::Disabled, QPalette::Text},          // grey text
        {QPalette::Active, QPalette::ButtonText},      // button text
        {QPalette::Inactive, QPalette::WindowText},    // inactive caption text
        {QPalette::Active, QPalette::Light},           // button highlight
        {QPalette::Active, QPalette::Shadow},          // 3D dark shadow
        {QPalette::Active, QPalette::Midlight},        // 3D light
        {QPalette::Active, QPalette::ToolTipText},     // info text
        {QPalette::Active, QPalette::ToolTipBase},     // info background
    };
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    const Entry& e = entries[index];
    return QApplication::palette().color(e.group, e.role);
}

} // namespace

int ColorCode(const QColor& color, int systemDefault)
{
    if (!color.isValid())
        return systemDefault;
    const QColor rgb = color.toRgb();
    // Red is in the lowest byte, the reverse of the usual RRGGBB: red 255, green 128, blue 0 gives
    // 255 + 128 * 256 = 33023. Transparency is not kept.
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

QColor ColorOf(int code, int systemDefault)
{
    // The counterpart of the unassigned case in ColorCode: the default's code comes back as an
    // invalid colour, so the column keeps following the palette.
    if (code == systemDefault)
        return {};
    if (code >= 0) // the high byte of a colour value selects a palette, not a colour
        return QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
    // A system colour has just the top bit and an index in the low byte. For example -2147483633
    // is 0x8000000F, so index 15, the button face. Other negative codes, such as -1, give no
    // colour. The result is a plain colour from the current palette, and saving it again stores
    // that colour, not the index.
    if ((unsigned(code) & 0x7FFFFF00u) == 0)
        return SystemColor(code & 0xFF);
    return {};
}

QString ColumnText(const TNvDBGrid& grid, int col)
{
    const TColumn& column = grid.Columns()[col];
    // The effective font is written, even when it is the grid's own. On reading, Apply therefore
    // assigns it to the column, which from then on has a font of its own.
    const QFont font = column.FontAssigned() ? column.Font() : grid.font();
    const Qt::Alignment align = column.Alignment();
    const int alignment = align & Qt::AlignRight ? 1 : align & Qt::AlignHCenter ? 2 : 0;
    // Joined rather than formatted: a caption may hold "%1".
    return QStringList{QString::number(col),
                       column.Title().Caption(),
                       QString::number(column.Width()),
                       font.family(),
                       QString::number(PointSize(font)),
                       font.bold() ? QStringLiteral("1") : QStringLiteral("0"),
                       font.italic() ? QStringLiteral("1") : QStringLiteral("0"),
                       font.underline() ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(alignment),
                       QString::number(ColorCode(column.Color(), clWindow)),
                       QString::number(ColorCode(column.FontColor(), clWindowText))}
        .join(u',');
}

TColumnText ParseColumnText(const QString& text)
{
    const QStringList raw = text.split(u',');
    const qsizetype n = raw.size();
    // A complete text has at least eleven pieces, and the last nine have a known form: the width,
    // a font name that is not empty, and seven numbers. Counting from the end keeps commas in the
    // caption from shifting them.
    bool whole = n >= 11 && Number(raw[n - 9]) && !raw[n - 8].isEmpty();
    for (qsizetype i = n - 7; whole && i < n; ++i)
        whole = Number(raw[i]).has_value();

    QStringList f;
    if (whole) {
        // Read from both ends: the caption is whatever lies between the index and the width.
        f << raw[0] << raw.mid(1, n - 10).join(u',') << raw.mid(n - 9);
    } else {
        // An incomplete text is read from the left as far as it goes. Empty pieces are dropped
        // here, so the ones after them move up.
        f = text.split(u',', Qt::SkipEmptyParts);
    }
    // Pads with empty strings or cuts the surplus, so the fixed indexes below are in range and
    // missing fields read as not given.
    f.resize(11);

    TColumnText c;
    // A missing or negative index stays unset; Apply then places the column last and leaves it
    // without a field.
    if (const auto index = Number(f[0]); index && *index >= 0)
        c.Index = index;
    c.Caption = f[1].left(MaxTextLength);
    if (const auto width = Number(f[2]))
        c.Width = std::clamp(*width, 0, MaxWidth);
    c.FontName = f[3].left(MaxTextLength);
    // A size below the minimum counts as not given, while one above the maximum is lowered to it.
    if (const auto size = Number(f[4]); size && *size >= MinFontSize)
        c.FontSize = std::min(*size, MaxFontSize);
    c.Bold = f[5] == QStringLiteral("1");
    c.Italic = f[6] == QStringLiteral("1");
    c.Underline = f[7] == QStringLiteral("1");
    const int alignment = Number(f[8]).value_or(0);
    c.Alignment = alignment == 1 || alignment == 2 ? alignment : 0;
    // Stays unset when missing, so Apply leaves the background alone; a missing font colour is
    // read as code 0 instead.
    c.Color = Number(f[9]);
    c.FontColor = Number(f[10]).value_or(0);
    return c;
}

QString WorkingSection(const TNvDBGrid& grid, const QString& root)
{
    const QString path = GridPath(grid, root);
    // Without a data source this and DefaultSection give the same path, but Write stores nothing
    // in that case.
    if (!grid.DataSource())
        return path;
    return path + DatasetPart(grid) + QStringLiteral("\\NvColumns");
}

QString DefaultSection(const TNvDBGrid& grid, const QString& root)
{
    const QString path = GridPath(grid, root);
    if (!grid.DataSource())
        return path;
    return path + DatasetPart(grid) + QStringLiteral("\\Default");
}

bool Write(const TNvDBGrid& grid, QSettings& settings, const QString& section)
{
    // Checked before anything is removed, so saving while the dataset has no fields leaves the
    // stored layout intact.
    if (!HasDataFields(grid))
        return false;
    const QString group = TFormPlacement::GroupPath(section);
    // Clears the whole section first; otherwise columns deleted since the last save would come
    // back on the next Read.
    settings.remove(group);
    settings.beginGroup(group);
    for (int c = 0; c < grid.Columns().Count(); ++c) {
        const QString& name = grid.Columns()[c].FieldName();
        // A value needs a name, and a separator would make it a section of its own.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
            continue;
        // The field name is the key, so of two columns showing the same field the later one is
        // kept. The index stored is the position in the full list; skipped columns leave gaps,
        // which do no harm because only the order counts.
        settings.setValue(name, ColumnText(grid, c));
    }
    settings.endGroup();
    return true;
}

bool Read(TNvDBGrid& grid, QSettings& settings, const QString& section)
{
    TPairs pairs;
    settings.beginGroup(TFormPlacement::GroupPath(section));
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (pairs.size() >= MaxValuesRead)
            break;
        const QVariant value = settings.value(key);
        // An INI line with unquoted commas comes back as a list of its pieces.
        const QString text = value.typeId() == QMetaType::QStringList
                                 ? value.toStringList().join(u',')
                                 : value.toString();
        pairs.append({key, text});
    }
    // The group is closed before Apply changes the grid, so whatever that sets off finds the store
    // at its own level again.
    settings.endGroup();
    return Apply(grid, std::move(pairs));
}

bool Apply(TNvDBGrid& grid, TPairs pairs)
{
    const TMemData* data = grid.DataSource();
    // Values for fields the dataset lacks are dropped. While it has no fields at all, there is
    // nothing to compare with and every value is accepted.
    if (HasDataFields(grid))
        pairs.removeIf([data](const auto& pair) { return data->FieldIndex(pair.first) < 0; });
    // Returns before touching the grid, so an empty or foreign section leaves the present columns
    // as they are.
    if (pairs.isEmpty())
        return false;

    struct Item
    {
        QString name;
        TColumnText text;
    };
    std::vector<Item> items;
    items.reserve(size_t(pairs.size()));
    for (const auto& [name, text] : pairs)
        items.push_back({name, ParseColumnText(text)});
    // The settings store hands values back sorted by name; the stored index gives the order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Values without an index go to the end, and the stable sort keeps equal ones in the order
        // they were read.
        return a.text.Index.value_or(INT_MAX) < b.text.Index.value_or(INT_MAX);
    });
    // Cut after sorting, so the columns furthest to the left are the ones that remain.
    if (items.size() > size_t(MaxColumns))
        items.resize(size_t(MaxColumns));

    TDBGridColumns& columns = grid.Columns();
    // Which fields the user keeps hidden is no part of a layout: they stay hidden.
    QSet<QString> hidden;
    // Collected before Clear destroys the old columns, and in upper case because field names are
    // matched without regard to case.
    for (int c = 0; c < columns.Count(); ++c)
        if (!columns[c].Visible())
            hidden.insert(columns[c].FieldName().toUpper());

    const QFont gridFont = grid.font();
    // Clear, SetState and the setters below would each notify the grid; the batch reduces them to
    // one Layout change at EndUpdate. The loop must not return early, or the grid would get no
    // further notifications.
    columns.BeginUpdate();
    columns.Clear();
    columns.SetState(TDBGridColumns::State::Customized);
    for (const Item& item : items) {
        TColumn& column = columns.Add();
        const TColumnText& t = item.text;
        if (!t.Index)
            continue; // a column without a field
        column.SetFieldName(item.name);
        column.Title().SetCaption(t.Caption);
        if (t.Width)
            column.SetWidth(*t.Width);
        // Starts from the grid's font and replaces only what the text gives. If it gives nothing,
        // SetFont is not called and the column goes on using the grid's font.
        QFont font = gridFont;
        if (!t.FontName.isEmpty())
            font.setFamily(t.FontName);
        if (t.FontSize)
            font.setPointSize(*t.FontSize);
        if (t.Bold)
            font.setBold(true);
        if (t.Italic)
            font.setItalic(true);
        if (t.Underline)
            font.setUnderline(true);
        if (!t.FontName.isEmpty() || t.FontSize || t.Bold || t.Italic || t.Underline)
            column.SetFont(font);
        column.SetAlignment(t.Alignment == 1   ? Qt::AlignRight
                            : t.Alignment == 2 ? Qt::AlignHCenter
                                               : Qt::AlignLeft);
        if (t.Color) // the window colour reads back as none: the column follows the grid
            column.SetColor(ColorOf(*t.Color, clWindow));
        column.SetFontColor(ColorOf(t.FontColor, clWindowText));
        if (hidden.contains(item.name.toUpper()))
            column.SetVisible(false);
    }
    columns.EndUpdate();

    // The grid and its titles take the largest size among the columns, but at least
    // SmallestGridFontSize: columns of 8 and 14 points give 14 if that minimum is no higher.
    // Columns without a font count with the size the grid had before.
    int largest = SmallestGridFontSize;
    for (int c = 0; c < columns.Count(); ++c)
        largest = std::max(largest, PointSize(columns[c].FontAssigned() ? columns[c].Font() : gridFont));
    QFont font = grid.font();
    font.setPointSize(largest);
    grid.setFont(font);
    QFont titleFont = grid.TitleFont();
    titleFont.setPointSize(largest);
    grid.SetTitleFont(titleFont);
    grid.viewport()->update();
    grid.horizontalHeader()->viewport()->update();
    return true;
}

namespace {
struct TStore
{
    std::unique_ptr<QSettings> settings;
    QString root;
};

TStore OpenStore(const TNvDBGrid& grid)
{
    // A linked TFormPlacement supplies the store and its section as the root. With no storage, or
    // one of another type, the application's own key is used with an empty root.
    if (const auto* storage = qobject_cast<const TFormPlacement*>(grid.IniNvStorage()))
        return {storage->OpenSettings(), storage->IniSection()};
    return {TFormPlacement::OpenStorage({}, true), {}};
}
} // namespace

void StoreDefault(TNvDBGrid& grid)
{
    TStore store = OpenStore(grid);
    // When the dataset has no fields, Write does nothing and an earlier default stays in place.
    Write(grid, *store.settings, DefaultSection(grid, store.root));
    store.settings->sync();
}

bool RestoreDefault(TNvDBGrid& grid)
{
    TStore store = OpenStore(grid);
    // False means that nothing usable was stored, and the grid is then unchanged.
    return Read(grid, *store.settings, DefaultSection(grid, store.root));
}

} // namespace GridLayout
