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
#include <QSystemTrayIcon>
#include <QToolButton>

void TFormMain::LoadDirectory(bool refreshOnly)
{
    m_appData.LoadFromSQL(m_memTel, refreshOnly, [this](const QString& dept) { AddMnuDept(dept); });
    m_quickFilter.Prepare();
}

int TFormMain::StorageRowOfId(int id)
{
    if (m_rowOfIdVersion != m_memTel.Version()) {
        m_rowOfIdVersion = m_memTel.Version();
        m_rowOfId.clear();
        m_rowOfId.reserve(m_memTel.StorageCount());
        for (int r = 0; r < m_memTel.StorageCount(); ++r)
            m_rowOfId.insert(m_memTel.StorageValue(r, Directory::Id).toInt(), r);
    }
    return m_rowOfId.value(id, -1);
}

void TFormMain::MnuStatClick(int tag)
{
    static const QStringList words = QStringLiteral("В сети,Занят,Отключен").split(u',');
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
        const bool narrowed = m_memTel.ExpressionFiltered() && !m_memTel.Filter().trimmed().isEmpty();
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
    m_telMemo->setPlainText(Directory::DetailText(m_memTel, m_cBoxPrivate->isChecked()));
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
    if (field.compare(QStringLiteral("flag"), Qt::CaseInsensitive) == 0) {
        m_memTel.SortOnField(QStringLiteral("id")); // load order, no title marked
    } else {
        columns[col].Title().SetColor(AltColor);
        m_memTel.SortOnField(field); // marks move with their rows; the cursor stays
    }
}
