/*
 * Shows the exchange's call journal in a read-only grid that rereads itself while the window is
 * visible. Showing the window starts the timer and asks at once; each tick goes through Refresh to
 * a TRefresher, whose CallsRead signal brings the answer to ShowAnswer. A good answer refills
 * m_memCalls only if its rows differ from m_shown, while a failed one changes just the state line.
 * The grid draws from m_memCalls and calls back for the colour of the state cell.
 */
#include "FormCallDesk.h"

#include "NvDBGrid.h"
#include "Refresher.h"
#include "TAppData.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Field positions in m_memCalls: the order must match SetFields and the AppendRow call in
// ShowRows, since values are fetched by these indexes.
enum { Id, DateOp, CallerName, Tel1, CalledName, Tel2, St, StText };
}

TFormCallDesk::TFormCallDesk(const TAppData& appData, QWidget* parent)
    : QDialog(parent), m_appData(appData)
{
    setObjectName(QStringLiteral("TFormCallDesk"));
    setWindowTitle(QStringLiteral("Вызовы на АТС"));
    m_memCalls.SetFields({{QStringLiteral("id"), FieldType::Integer},
                          {QStringLiteral("dateop"), FieldType::String, 20},
                          {QStringLiteral("caller_name"), FieldType::String, 100},
                          {QStringLiteral("tel_1"), FieldType::String, 20},
                          {QStringLiteral("called_name"), FieldType::String, 100},
                          {QStringLiteral("tel_2"), FieldType::String, 20},
                          {QStringLiteral("st"), FieldType::Integer},
                          {QStringLiteral("st_text"), FieldType::String, 10}});

    m_state = new QLabel(QStringLiteral("Журнал читается с сервера..."), this);
    m_state->setTextFormat(Qt::PlainText); // the server's words
    m_state->setWordWrap(true);

    m_grid = new TNvDBGrid(this);
    m_grid->SetReadOnly(true);
    m_grid->SetBtnNvVisible(false);
    m_grid->IncSearch().SetVisible(false);
    auto& columns = m_grid->Columns();
    columns.BeginUpdate();
    // id and st get no column: id finds the current row again after a refill, st picks the colour
    // of the st_text cell.
    columns.Add(QStringLiteral("dateop"), QStringLiteral("Дата/Время"), 135);
    columns.Add(QStringLiteral("caller_name"), QStringLiteral("Кто звонит"), 190);
    columns.Add(QStringLiteral("tel_1"), QStringLiteral("Номер"), 60);
    columns.Add(QStringLiteral("called_name"), QStringLiteral("Кому"), 190);
    columns.Add(QStringLiteral("tel_2"), QStringLiteral("Номер"), 100);
    columns.Add(QStringLiteral("st_text"), QStringLiteral("Состояние"), 70);
    columns.EndUpdate();
    m_grid->SetDataSource(&m_memCalls);
    m_grid->OnGetCellParams = [this](TCellParams& p) { GridGetCellParams(p); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_grid, 1);
    resize(800, 420);

    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &TFormCallDesk::Refresh);
}

TFormCallDesk::~TFormCallDesk()
{
    // A server that does not answer must not hold the page's closing.
    TRefresher::Dismiss(std::move(m_refresher));
}

void TFormCallDesk::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first tick comes only after a full period, hence the direct Refresh below.
    m_timer.start();
    Refresh();
}

void TFormCallDesk::hideEvent(QHideEvent* event)
{
    // Nobody looks: the journal is not read for nothing.
    m_timer.stop();
    QDialog::hideEvent(event);
}

void TFormCallDesk::Refresh()
{
    // Made at the first request and then kept, so the signal is connected once and an answer is
    // not shown twice.
    if (!m_refresher) {
        m_refresher = std::make_unique<TRefresher>(m_appData);
        connect(m_refresher.get(), &TRefresher::CallsRead, this, &TFormCallDesk::ShowAnswer);
    }
    m_refresher->RequestCalls();
}

void TFormCallDesk::ShowAnswer(const CallDesk::Answer& answer)
{
    if (!answer.Lost && answer.Error.isEmpty()) {
        m_readAt = QTime::currentTime();
        // An unchanged journal leaves the grid alone, yet the time above still advances. An empty
        // first answer equals the empty m_shown, and the table is empty already.
        if (answer.Rows != m_shown)
            ShowRows(answer.Rows);
        m_state->setText(QStringLiteral("Последние %1 вызовов, новые сверху. Обновлено в %2.")
                             .arg(CallDesk::kRows)
                             .arg(m_readAt.toString(QStringLiteral("HH:mm:ss"))));
        return;
    }
    // The rows read last stay: an empty list would pass for a quiet exchange.
    const QString why = answer.Lost ? TAppData::kServerLostText
                                    : QStringLiteral("Журнал вызовов не прочитан: ") + answer.Error;
    // Before the first good read there is no time to name, so the reason stands alone; after one
    // at 10:15:02 the text ends with that time.
    m_state->setText(m_readAt.isNull()
                         ? why
                         : why + QStringLiteral(" Показано по чтению в ") +
                               m_readAt.toString(QStringLiteral("HH:mm:ss")) + u'.');
}

void TFormCallDesk::ShowRows(const QList<CallDesk::Row>& rows)
{
    // The request the user stands on stays current while new ones come in above it.
    const QVariant current = m_memCalls.IsEmpty() ? QVariant() : m_memCalls.Value(Id);
    m_memCalls.DisableControls();
    m_memCalls.EmptyTable();
    for (const CallDesk::Row& row : rows)
        m_memCalls.AppendRow({row.Id, row.Stamp, row.CallerName, row.Caller, row.CalledName,
                              row.Called, row.State, CallDesk::StateName(row.State)});
    m_memCalls.First();
    // An invalid value means the table was empty before, so the first row stays current.
    if (current.isValid())
        m_memCalls.Locate(QStringLiteral("id"), current);
    m_memCalls.EnableControls();
    m_shown = rows;
}

void TFormCallDesk::GridGetCellParams(TCellParams& p)
{
    if (p.Column.FieldName() != QStringLiteral("st_text"))
        return;
    // The journal window's colours, and a waiting request stands out.
    const QVariant st = m_memCalls.ValueAt(p.Row, St);
    // A null would convert to 0 and be painted as state 0.
    if (st.isNull())
        return;
    switch (st.toInt()) {
    case 0:
        p.Background = QColor(250, 150, 150);
        break;
    case 1:
        p.Background = QColor(0, 255, 0);
        break;
    case 2:
        p.Background = QColor(192, 192, 192);
        break;
    case 3:
        p.Background = QColor(255, 255, 0);
        break;
    // Other states keep the grid's own background.
    default:
        break;
    }
}
