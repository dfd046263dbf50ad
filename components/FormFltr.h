#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMemData;

// "Установка фильтра": up to nine condition lines (field, comparison, value) joined by "И" or
// "ИЛИ", turned into the dataset's filter expression on "ОК"; on opening, the dataset's
// expression is read back into lines. The lines' controls are found by their names in the
// condition panel: Box2..Box9 (join), Field1..Field9, Func1..Func9, Edit1..Edit9 and
// Button1..Button9 ("<< Очистить").
//
// The dataset filters by the expression under its own switch (TMemData::ExpressionFiltered),
// which "ОК" turns on, so the directory's quick filter, which owns the record filter's switch,
// goes on working beside it.
class TFormFltr : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 9;
    static constexpr int OneLineHeight = 114; // client height showing one line
    static constexpr int LineStep = 32;
    static constexpr int FormWidth = 570;

    // The grid's "Фильтр": prepares the dialog on data, shows it modally and destroys it.
    // Raises FieldNotFound when data's expression names a field data lacks; the dialog is
    // then not shown.
    static int Execute(TMemData& data);

    explicit TFormFltr(QWidget* parent = nullptr);
    ~TFormFltr() override;

    // Gives the dialog its dataset: fills the field lists and reads the dataset's filter
    // expression back into lines. Raises FieldNotFound as Execute.
    void SetDataSet(TMemData* data);
    TMemData* DataSet() const { return m_data; }

    // The number of condition lines shown; the dialog's height follows it.
    int LinesShown() const { return m_lines; }
    // The expression the shown lines make.
    QString BuildExpression() const;

    // The controls of line n (1 to 9), found by name; Box(1) is null.
    QComboBox* Box(int n) const;
    QComboBox* Field(int n) const;
    QComboBox* Func(int n) const;
    QLineEdit* Edit(int n) const;
    QPushButton* Button(int n) const;

    // Handlers.
    void BtnAddClick();
    void ButtonClick(int line);  // "<< Очистить" of a line
    void FieldChange(int line);  // a field chosen on a line
    void BtnOkClick();

    QWidget* Panel1;   // condition panel
    QLabel* Label1;    // "Поле таблицы"
    QLabel* Label2;    // "Функция"
    QLabel* Label3;    // "Значение"
    QPushButton* BtnAdd;
    QWidget* Panel2;   // button panel
    QCheckBox* CheckBox1; // "Убрать фильтр"
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One line of a read-back expression.
    struct LineRecord
    {
        QString join; // "AND", "OR", or empty for line 1
        QString field;
        QString op;
        QString value;
    };

    void CreateControls();
    void SetLines(int lines);
    QWidget* FindControl(const QString& prefix, int n) const;
    void FillFields();
    void ReadFilter(const QString& expression);
    void ApplyRecord(int n, const LineRecord& record);
    void ClearLine(int n);
    static QString Operator(const QComboBox* func, int index);

    QPointer<TMemData> m_data;
    int m_lines = 1;
};
