/*
 * Shows the call journal for a typed period in a grid and colours each result. The constructor
 * binds the grid to an in-memory table, sets both dates to today and starts the first read itself.
 * Each read hands the dates to RingJournal::Read under a new serial number, and the answer arrives
 * later in a callback. ShowRows refills the table only if that number is still the latest, and the
 * grid then takes its cell colours from the table's state field.
 */
#include "FormRingHist.h"

#include "NvDBGrid.h"
#include "TAppData.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Field positions in m_memHist; they must keep the order of the SetFields list in the constructor,
// or values land in the wrong fields.
enum { Tel2, DateOp, St, StText };

// "dd.mm.yyyy", read by position, as the server's "yyyy-mm-dd".
QString ServerDate(const QString& text)
{
    // "05.03.2024" gives "2024", "03" and "05", joined as "2024-03-05".
    return text.mid(6, 4) + u'-' + text.mid(3, 2) + u'-' + text.mid(0, 2);
}
} // namespace

TFormRingHist::TFormRingHist(TAppData& appData, QWidget* parent)
    : QDialog(parent), m_appData(appData)
{
    setObjectName(QStringLiteral("TFormRingHist"));
    setWindowTitle(QStringLiteral("Журнал вызовов"));
    m_memHist.SetFields({{QStringLiteral("tel_2"), FieldType::String, 20},
                         {QStringLiteral("dateop"), FieldType::String, 20},
                         {QStringLiteral("st"), FieldType::Integer},
                         {QStringLiteral("st_text"), FieldType::String, 10}});

    m_btnDt = new QPushButton(QStringLiteral("Период:"), this);
    m_editDT1 = new QLineEdit(this);
    m_editDt2 = new QLineEdit(this);
    for (QLineEdit* e : {m_editDT1, m_editDt2}) {
        e->setInputMask(QStringLiteral("99.99.9999"));
        e->setFixedWidth(90);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(m_btnDt);
    top->addWidget(m_editDT1);
    top->addWidget(new QLabel(QStringLiteral("-"), this));
    top->addWidget(m_editDt2);
    top->addStretch(1);

    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText); // the server's words
    m_state->setWordWrap(true);
    m_state->hide();

    m_grid = new TNvDBGrid(this);
    m_grid->SetReadOnly(true);
    m_grid->IncSearch().SetVisible(false);
    auto& columns = m_grid->Columns();
    columns.BeginUpdate();
    columns.Add(QStringLiteral("tel_2"), QStringLiteral("Абонент"), 60);
    columns.Add(QStringLiteral("dateop"), QStringLiteral("Дата/Время"), 135);
    // The numeric "st" field gets no column; it stays in the table for GridTelGetCellParams to
    // choose the colour by.
    columns.Add(QStringLiteral("st_text"), QStringLiteral("Результат"), 59);
    columns.EndUpdate();
    m_grid->SetDataSource(&m_memHist);
    m_grid->OnGetCellParams = [this](TCellParams& p) { GridTelGetCellParams(p); };

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_state);
    layout->addWidget(m_grid, 1);
    resize(300, 360);

    connect(m_btnDt, &QPushButton::clicked, this, &TFormRingHist::BtnDtClick);
    const QString today = QDate::currentDate().toString(Formats::ShortDate());
    m_editDT1->setText(today);
    m_editDt2->setText(today);
    // Must stay last: it reads both date fields and writes to the state line.
    BtnDtClick();
}

void TFormRingHist::BtnDtClick()
{
    m_reading = true;
    // A new request does not stop the earlier one, it outdates it. If request 2 is made before
    // answer 1 arrives, answer 1 fails the comparison and is dropped, and m_reading stays true
    // until answer 2.
    const int serial = ++m_readSerial;
    m_state->setText(QStringLiteral("Журнал читается с сервера..."));
    m_state->show();
    RingJournal::Read(m_appData, ServerDate(m_editDT1->text()), ServerDate(m_editDt2->text()), this,
                      [this, serial](const RingJournal::Answer& answer) {
                          if (serial == m_readSerial)
                              ShowRows(answer);
                      });
}

void TFormRingHist::ShowRows(const RingJournal::Answer& answer)
{
    static const QStringList results = QStringLiteral("выполнен,отменен,ошибка").split(u',');
    m_reading = false;
    m_memHist.DisableControls();
    // Emptied whatever the answer, so rows of an earlier period never stand under the new dates
    // after a failure.
    m_memHist.EmptyTable();
    for (const RingJournal::Row& row : answer.Rows) {
        m_memHist.Append();
        m_memHist.SetValue(Tel2, row.Called);
        m_memHist.SetValue(DateOp, row.Stamp);
        m_memHist.SetValue(St, row.State);
        // States count from 1 and the list from 0: state 1 gives "выполнен", 3 gives "ошибка". A
        // state of 0 or one that is not a number looks up -1, for which value() returns an empty
        // text.
        m_memHist.SetValue(StText, results.value(row.State.toInt() - 1));
        m_memHist.Post();
    }
    m_memHist.First();
    m_memHist.EnableControls();
    // An empty list must not pass for a period without calls.
    if (answer.Lost)
        m_state->setText(QStringLiteral("Нет связи с сервером БД: журнал вызовов не прочитан. "
                                        "Нажмите «Период:», чтобы попробовать снова."));
    else if (!answer.Error.isEmpty())
        m_state->setText(QStringLiteral("Журнал вызовов не прочитан: ") + answer.Error);
    // Without an error the line is hidden, as it still holds the "being read" message.
    m_state->setVisible(!answer.Error.isEmpty());
}

void TFormRingHist::GridTelGetCellParams(TCellParams& p)
{
    if (p.Column.FieldName() != QStringLiteral("st_text"))
        return;
    // The colour follows the state number, not the shown word, so the cases must agree with the
    // list in ShowRows: green for done, grey for cancelled, yellow for an error. Other states keep
    // the grid's own background.
    switch (m_memHist.ValueAt(p.Row, St).toInt()) {
    case 1:
        p.Background = QColor(0, 255, 0);
        break;
    case 2:
        p.Background = QColor(192, 192, 192);
        break;
    case 3:
        p.Background = QColor(255, 255, 0);
        break;
    default:
        break;
    }
}

void TFormRingHist::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
