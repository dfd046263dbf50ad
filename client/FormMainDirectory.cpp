// The directory page: loading, statuses, the detail memo, drawing and sorting of the grid.

#include "FormMain.h"

#include "Directory.h"
#include "Icons.h"
#include "NvDBGrid.h"
#include "TAppData.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSystemTrayIcon>
#include <QToolButton>

void TFormMain::LoadDirectory(bool refreshOnly)
{
    const PersonKey current = CurrentPerson();
    const quint64 before = m_memTel.Version();
    QStringList depts;
    QSet<QString> seen;
    m_appData.LoadFromSQL(m_memTel, refreshOnly, [&depts, &seen](const QString& dept) {
        if (!seen.contains(dept)) {
            seen.insert(dept);
            depts << dept;
        }
    });
    if (m_memTel.Version() != before) { // new rows came
        SaveLocalCopy(); // in the server's order, as a load at start has them
        SetMnuDepts(depts);
        KeepOrderAndStatuses(false);
        LocatePerson(current);
    }
    m_quickFilter.Prepare();
}

void TFormMain::KeepOrderAndStatuses(bool ordered)
{
    // The title the user clicked still reads as the order: the new rows follow it.
    if (!ordered && !m_memTel.IndexFieldNames().isEmpty())
        m_memTel.SetIndexFieldNames(m_memTel.IndexFieldNames());
    // The people are the same people: who was present a moment ago still is, until the next
    // read says otherwise.
    ApplyStatuses(m_lastStatuses);
}

TFormMain::PersonKey TFormMain::CurrentPerson() const
{
    if (m_memTel.IsEmpty())
        return {};
    return {m_memTel.Value(Directory::Id).toInt(), m_memTel.AsString(Directory::Name),
            m_memTel.AsString(Directory::TelIn)};
}

void TFormMain::LocatePerson(const PersonKey& person)
{
    int found = -1;
    // A row without name and number is known by its id alone.
    const int rows = person.Name.isEmpty() && person.TelIn.isEmpty() ? 0 : m_memTel.StorageCount();
    for (int r = 0; r < rows; ++r) {
        if (m_memTel.StoredValue(r, Directory::Name).toString() != person.Name ||
            m_memTel.StoredValue(r, Directory::TelIn).toString() != person.TelIn)
            continue;
        if (found < 0 || m_memTel.StoredValue(r, Directory::Id).toInt() == person.Id)
            found = r;
        if (m_memTel.StoredValue(r, Directory::Id).toInt() == person.Id)
            break;
    }
    const int visible = found >= 0 ? m_memTel.VisibleIndexOf(found) : -1;
    if (visible >= 0)
        m_memTel.SetRecNo(visible);
    else if (person.Id)
        m_memTel.Locate(QStringLiteral("id"), person.Id);
}

void TFormMain::IndexStatusRows()
{
    if (m_statusRowsVersion == m_memTel.Version())
        return;
    m_statusRowsVersion = m_memTel.Version();
    const int count = m_memTel.StorageCount();
    m_firstRowOfTelIn.clear();
    m_rowOfId.clear();
    m_nextRowOfTelIn.assign(count, -1);
    m_firstRowOfTelIn.reserve(count);
    // From the last row back, so that each number's rows are chained in row order.
    for (int r = count - 1; r >= 0; --r) {
        const QString telIn = m_memTel.StoredValue(r, Directory::TelIn).toString();
        if (telIn.isEmpty()) {
            m_rowOfId.insert(m_memTel.StoredValue(r, Directory::Id).toInt(), r);
            continue;
        }
        const auto first = m_firstRowOfTelIn.find(telIn);
        if (first == m_firstRowOfTelIn.end()) {
            m_firstRowOfTelIn.insert(telIn, r);
        } else {
            m_nextRowOfTelIn[r] = *first;
            *first = r;
        }
    }
}

void TFormMain::ApplyStatuses(const TFreshStatuses& statuses)
{
    IndexStatusRows();
    const int tick = m_appData.StatusTick;
    auto set = [this, tick](int row, int st) {
        m_memTel.SetStorageValue(row, Directory::St, st);
        m_memTel.SetStorageValue(row, Directory::StTimer, tick);
    };
    // Statuses belong to people: to every row of the number they were written for, and to
    // the row of the id only where the person has no number.
    for (auto it = statuses.ByTelIn.cbegin(); it != statuses.ByTelIn.cend(); ++it)
        for (int r = m_firstRowOfTelIn.value(it.key(), -1); r >= 0; r = m_nextRowOfTelIn[r])
            set(r, it.value());
    for (auto it = statuses.ById.cbegin(); it != statuses.ById.cend(); ++it) {
        const int r = it.key() > 0 ? m_rowOfId.value(it.key(), -1) : -1;
        if (r >= 0)
            set(r, it.value());
    }
}

void TFormMain::MnuStatClick(int tag)
{
    static const QStringList words = QStringLiteral("В сети,Занят,Отключен").split(u',');
    if (!m_idleSetsStatus)
        m_idleAway.StatusChosen(); // the user's choice: no return from away overrides it
    m_appData.OwnStatus = tag;
    m_btnStatus->setIcon(QIcon(Icons::ImageList().value(5 - tag)));
    m_btnStatus->setToolTip(words.value(tag - 1));
    if (m_trayIcon)
        m_trayIcon->setToolTip(QStringLiteral("Велм - ") + words.value(tag - 1));
    Timer2Timer();
    if (m_trayIcon)
        m_trayIcon->setIcon(Icons::AppIcon());
}

void TFormMain::WriteFooter()
{
    // The footer counts the rows shown: the grid's filter expression may narrow the quick
    // filter's matches as well as the whole directory.
    const int shown = m_memTel.RecordCount();
    if (FilterOn()) {
        // The current row's ordinal among the matches; once an expression narrows them, that
        // ordinal may lie beyond the rows shown, so the row's place among them is given.
        const bool narrowed =
            (m_memTel.ExpressionFiltered() && !m_memTel.Filter().trimmed().isEmpty()) ||
            m_memTel.BranchFiltered();
        const int at = m_memTel.IsEmpty() ? 0
                       : narrowed         ? m_memTel.RecNo() + 1
                                          : m_memTel.Value(Directory::IdFiltr).toInt();
        m_memTelFoot->setText(QStringLiteral("Фильтр: ") + QString::number(at) + u'/' +
                              QString::number(shown));
    } else {
        m_memTelFoot->setText(u' ' + QString::number(shown) + u'/' +
                              QString::number(m_memTel.StorageCount()));
    }
}

void TFormMain::MemTelAfterScroll()
{
    if (!DirectoryPageShown() || !m_timer1.isActive() || !m_timer2.isActive() || m_inTimerWork ||
        !m_detailEnabled)
        return;
    m_telMemo->clear();
    // Also when nothing is shown (an expression that no row meets) the footer says so.
    if (m_memTel.StorageCount() > 0)
        WriteFooter();
    // Not FoundCount: it keeps the last quick filter's count after clearing, and a filter
    // that found nothing must not keep the memo empty for the whole directory.
    if (m_memTel.IsEmpty())
        return;
    m_presenceShown = PresenceLine();
    m_telMemo->setPlainText(Directory::DetailText(m_memTel, m_cBoxPrivate->isChecked()) +
                            m_presenceShown);
}

bool TFormMain::IsOwnRow(int visibleRow) const
{
    // An empty login or name marks nobody (a guest would otherwise own every row without a
    // number).
    const QString& login = m_appData.LoginName;
    const QString& name = m_appData.UserFullName;
    return (!login.isEmpty() && m_memTel.ValueAt(visibleRow, Directory::TelIn).toString() == login) ||
           (!name.isEmpty() && m_memTel.ValueAt(visibleRow, Directory::Name).toString() == name);
}

void TFormMain::GridTelGetCellParams(TCellParams& p)
{
    if (!m_cBoxColor->isChecked())
        return;
    if ((m_appData.IdentKind == 1 || m_appData.IdentKind == 2) && IsOwnRow(p.Row))
        p.Font.setBold(true);
    if (!p.Highlight && m_memTel.ValueAt(p.Row, Directory::Title)
                            .toString()
                            .toUpper()
                            .contains(QStringLiteral("НАЧАЛЬНИК ")))
        p.Background = palette().color(QPalette::Button);
    if (p.Column.FieldName() == QStringLiteral("flag") &&
        m_memTel.ValueAt(p.Row, Directory::StTimer).toInt() == m_appData.StatusTick &&
        !m_memTel.ValueAt(p.Row, Directory::StTimer).isNull()) {
        const int st = m_memTel.ValueAt(p.Row, Directory::St).toInt();
        if (st == 1)
            p.Background = QColor(0, 255, 0);
        else if (st == 2)
            p.Background = QColor(255, 255, 0);
    }
}

void TFormMain::GridTelGetIconIndex(const TColumn& column, int row, int& index)
{
    if (column.FieldName() != QStringLiteral("flag"))
        return;
    const bool marked = m_memTel.ValueAt(row, Directory::Flag).toString() == QStringLiteral("+");
    index = marked && !FilterOn() ? 1 : 0;
}

void TFormMain::GridTelTitleBtnClick(int col)
{
    auto& columns = m_gridTel->Columns();
    for (int c = 0; c < columns.Count(); ++c)
        columns[c].Title().SetColor(palette().color(QPalette::Button));
    if (col < 0 || col >= columns.Count())
        return;
    const QString field = columns[col].FieldName();
    // The order is the dataset's own (its index field names), so that every reload keeps
    // it; marks move with their rows and the cursor stays.
    if (field.compare(QStringLiteral("flag"), Qt::CaseInsensitive) == 0) {
        m_memTel.SetIndexFieldNames(QStringLiteral("ID")); // load order, no title marked
    } else {
        columns[col].Title().SetColor(AltColor);
        m_memTel.SetIndexFieldNames(field.toUpper());
    }
}
