#pragma once

#include "TextCollator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <memory>
#include <vector>

class TFilterExpression;

// The process-wide display formats (set by the client at start-up).
namespace Formats {
QString& ShortDate(); // "dd.MM.yyyy"
QString& LongTime();  // "hh:mm:ss"
} // namespace Formats

enum class FieldType { String, Integer, Float, Date, DateTime, Boolean };
enum class FieldKind { Data, Calculated, Lookup };

struct TField
{
    QString Name;
    FieldType Type = FieldType::String;
    int Size = 0; // characters, for strings
    QString DisplayLabel;
    bool Visible = true;
    FieldKind Kind = FieldKind::Data;

    QString Label() const { return DisplayLabel.isEmpty() ? Name : DisplayLabel; }
    bool IsNumeric() const { return Type == FieldType::Integer || Type == FieldType::Float; }
};

// Raised for a field name the dataset does not have.
class FieldNotFound : public std::runtime_error
{
public:
    explicit FieldNotFound(const QString& name)
        : std::runtime_error(QString(QStringLiteral("Field '") + name + QStringLiteral("' not found")).toStdString()),
          Name(name)
    {
    }
    QString Name;
};

struct TLocateOptions
{
    bool CaseInsensitive = true;
    bool PartialKey = false; // the field's text begins with the value
};

// An in-memory table: ordered fields, rows of plain values, a cursor over the visible rows
// (all rows, or those a record filter lets through), editing through a record buffer,
// bookmarks, locate and a stable sort. Views follow it through the signals;
// DisableControls()/EnableControls() coalesce them during bulk work.
class TMemData : public QObject
{
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };
    using Bookmark = qint64; // a row's identity; stays valid while the row exists
    // Decides whether the row at storage index row is visible.
    using FilterRecord = std::function<bool(const TMemData&, int row)>;

    explicit TMemData(QObject* parent = nullptr);
    ~TMemData() override;

    // --- Fields ---------------------------------------------------------------------------
    // Empties the table. The filter expression is compiled anew against the new fields and
    // dropped when it no longer fits them.
    void SetFields(const QList<TField>& fields);
    const QList<TField>& Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    const TField& Field(int index) const { return m_fields.at(index); }
    TField& Field(int index) { return m_fields[index]; }
    // Case-insensitive; -1 when missing.
    int FieldIndex(const QString& name) const;
    // Raises FieldNotFound.
    int FieldByName(const QString& name) const;

    // --- Visible rows and cursor ----------------------------------------------------------
    int RecordCount() const { return int(m_visible.size()); }
    bool IsEmpty() const { return m_visible.empty(); }
    int RecNo() const { return m_cursor; } // index among visible rows, -1 when empty
    void SetRecNo(int visibleRow);
    // First, Last, Locate and GotoBookmark announce the record even when the cursor was on
    // it already, so that views showing the current record refresh.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }

    // --- Values of the current record (the edit buffer while editing) ---------------------
    QVariant Value(int field) const;
    QVariant Value(const QString& name) const { return Value(FieldByName(name)); }
    QString AsString(int field) const;
    QString AsString(const QString& name) const { return AsString(FieldByName(name)); }
    int AsInteger(const QString& name) const { return Value(name).toInt(); }

    // --- Direct access for views and filters ----------------------------------------------
    int StorageCount() const { return int(m_rows.size()); }
    int StorageRow(int visibleRow) const { return m_visible[visibleRow]; }
    QVariant StorageValue(int row, int field) const
    {
        if (m_fields[field].Kind != FieldKind::Data && m_calc)
            return m_calc(*this, row, field);
        return StoredValue(row, field);
    }
    // The value stored for a data field, without a copy: for passes over many rows, where
    // copying each QVariant costs more than looking at it. Calculated and lookup fields
    // store nothing (read them with StorageValue).
    const QVariant& StoredValue(int row, int field) const
    {
        const QVariantList& values = m_rows[row].values;
        return field < values.size() ? values[field] : NoValue();
    }
    QString StorageText(int row, int field) const;
    QVariant ValueAt(int visibleRow, int field) const
    {
        return StorageValue(m_visible[visibleRow], field);
    }
    // The visible row showing storage row, -1 when it is filtered out.
    int VisibleIndexOf(int storageRow) const;
    // Changes one stored value quietly: no edit state, no record filter, no notification, no
    // new Version(). For marks and statuses written over many rows in one pass; the caller
    // announces the pass with AnnounceValues() (or a new visible-row list).
    void SetStorageValue(int row, int field, const QVariant& value)
    {
        QVariantList& values = m_rows[row].values;
        if (field >= values.size())
            values.resize(m_fields.size());
        values[field] = value;
    }
    void AnnounceValues();
    // A small integer every row carries outside its fields (initially -1), which moves with
    // the row when the table is sorted: room for a cache keyed by rows, such as search marks.
    int RowTag(int row) const { return m_rows[row].tag; }
    void SetRowTag(int row, int tag) { m_rows[row].tag = tag; }
    // Supplies the values of calculated and lookup fields.
    using CalcValue = std::function<QVariant(const TMemData&, int row, int field)>;
    void SetOnCalcValue(CalcValue calc) { m_calc = std::move(calc); }
    // Grows with every change of the rows other than SetStorageValue(): posts, deletes,
    // reorders, emptying. Caches built over the rows compare it.
    quint64 Version() const { return m_version; }

    // --- Editing --------------------------------------------------------------------------
    State GetState() const { return m_state; }
    void Append(); // a new empty record at the end; Post() stores it
    void Edit();
    void SetValue(int field, const QVariant& value); // starts Edit when browsing
    void SetValue(const QString& name, const QVariant& value)
    {
        SetValue(FieldByName(name), value);
    }
    void Post();
    void Cancel();
    void Delete();
    void EmptyTable();
    // Takes over all rows of source, which has the same fields and is left empty; the
    // fast way to install a table filled elsewhere (on another thread, say). Like a fill
    // through Append/Post: the current filter applies and the cursor goes to the first row.
    void AdoptRows(TMemData& source);
    // Appends a row of stored values in field order (fields missing at the end stay empty)
    // without the record buffer: the way for a load of many rows, each value set once. Like
    // Append(), SetValue() and Post() otherwise.
    void AppendRow(QVariantList values);

    // --- Search, bookmarks, order ---------------------------------------------------------
    // Moves to the first visible record whose field matches value; false leaves the cursor.
    bool Locate(const QString& field, const QVariant& value, TLocateOptions options = {});
    Bookmark GetBookmark() const;
    bool BookmarkValid(Bookmark bookmark) const;
    bool GotoBookmark(Bookmark bookmark);
    // The fields the rows are kept in order of, joined by ";" (the title-button sort keeps
    // them upper-cased). Setting the list reorders all rows: by its fields in turn, as
    // SortOnField orders each, then in the order the rows were added; an empty list brings
    // back that order. Names of no field are skipped. Rows added later go to the end until
    // the list is set again. The current record stays current.
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    // Reorders all rows by the field: numbers and dates by value, texts in Russian alphabetical
    // order ignoring letter case; empty values first, equal keys keep their order.
    void SortOnField(const QString& field, bool ascending = true);
    // The order texts are sorted and compared in: Russian, ignoring letter case.
    static TTextCollator TextCollator();

    // --- Filtering ------------------------------------------------------------------------
    // Two filters, each with its own switch; a row is visible when both let it through.
    // The record filter is the callback, on while Filtered(): the directory's quick filter
    // drives it, switching it off whenever its search box is emptied. The filter expression
    // (TFilterExpression's grammar) is on while ExpressionFiltered(): the filter dialog sets it,
    // and it narrows whatever the record filter shows, independently of that switch.
    void SetOnFilterRecord(FilterRecord filter) { m_filter = std::move(filter); }
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    // Switches the record filter on with the rows it lets through already known (storage
    // indexes in storage order, exactly those the callback accepts): no callback per row.
    void SetFilteredRows(std::vector<int> rows);
    const QString& Filter() const { return m_filterText; }
    // Compiles the expression against the fields; raises FilterError for a malformed one and
    // then keeps the previous expression. Blank text lets every row through.
    void SetFilter(const QString& expression);
    bool ExpressionFiltered() const { return m_exprFiltered; }
    void SetExpressionFiltered(bool on);
    // A third filter, the branch: a view narrows the rows to a part of the directory (the
    // department tree's node) whatever the other two show; null lets every row through.
    // It is on while set, has no switch of its own and survives SetFilteredRows and
    // SetVisibleRows, so that the quick filter's and the expression's changes keep it.
    void SetBranchFilter(FilterRecord filter);
    bool BranchFiltered() const { return bool(m_branch); }
    // Runs the filters again over all rows.
    void Refilter();
    // Installs a visible-row list computed elsewhere in one pass (storage indexes in storage
    // order), less the rows the filter expression and the branch filter refuse. The cursor goes to
    // the row it was on when that row stays visible, else first.
    void SetVisibleRows(std::vector<int> rows);

    // --- Notifications --------------------------------------------------------------------
    void DisableControls() { ++m_disabled; }
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }

signals:
    void AfterScroll();        // the current record changed
    void LayoutReset();        // fields, rows or the visible set changed
    void RowChanged(int visibleRow);
    void ValuesChanged();      // values of many rows changed; the visible set did not

private:
    struct Row
    {
        Bookmark id;
        QVariantList values; // without the trailing fields that hold no value
        int tag = -1;
    };
    static const QVariant& NoValue();
    // A posted row keeps no room for trailing fields without a value (the directory's status
    // fields until someone reports, its calculated fields always): with many thousands of
    // rows those empty values would be a good part of the memory.
    static void Compact(QVariantList& values);

    bool RecordFilterOn() const { return m_filtered && m_filter; }
    bool ExpressionFilterOn() const { return m_exprFiltered && m_expression; }
    bool Passes(int row) const
    {
        return (!RecordFilterOn() || m_filter(*this, row)) && PassesExpression(row) &&
               (!m_branch || m_branch(*this, row));
    }
    bool PassesExpression(int row) const;
    void RebuildVisible(int keepStorageRow);
    int CurrentStorageRow() const { return m_cursor < 0 ? -1 : m_visible[m_cursor]; }
    void MoveTo(int visibleRow, bool force = false);
    void PostPending();
    // After the visible set changed: views reset, then the cursor's row is announced.
    void ResetCursor(int visibleRow);
    void NotifyScroll();
    void NotifyReset();
    void NotifyRow(int visibleRow);

    QList<TField> m_fields;
    std::vector<Row> m_rows;
    std::vector<int> m_visible;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    Bookmark m_nextId = 1;
    QString m_indexFieldNames;

    State m_state = State::Browse;
    QVariantList m_buffer;

    bool m_filtered = false;
    FilterRecord m_filter;
    FilterRecord m_branch;
    CalcValue m_calc;
    QString m_filterText;
    bool m_exprFiltered = false;
    std::shared_ptr<const TFilterExpression> m_expression; // null: no expression

    quint64 m_version = 0;
    int m_disabled = 0;
    bool m_pendingScroll = false;
    bool m_pendingReset = false;
};
