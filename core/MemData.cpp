/*
 * Keeps a table of rows in memory and shows the part of it that passes the filters, with one
 * current row and one row at a time being edited. m_rows holds all rows in storage order,
 * m_visible holds the storage positions that pass, in ascending order, and m_cursor is an index
 * into m_visible, -1 when it is empty. Edits gather in m_buffer until Post() stores them, and
 * moving, sorting and filtering post a pending edit first. Changes to which rows are visible go
 * through ResetCursor(), which announces them; between DisableControls() and EnableControls() the
 * signals are only remembered.
 */
#include "MemData.h"

#include "FilterExpression.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace Formats {
// Both formats are returned by reference, so an assignment to the result changes how Text() writes
// dates from then on; nothing is announced to views already showing them.
QString& ShortDate()
{
    static QString format = QStringLiteral("dd.MM.yyyy");
    return format;
}
QString& LongTime()
{
    static QString format = QStringLiteral("hh:mm:ss");
    return format;
}
} // namespace Formats

TMemData::TMemData(QObject* parent) : QObject(parent) {}

TMemData::~TMemData() = default;

// --- Fields -----------------------------------------------------------------------------------

void TMemData::SetFields(const QList<TField>& fields)
{
    m_fields = fields;
    ++m_version;
    // The compiled filter was made for the old fields, so it is compiled again once m_fields is
    // replaced. If the new fields do not suit it, the filter is dropped together with its text
    // rather than failing the call.
    if (m_expression) {
        try {
            m_expression = std::make_shared<const TFilterExpression>(
                TFilterExpression::Compile(m_filterText, *this));
        } catch (const FilterError&) {
            m_expression.reset();
            m_filterText.clear();
        }
    }
    m_rows.clear();
    m_visible.clear();
    m_state = State::Browse;
    m_buffer.clear();
    ResetCursor(-1);
}

// Ignores letter case; the first field of that name wins, and -1 means there is none.
// FieldByName() throws instead.
int TMemData::FieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TMemData::FieldByName(const QString& name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw FieldNotFound(name);
    return index;
}

// --- Cursor -----------------------------------------------------------------------------------

void TMemData::MoveTo(int visibleRow, bool force)
{
    if (m_state != State::Browse)
        Post();
    // Counted after Post(), which may have added a row or taken one out of the filter.
    const int count = RecordCount();
    const int target = count == 0 ? -1 : std::clamp(visibleRow, 0, count - 1);
    m_bof = count == 0 || visibleRow < 0;
    m_eof = count == 0 || visibleRow >= count;
    if (target == m_cursor && !force)
        return;
    m_cursor = target;
    NotifyScroll();
}

void TMemData::PostPending()
{
    if (m_state != State::Browse)
        Post();
}

void TMemData::SetRecNo(int visibleRow)
{
    PostPending();
    MoveTo(visibleRow);
    // Unlike MoveTo(), a direct jump never leaves m_eof set while there are rows: a number past
    // the end simply lands on the last row.
    m_bof = m_cursor <= 0;
    m_eof = m_cursor < 0;
}

void TMemData::First()
{
    PostPending();
    MoveTo(0, true);
    m_bof = true;
    m_eof = m_cursor < 0;
}

void TMemData::Last()
{
    PostPending();
    // RecordCount() is asked only after the pending edit is posted, since posting can change it.
    // On an empty table the argument is -1 and the cursor stays -1.
    MoveTo(RecordCount() - 1, true);
    m_bof = m_cursor <= 0;
    m_eof = m_cursor < 0;
}

// Moving posts a pending edit first: a row it takes out of the filter shifts the rows.
void TMemData::Next()
{
    PostPending();
    MoveTo(m_cursor + 1);
}

void TMemData::Prior()
{
    PostPending();
    MoveTo(m_cursor - 1);
}

int TMemData::VisibleIndexOf(int storageRow) const
{
    // The binary search relies on m_visible being in ascending order. With {1, 4, 7}, storage row
    // 4 gives 1, and row 5 gives -1 because it is filtered out.
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), storageRow);
    return (it != m_visible.end() && *it == storageRow) ? int(it - m_visible.begin()) : -1;
}

// --- Values -----------------------------------------------------------------------------------

namespace {
// A null value gives an empty text, so an empty date is not run through the date format.
QString Text(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Date:
        return v.toDate().toString(Formats::ShortDate());
    case FieldType::DateTime:
        return v.toDateTime().toString(Formats::ShortDate() + QLatin1Char(' ') +
                                       Formats::LongTime());
    default:
        return v.toString();
    }
}
} // namespace

QVariant TMemData::Value(int field) const
{
    // While a row is edited or inserted, the current values are those of the buffer; StorageText()
    // goes on reading what is stored.
    if (m_state != State::Browse)
        return m_buffer.value(field);
    const int row = CurrentStorageRow();
    return row < 0 ? QVariant() : StorageValue(row, field);
}

QString TMemData::AsString(int field) const
{
    return Text(Value(field), m_fields.at(field).Type);
}

QString TMemData::StorageText(int row, int field) const
{
    return Text(StorageValue(row, field), m_fields.at(field).Type);
}

// --- Editing ----------------------------------------------------------------------------------

void TMemData::Append()
{
    if (m_state != State::Browse)
        Post();
    m_state = State::Insert;
    // One invalid value per field. The new row enters m_rows only at Post(), and the cursor stays
    // where it was, so Cancel() has nothing to move back.
    m_buffer = QVariantList(m_fields.size());
}

// With no current row there is nothing to edit, so an insert begins instead; SetValue() on an
// empty table therefore starts a new row.
void TMemData::Edit()
{
    if (m_state != State::Browse)
        return;
    const int row = CurrentStorageRow();
    if (row < 0) {
        Append();
        return;
    }
    m_state = State::Edit;
    m_buffer = m_rows[row].values;
    // Stored rows have lost their trailing empty values in Compact(), so the buffer is widened
    // again for SetValue() to index by any field.
    m_buffer.resize(m_fields.size());
}

const QVariant& TMemData::NoValue()
{
    static const QVariant none;
    return none;
}

// Drops invalid values from the end only, to save memory: {5, "a", none, none} keeps two values,
// {5, none, "b"} keeps all three, because a value's place is its field's number.
void TMemData::Compact(QVariantList& values)
{
    qsizetype size = values.size();
    while (size > 0 && !values[size - 1].isValid())
        --size;
    values.resize(size);
    values.squeeze();
}

void TMemData::SetValue(int field, const QVariant& value)
{
    if (m_state == State::Browse)
        Edit();
    m_buffer[field] = value;
}

void TMemData::Post()
{
    const State state = m_state;
    // Back to Browse before anything is announced, so that whoever answers the signals reads
    // stored values and does not post again.
    m_state = State::Browse;
    if (state != State::Browse)
        ++m_version;
    if (state == State::Insert) {
        const int row = int(m_rows.size());
        Compact(m_buffer);
        m_rows.push_back({m_nextId++, std::move(m_buffer), -1});
        // An inserted row the filters refuse is stored all the same, but the cursor does not move
        // to it.
        if (Passes(row)) {
            m_visible.push_back(row);
            ResetCursor(RecordCount() - 1);
        }
    } else if (state == State::Edit) {
        const int row = CurrentStorageRow();
        Compact(m_buffer);
        m_rows[row].values = std::move(m_buffer);
        if (Passes(row)) {
            NotifyRow(m_cursor);
        } else {
            // The edited row no longer passes, so the list is rebuilt and the cursor goes to the
            // first visible row.
            RebuildVisible(-1);
        }
    }
    m_buffer.clear();
}

void TMemData::Cancel()
{
    m_state = State::Browse;
    m_buffer.clear();
}

void TMemData::Delete()
{
    // An unposted insert is only dropped; no stored row is touched. A pending edit is dropped too,
    // but then its row is deleted.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    Cancel();
    const int row = CurrentStorageRow();
    if (row < 0)
        return;
    const int cursor = m_cursor;
    ++m_version;
    m_rows.erase(m_rows.begin() + row);
    m_visible.erase(m_visible.begin() + cursor);
    // Rows behind the deleted one have moved up by one. With m_visible {0, 2, 5} and storage row 2
    // deleted, {0, 5} becomes {0, 4}.
    for (int& r : m_visible)
        if (r > row)
            --r;
    // The same index now means the row that followed; after deleting the last one, the clamp gives
    // the new last row.
    ResetCursor(cursor);
}

void TMemData::EmptyTable()
{
    Cancel();
    ++m_version;
    m_rows.clear();
    m_visible.clear();
    ResetCursor(-1);
}

// Takes over all rows of source without copying them and leaves source empty; this dataset's own
// rows are replaced. Only the number of fields is compared, and a mismatch throws before anything
// changes. Pending edits on both sides are discarded, not posted.
void TMemData::AdoptRows(TMemData& source)
{
    if (source.FieldCount() != FieldCount())
        throw std::invalid_argument("AdoptRows: the datasets' fields differ");
    Cancel();
    source.Cancel();
    ++m_version;
    m_rows = std::move(source.m_rows);
    for (Row& row : m_rows)
        row.id = m_nextId++; // bookmarks stay this dataset's own
    source.EmptyTable();
    RebuildVisible(-1);
}

// Adds a row without going through the edit buffer. Extra values are cut off and missing ones read
// as empty. Each visible row added resets the cursor and announces it, so bulk loading belongs
// between DisableControls() and EnableControls().
void TMemData::AppendRow(QVariantList values)
{
    PostPending();
    ++m_version;
    if (values.size() > m_fields.size())
        values.resize(m_fields.size());
    const int row = int(m_rows.size());
    Compact(values);
    m_rows.push_back({m_nextId++, std::move(values), -1});
    if (Passes(row)) {
        m_visible.push_back(row);
        ResetCursor(RecordCount() - 1);
    }
}

// --- Search, bookmarks, order -----------------------------------------------------------------

bool TMemData::Locate(const QString& field, const QVariant& value, TLocateOptions options)
{
    const int f = FieldByName(field);
    PostPending();
    const QString wanted = value.toString();
    const Qt::CaseSensitivity cs = options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < RecordCount(); ++i) {
        const QString text = StorageText(m_visible[i], f);
        const bool match = options.PartialKey ? text.startsWith(wanted, cs)
                                              : text.compare(wanted, cs) == 0;
        if (match) {
            MoveTo(i, true);
            return true;
        }
    }
    return false;
}

// A bookmark is the row's id, which stays with the row through sorting and deletion of others,
// unlike its position. 0 means no current row.
TMemData::Bookmark TMemData::GetBookmark() const
{
    const int row = CurrentStorageRow();
    return row < 0 ? 0 : m_rows[row].id;
}

bool TMemData::BookmarkValid(Bookmark bookmark) const
{
    // A row that is stored but filtered out does not count as valid, just as GotoBookmark() cannot
    // reach it.
    return std::any_of(m_visible.begin(), m_visible.end(),
                       [&](int r) { return m_rows[r].id == bookmark; });
}

bool TMemData::GotoBookmark(Bookmark bookmark)
{
    PostPending();
    for (int i = 0; i < RecordCount(); ++i)
        if (m_rows[m_visible[i]].id == bookmark) {
            MoveTo(i, true);
            return true;
        }
    return false;
}

// Texts are ordered as a Russian reader orders them: by the alphabet (Ё with Е, not after Я),
// ignoring letter case, digits one by one as characters.
TTextCollator TMemData::TextCollator()
{
    return TTextCollator();
}

namespace {

// The rows' positions in ascending order of key, equal keys in their present order; rows
// without a value first.
template <typename Key, typename Less>
std::vector<int> SortedOrder(const std::vector<std::optional<Key>>& keys, Less less, bool ascending)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    auto before = [&](int a, int b) {
        const auto& x = keys[a];
        const auto& y = keys[b];
        // Two rows without a value are equal, as stable_sort needs; only one without a value
        // against one with it comes first.
        if (!x || !y)
            return !x && y;
        return less(*x, *y);
    };
    // Descending swaps the arguments instead of reversing the result, so equal keys keep their
    // present order both ways. Keys {2, none, 1, 2} give 1, 2, 0, 3 ascending and 0, 3, 2, 1
    // descending.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), before);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return before(b, a); });
    return order;
}
} // namespace

void TMemData::SortOnField(const QString& field, bool ascending)
{
    const int f = FieldByName(field);
    if (m_state != State::Browse)
        Post();
    // The current row is remembered by id, since its storage position changes with the sort.
    const int keep = CurrentStorageRow();
    const Bookmark keepId = keep < 0 ? 0 : m_rows[keep].id;

    // Every row's key is worked out once, before any row moves: a collated comparison inside
    // the sort would redo the collation of each text about log2(n) times.
    const int count = StorageCount();
    auto keysOf = [&](auto convert) {
        using Key = decltype(convert(QVariant()));
        std::vector<std::optional<Key>> keys(count);
        for (int r = 0; r < count; ++r) {
            const QVariant v = StorageValue(r, f);
            if (!v.isNull())
                keys[r] = convert(v);
        }
        return keys;
    };
    std::vector<int> order;
    switch (m_fields[f].Type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Boolean:
        order = SortedOrder(keysOf([](const QVariant& v) { return v.toDouble(); }), std::less<>(),
                            ascending);
        break;
    case FieldType::Date:
        // Dates are compared as day numbers and times as milliseconds; as texts, 31.01.2024 would
        // come after 01.02.2024.
        order = SortedOrder(keysOf([](const QVariant& v) { return v.toDate().toJulianDay(); }),
                            std::less<>(), ascending);
        break;
    case FieldType::DateTime:
        order = SortedOrder(
            keysOf([](const QVariant& v) { return v.toDateTime().toMSecsSinceEpoch(); }),
            std::less<>(), ascending);
        break;
    case FieldType::String: {
        const TTextCollator collator = TextCollator();
        order = SortedOrder(
            keysOf([&collator](const QVariant& v) { return collator.sortKey(v.toString()); }),
            [](const TTextSortKey& a, const TTextSortKey& b) { return a.compare(b) < 0; },
            ascending);
        break;
    }
    }

    ++m_version;
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const int r : order)
        sorted.push_back(std::move(m_rows[r]));
    m_rows = std::move(sorted);
    int keepRow = -1;
    for (int i = 0; i < StorageCount() && keepId; ++i)
        if (m_rows[i].id == keepId)
            keepRow = i;
    RebuildVisible(keepRow);
}

void TMemData::SetIndexFieldNames(const QString& names)
{
    if (m_state != State::Browse)
        Post();
    m_indexFieldNames = names;
    QStringList fields;
    // Names of no field are skipped, so SortOnField() below cannot throw for them.
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        if (FieldIndex(name.trimmed()) >= 0)
            fields << name.trimmed();
    // Back to the order of adding, then one stable sort per field from the last to the
    // first: rows equal on the earlier fields stay ordered by the later ones.
    DisableControls();
    const Bookmark keepId = GetBookmark();
    ++m_version;
    // Ids grow as rows are added, so ordering by id restores the order of adding; with no valid
    // field names that is the final order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    int keepRow = -1;
    for (int i = 0; i < StorageCount() && keepId; ++i)
        if (m_rows[i].id == keepId)
            keepRow = i;
    // Needed before the sorts: m_visible still refers to the old positions, and SortOnField()
    // finds the current row through it.
    RebuildVisible(keepRow);
    for (auto field = fields.crbegin(); field != fields.crend(); ++field)
        SortOnField(*field);
    EnableControls();
}

// --- Filtering --------------------------------------------------------------------------------

void TMemData::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    Refilter();
}

// The caller has worked out the record filter's result; m_filtered is set directly, since
// SetFiltered() would compute it again. The rows must be storage positions in ascending order, as
// VisibleIndexOf() expects.
void TMemData::SetFilteredRows(std::vector<int> rows)
{
    PostPending();
    m_filtered = true;
    SetVisibleRows(std::move(rows));
}

void TMemData::SetFilter(const QString& expression)
{
    // Compiled before any member changes: if the expression is wrong, the exception leaves the old
    // filter in force.
    auto compiled = std::make_shared<const TFilterExpression>(
        TFilterExpression::Compile(expression, *this));
    m_filterText = expression;
    m_expression = compiled->AcceptsAll() ? nullptr : std::move(compiled);
    if (m_exprFiltered)
        Refilter();
}

void TMemData::SetExpressionFiltered(bool on)
{
    if (m_exprFiltered == on)
        return;
    m_exprFiltered = on;
    if (m_expression)
        Refilter();
}

bool TMemData::PassesExpression(int row) const
{
    return !ExpressionFilterOn() || m_expression->Accepts(*this, row);
}

void TMemData::SetBranchFilter(FilterRecord filter)
{
    m_branch = std::move(filter);
    Refilter();
}

void TMemData::Refilter()
{
    if (m_state != State::Browse)
        Post();
    // Asked after Post(), so the row kept is the one current once the edit is stored.
    RebuildVisible(CurrentStorageRow());
}

void TMemData::RebuildVisible(int keepStorageRow)
{
    if (!RecordFilterOn() && !ExpressionFilterOn() && !m_branch) {
        m_visible.resize(m_rows.size());
        std::iota(m_visible.begin(), m_visible.end(), 0);
    } else {
        m_visible.clear();
        m_visible.reserve(m_rows.size());
        for (int r = 0; r < StorageCount(); ++r)
            if (Passes(r))
                m_visible.push_back(r);
    }
    // Keeps the cursor on the given storage row if it still passes; otherwise, or with -1, it goes
    // to the first visible row.
    const int keep = keepStorageRow < 0 ? -1 : VisibleIndexOf(keepStorageRow);
    ResetCursor(keep < 0 ? 0 : keep);
}

void TMemData::ResetCursor(int visibleRow)
{
    const int count = RecordCount();
    m_cursor = count == 0 ? -1 : std::clamp(visibleRow, 0, count - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_cursor < 0;
    // Announced even when the cursor's number is unchanged, because another row may now stand at
    // it.
    NotifyReset();
    NotifyScroll();
}

void TMemData::SetVisibleRows(std::vector<int> rows)
{
    if (m_state != State::Browse)
        Post();
    const int keepRow = CurrentStorageRow();
    m_visible = std::move(rows);
    // The other two filters still apply on top of the given rows; removing entries leaves the rest
    // in order.
    if (ExpressionFilterOn())
        std::erase_if(m_visible, [this](int row) { return !m_expression->Accepts(*this, row); });
    if (m_branch)
        std::erase_if(m_visible, [this](int row) { return !m_branch(*this, row); });
    const int keep = keepRow < 0 ? -1 : VisibleIndexOf(keepRow);
    ResetCursor(keep < 0 ? 0 : keep);
}

// --- Notifications ----------------------------------------------------------------------------

void TMemData::NotifyScroll()
{
    if (m_disabled)
        m_pendingScroll = true;
    else
        emit AfterScroll();
}

void TMemData::NotifyReset()
{
    if (m_disabled)
        m_pendingReset = true;
    else
        emit LayoutReset();
}

void TMemData::NotifyRow(int visibleRow)
{
    if (m_disabled)
        m_pendingReset = true;
    else
        emit RowChanged(visibleRow);
}

void TMemData::AnnounceValues()
{
    if (m_disabled)
        m_pendingReset = true;
    else
        emit ValuesChanged();
}

void TMemData::EnableControls()
{
    // Calls nest: only the outermost one sends the signals, and one call too many does nothing.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    // Many held-back changes become one signal of each kind, the layout before the scroll. The
    // flag is cleared before emitting, so a slot that disables and enables again does not repeat
    // it.
    if (std::exchange(m_pendingReset, false))
        emit LayoutReset();
    if (std::exchange(m_pendingScroll, false))
        emit AfterScroll();
}
