/*
 * Builds a dataset filter from condition lines and turns an existing filter back into such lines.
 * All nine lines are created at once, and SetLines sizes the dialog so that the first m_lines of
 * them are in view. SetDataSet fills the field lists and then reads the dataset's expression
 * through ReadFilter and ApplyRecord; the handlers add, shift and clear lines; BtnOkClick hands
 * the text from BuildExpression to the dataset. The conditions are kept nowhere but in the
 * controls, which are looked up by name, and m_lines decides how many lines count.
 */
#include "FormFltr.h"

#include "FilterExpression.h"
#include "MemData.h"
#include "Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The names of a line's controls, by the line's number.
const QString kBox = QStringLiteral("Box");
const QString kField = QStringLiteral("Field");
const QString kFunc = QStringLiteral("Func");
const QString kEdit = QStringLiteral("Edit");
const QString kButton = QStringLiteral("Button");

// The positions matter: ApplyRecord and BuildExpression take index 0 for "and" and index 1 for
// "or".
const QStringList kJoins = {QStringLiteral("    И"), QStringLiteral("  ИЛИ")};
// The first word of an item is the operator itself, which Operator cuts out for matching and for
// writing; the words after it are for the user. FieldChange preselects index 0, so "=" is the
// default comparison.
const QStringList kFuncs = {QStringLiteral("  =  равно"),  QStringLiteral(" <> не равно"),
                            QStringLiteral("  <  меньше"), QStringLiteral("  >  больше"),
                            QStringLiteral(" >= больше или равно"),
                            QStringLiteral(" <= меньше или равно")};

// The heights count the window's caption and border, as the form was drawn: its client area
// is this much lower. Line 2 (at 56) then starts below the condition panel of a one-line form.
constexpr int kFrame = 30;
constexpr int kButtonPanel = 37;
constexpr int kFirstLine = 24;
constexpr int kRowHeight = 21;
// Columns of the condition lines: join (and "Добавить" on line 1), field, comparison, value,
// clear button.
constexpr int kBoxX = 6, kBoxW = 70;
constexpr int kFieldX = 80, kFieldW = 124;
constexpr int kFuncX = 208, kFuncW = 172;
constexpr int kEditX = 384, kEditW = 88;
constexpr int kButtonX = 476, kButtonW = 88;
constexpr int kOkCancelW = 80;

bool IsJoin(QStringView word)
{
    return word.compare(u"AND", Qt::CaseInsensitive) == 0 ||
           word.compare(u"OR", Qt::CaseInsensitive) == 0;
}

// A value as written between quotes: the quotes taken off and doubled ones made single.
QString Unquote(const QString& value)
{
    // The value 'O''BRIEN' gives O'BRIEN. The length test keeps a lone quote from counting as both
    // the opening and the closing one; a value not enclosed in a pair loses all its quotes below.
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        return value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return QString(value).remove(u'\'');
}
} // namespace

int TFormFltr::Execute(TMemData& data)
{
    // The dialog lives on the stack and is gone when the call returns. SetDataSet runs before
    // exec, so what it raises leaves from here with nothing shown yet. The result is QDialog's
    // Accepted or Rejected.
    TFormFltr form;
    form.SetDataSet(&data);
    return form.exec();
}

TFormFltr::TFormFltr(QWidget* parent) : QDialog(parent)
{
    CreateControls();
}

TFormFltr::~TFormFltr() = default;

// Puts each line at its final place once; later only the size of the panel changes. Lines after
// the first start disabled, which also keeps Tab from reaching controls that lie below the panel's
// edge.
void TFormFltr::CreateControls()
{
    setObjectName(QStringLiteral("FormFltr"));
    setWindowTitle(QStringLiteral("Установка фильтра"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QFont bold = font();
    bold.setBold(true);
    auto heading = [&](const QString& text, int x, int width) {
        auto* label = new QLabel(text, Panel1);
        label->setFont(bold);
        label->setGeometry(x, 4, width, 17);
        return label;
    };
    Label1 = heading(QStringLiteral("Поле таблицы"), kFieldX, kFieldW);
    Label2 = heading(QStringLiteral("Функция"), kFuncX, kFuncW);
    Label3 = heading(QStringLiteral("Значение"), kEditX, kEditW);

    QWidget* previous = nullptr;
    // The tab order follows the order of the chain calls: Field1, Func1, Edit1, Button1, BtnAdd,
    // then Box2 and so on down to the button panel.
    auto chain = [&](QWidget* w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };
    for (int n = 1; n <= MaxLines; ++n) {
        const int y = kFirstLine + (n - 1) * LineStep;
        const QString number = QString::number(n);
        if (n > 1) {
            auto* box = new QComboBox(Panel1);
            box->setObjectName(kBox + number);
            box->addItems(kJoins);
            // Filling an empty combo box selects its first item; -1 takes that back, so an unused
            // line shows no join.
            box->setCurrentIndex(-1);
            box->setGeometry(kBoxX, y, kBoxW, kRowHeight);
            box->setEnabled(false);
            chain(box);
        }
        auto* field = new QComboBox(Panel1);
        field->setObjectName(kField + number);
        field->setProperty("tag", n);
        field->setGeometry(kFieldX, y, kFieldW, kRowHeight);
        field->setEnabled(n == 1);
        // activated comes only from a choice by the user. The setCurrentIndex calls in ApplyRecord
        // and ButtonClick therefore do not reach FieldChange and add no lines of their own.
        connect(field, &QComboBox::activated, this, [this, n] { FieldChange(n); });
        chain(field);

        auto* func = new QComboBox(Panel1);
        func->setObjectName(kFunc + number);
        func->addItems(kFuncs);
        func->setCurrentIndex(-1);
        func->setGeometry(kFuncX, y, kFuncW, kRowHeight);
        // Stays off until a field is chosen (FieldChange) or an operator is read back
        // (ApplyRecord).
        func->setEnabled(false);
        chain(func);

        auto* edit = new QLineEdit(Panel1);
        edit->setObjectName(kEdit + number);
        edit->setGeometry(kEditX, y, kEditW, kRowHeight);
        edit->setEnabled(n == 1);
        chain(edit);

        auto* button = new QPushButton(QStringLiteral("<< Очистить"), Panel1);
        button->setObjectName(kButton + number);
        button->setProperty("tag", n);
        // Push buttons in a dialog are auto-default: with the focus on it, this one would take
        // Enter over from BtnOk.
        button->setAutoDefault(false);
        button->setGeometry(kButtonX, y, kButtonW, kRowHeight + 1);
        button->setEnabled(n == 1);
        connect(button, &QPushButton::clicked, this, [this, n] { ButtonClick(n); });
        chain(button);

        if (n == 1) {
            BtnAdd = new QPushButton(QStringLiteral("Добавить"), Panel1);
            BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
            BtnAdd->setAutoDefault(false);
            BtnAdd->setGeometry(kBoxX, y, kBoxW, kRowHeight + 1);
            connect(BtnAdd, &QPushButton::clicked, this, &TFormFltr::BtnAddClick);
            chain(BtnAdd);
        }
    }

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    CheckBox1 = new QCheckBox(QStringLiteral("Убрать фильтр"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 9, 160, 20);
    BtnOk = new QPushButton(QStringLiteral("ОК"), Panel2);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnOk->setGeometry(FormWidth - 2 * (kOkCancelW + 6), 6, kOkCancelW, 25);
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), Panel2);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    BtnCancel->setGeometry(FormWidth - kOkCancelW - 6, 6, kOkCancelW, 25);
    chain(CheckBox1);
    chain(BtnOk);
    chain(BtnCancel);
    connect(BtnOk, &QPushButton::clicked, this, &TFormFltr::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The panels have no geometry before this call, so both must exist by now.
    SetLines(1);
    Field(1)->setFocus();
}

void TFormFltr::SetLines(int lines)
{
    m_lines = lines;
    const int height = OneLineHeight + (lines - 1) * LineStep - kFrame;
    setFixedSize(FormWidth, height);
    Panel1->setGeometry(0, 0, FormWidth, height - kButtonPanel);
    Panel2->setGeometry(0, height - kButtonPanel, FormWidth, kButtonPanel);
}

// --- Lines ------------------------------------------------------------------------------------

QWidget* TFormFltr::FindControl(const QString& prefix, int n) const
{
    const QString name = prefix + QString::number(n);
    for (QObject* child : Panel1->children())
        if (child->isWidgetType() && child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<QWidget*>(child);
    return nullptr;
}

QComboBox* TFormFltr::Box(int n) const
{
    return qobject_cast<QComboBox*>(FindControl(kBox, n));
}

QComboBox* TFormFltr::Field(int n) const
{
    return qobject_cast<QComboBox*>(FindControl(kField, n));
}

QComboBox* TFormFltr::Func(int n) const
{
    return qobject_cast<QComboBox*>(FindControl(kFunc, n));
}

QLineEdit* TFormFltr::Edit(int n) const
{
    return qobject_cast<QLineEdit*>(FindControl(kEdit, n));
}

QPushButton* TFormFltr::Button(int n) const
{
    return qobject_cast<QPushButton*>(FindControl(kButton, n));
}

QString TFormFltr::Operator(const QComboBox* func, int index)
{
    // " <> не равно" gives "<>": empty parts are skipped, so the leading spaces do not count. An
    // index without an item gives an empty string.
    return func->itemText(index).split(u' ', Qt::SkipEmptyParts).value(0);
}

// --- Dataset ----------------------------------------------------------------------------------

void TFormFltr::SetDataSet(TMemData* data)
{
    m_data = data;
    // The lists must be filled first, because ApplyRecord selects a field by searching them.
    FillFields();
    if (m_data)
        ReadFilter(m_data->Filter());
}

// The visible data fields (not calculated or lookup), by display label, each item carrying its
// field's name.
void TFormFltr::FillFields()
{
    for (int n = 1; n <= MaxLines; ++n) {
        QComboBox* field = Field(n);
        field->clear();
        if (!m_data)
            continue;
        for (const TField& f : m_data->Fields())
            if (f.Visible && f.Kind == FieldKind::Data)
                field->addItem(f.Label(), f.Name);
        // Adding the first item selected it; a line must start with no field, which
        // BuildExpression reads as a line not filled in.
        field->setCurrentIndex(-1);
    }
}

// Lines from an expression as the dialog writes it: conditions split at the words "and" and
// "or", each condition at its first comparison into field, operator and value. The text is
// read upper-cased, so values come back in capitals. Join words and comparison characters
// inside quoted values do not split anything, and doubled quotes come back single.
void TFormFltr::ReadFilter(const QString& expression)
{
    const QString text = expression.trimmed().toUpper();
    if (text.isEmpty())
        return;

    // The join words outside quotes: where each starts and ends.
    QList<std::pair<qsizetype, qsizetype>> joins;
    // Quotes, spaces and everything inside quotes are stepped over one character at a time. A
    // doubled quote switches the state off and on again, so the text after it still counts as
    // quoted.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (quoted || c == u'\'' || c.isSpace()) {
            if (c == u'\'')
                quoted = !quoted;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace() && text[i] != u'\'')
            ++i;
        // A word that touches a quote is not a join; it needs a space or the end of the text on
        // both sides.
        const bool whole = (start == 0 || text[start - 1].isSpace()) &&
                           (i == text.size() || text[i].isSpace());
        if (whole && IsJoin(QStringView(text).mid(start, i - start)))
            joins.append({start, i});
    }

    const int count = int(joins.size()) + 1;
    for (int line = 1; line <= std::min(count, MaxLines); ++line) {
        LineRecord record;
        const qsizetype from = line == 1 ? 0 : joins[line - 2].second;
        const qsizetype to = line == count ? text.size() : joins[line - 1].first;
        if (line > 1)
            record.join = text.mid(joins[line - 2].first, from - joins[line - 2].first);
        const QString condition = text.mid(from, to - from);

        // Without a comparison outside quotes op stays at the end, so the whole condition becomes
        // the field and the operator and value are empty.
        qsizetype op = condition.size();
        bool inQuote = false;
        for (qsizetype i = 0; i < condition.size(); ++i) {
            const QChar c = condition[i];
            if (c == u'\'')
                inQuote = !inQuote;
            else if (!inQuote && (c == u'<' || c == u'>' || c == u'=')) {
                op = i;
                break;
            }
        }
        qsizetype opLength = 0;
        if (op < condition.size()) {
            opLength = 1;
            // Past the end this is a null character, which matches none of the three, so the
            // operator stays one character long.
            const QChar next = op + 1 < condition.size() ? condition[op + 1] : QChar();
            if (next == u'<' || next == u'=' || next == u'>')
                opLength = 2;
        }
        record.field = condition.left(op).trimmed();
        record.op = condition.mid(op, opLength);
        record.value = Unquote(condition.mid(op + opLength).trimmed());
        ApplyRecord(line, record);
    }
}

void TFormFltr::ApplyRecord(int n, const LineRecord& record)
{
    // ReadFilter calls this with rising line numbers, so the last call leaves m_lines at the
    // number of lines read.
    SetLines(n);
    if (QComboBox* box = Box(n)) {
        box->setEnabled(true);
        box->setCurrentIndex(record.join == QStringLiteral("AND") ? 0 : 1);
    }
    for (QWidget* w : {static_cast<QWidget*>(Field(n)), static_cast<QWidget*>(Edit(n)),
                       static_cast<QWidget*>(Button(n))})
        w->setEnabled(true);
    QComboBox* field = Field(n);
    if (!record.field.isEmpty()) {
        // The name comes in capitals while the items carry the dataset's own spelling, and
        // findData compares case. The dataset therefore resolves the name first; a name it lacks
        // raises here.
        const TField& f = m_data->Field(m_data->FieldByName(record.field));
        field->setCurrentIndex(field->findData(f.Name)); // none when the field is not offered
    }
    QComboBox* func = Func(n);
    if (!record.op.isEmpty()) {
        // Cleared first, so that an operator missing from the list leaves no comparison selected
        // instead of an earlier one.
        func->setCurrentIndex(-1);
        for (int i = 0; i < func->count(); ++i)
            if (Operator(func, i).compare(record.op, Qt::CaseInsensitive) == 0)
                func->setCurrentIndex(i);
        func->setEnabled(true);
    }
    Edit(n)->setText(record.value);
}

// --- Building the expression ------------------------------------------------------------------

QString TFormFltr::BuildExpression() const
{
    QString expression;
    if (!m_data)
        return expression;
    bool any = false;
    // Lines beyond m_lines are not read. Two numeric conditions give " A = 1  and  B > 2 ", a form
    // ReadFilter can split again.
    for (int n = 1; n <= m_lines; ++n) {
        const QComboBox* field = Field(n);
        const QComboBox* func = Func(n);
        const QString value = Edit(n)->text().trimmed();
        // A line lacking any of its three parts is passed over, among them the blank line
        // FieldChange adds at the end.
        if (field->currentIndex() < 0 || func->currentIndex() < 0 || value.isEmpty())
            continue;
        // A join joins a condition to an earlier one: with none before it, it is left out, so
        // that a blank first line still gives an expression the dataset accepts.
        if (any)
            expression += Box(n)->currentIndex() == 1 ? QStringLiteral(" or ") : QStringLiteral(" and ");
        // The item's data is the field name; the label shown may differ. The field's type then
        // decides whether the value is quoted.
        const TField& f = m_data->Field(m_data->FieldByName(field->currentData().toString()));
        expression += u' ' + f.Name + u' ' + Operator(func, func->currentIndex());
        switch (f.Type) {
        case FieldType::String:
        case FieldType::Date:
        case FieldType::DateTime:
            // A quote inside the value is doubled: written as typed, it would end the value.
            expression += u' ' + TFilterExpression::Quote(value) + u' ';
            break;
        case FieldType::Integer:
        case FieldType::Float:
            // Numbers are written as typed, without quotes.
            expression += u' ' + value + u' ';
            break;
        case FieldType::Boolean:
            break;
        }
        any = true;
    }
    return expression;
}

// --- Handlers ---------------------------------------------------------------------------------

void TFormFltr::BtnAddClick()
{
    if (m_lines >= MaxLines)
        return;
    // The next line already exists below the panel's edge; it is enabled here, its join preset to
    // "И", and then brought into view. Its comparison stays off until a field is chosen.
    const int n = m_lines + 1;
    QComboBox* box = Box(n);
    box->setEnabled(true);
    box->setCurrentIndex(0);
    Field(n)->setEnabled(true);
    Edit(n)->setEnabled(true);
    Button(n)->setEnabled(true);
    SetLines(n);
}

void TFormFltr::FieldChange(int line)
{
    QComboBox* func = Func(line);
    func->setEnabled(true);
    if (func->currentIndex() < 0)
        func->setCurrentIndex(0);
    // Choosing a field on the last line opens the next one, until all nine are shown.
    if (line == m_lines)
        BtnAddClick();
}

void TFormFltr::ButtonClick(int line)
{
    const int last = m_lines;
    for (int n = line; n < last; ++n) {
        if (n > 1)
            Box(n)->setCurrentIndex(Box(n + 1)->currentIndex());
        // Copying the index is enough, as FillFields gives every line the same items in the same
        // order.
        Field(n)->setCurrentIndex(Field(n + 1)->currentIndex());
        Func(n)->setCurrentIndex(Func(n + 1)->currentIndex());
        Func(n)->setEnabled(Func(n + 1)->isEnabled());
        Edit(n)->setText(Edit(n + 1)->text());
    }
    ClearLine(last);
    if (last > 1)
        SetLines(last - 1);
}

// Empties line n and disables it; line 1 keeps its field, value and clear controls.
void TFormFltr::ClearLine(int n)
{
    if (QComboBox* box = Box(n)) {
        box->setCurrentIndex(-1);
        box->setEnabled(false);
    }
    Field(n)->setCurrentIndex(-1);
    Func(n)->setCurrentIndex(-1);
    Func(n)->setEnabled(false);
    Edit(n)->clear();
    if (n > 1)
        for (QWidget* w : {static_cast<QWidget*>(Field(n)), static_cast<QWidget*>(Edit(n)),
                           static_cast<QWidget*>(Button(n))})
            w->setEnabled(false);
}

// The expression is set before the switch goes on: one the dataset refuses leaves the dataset
// as it was, and the dialog open with its lines, after the refusal's message.
void TFormFltr::BtnOkClick()
{
    if (!m_data) {
        reject();
        return;
    }
    const bool remove = CheckBox1->isChecked();
    try {
        // Removing sets an empty expression and still turns the switch on; whatever either call
        // raises ends in the handler below.
        m_data->SetFilter(remove ? QString() : BuildExpression());
        m_data->SetExpressionFiltered(true);
    } catch (const std::exception& error) {
        ShowError(error);
        return;
    }
    if (remove) {
        // Reached only once the dataset has taken the empty expression, so a refusal leaves the
        // lines filled. A dialog kept for another showing then starts with one blank line.
        for (int n = MaxLines; n >= 1; --n)
            ClearLine(n);
        SetLines(1);
    }
    accept();
}

void TFormFltr::changeEvent(QEvent* event)
{
    // The event also comes when the window loses activation, hence the second test. The tick is
    // dropped each time the user comes back to the dialog, so it must be set anew before "ОК".
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CheckBox1->setChecked(false);
    QDialog::changeEvent(event);
}

void TFormFltr::showEvent(QShowEvent* event)
{
    CheckBox1->setChecked(false);
    QDialog::showEvent(event);
}
