#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

class TMemData;

// A filter expression refused while it was compiled. The message names the position of the
// fault (1-based, in characters of the expression; one past its end for a missing piece):
// "Ошибка в выражении фильтра, позиция 12: ожидается значение".
class FilterError : public std::runtime_error
{
public:
    FilterError(int position, const QString& reason);
    int Position;
    QString Reason;
    QString Text() const { return QString::fromUtf8(what()); }
};

// A dataset's filter expression, compiled once against the dataset's fields into an "or" of
// "and" groups of conditions whose field indexes and literal values are resolved, so that a
// row costs only the comparisons.
//
//   expression := condition { ("and" | "or") condition }     "and" binds tighter than "or"
//   condition  := field operator value
//   operator   := "=" | "<>" | "<" | ">" | ">=" | "<="
//   value      := 'text' | number                             a quote inside text is doubled
//
// Keywords and field names ignore letter case. A condition compares by its field's type:
// texts ignoring case and with Ё read as Е, in the order the dataset sorts them (Russian
// alphabet), except that a text of digits only against a value of digits only compares as
// numbers (internal and city numbers are texts: "tel_in > 999" takes 1000); numbers and
// Boolean values (0 and 1) as numbers; dates and date-times as points in time, the value
// written in the display format (dd.MM.yyyy, hh:mm:ss) or as yyyy-MM-dd. A date without a
// time against a date-time field compares the field's day. A number, date or date-time field
// without a value satisfies no condition; a text field without one reads as empty.
class TFilterExpression
{
public:
    // Accepts every row.
    TFilterExpression();
    // Raises FilterError. Blank text accepts every row.
    static TFilterExpression Compile(const QString& text, const TMemData& data);

    bool AcceptsAll() const { return m_groups.empty(); }
    // Whether the row at storage index row passes.
    bool Accepts(const TMemData& data, int row) const;

    // value between single quotes, each quote inside doubled: the form a text or date value
    // takes in an expression.
    static QString Quote(const QString& value);
    // The order conditions compare texts in (negative, 0, positive): the dataset's
    // TMemData::TextCollator() with Ё read as Е, with a shortcut for the characters most texts
    // consist of.
    static int CompareText(QStringView a, QStringView b);
    // Whether text is one or more of the digits 0 to 9 and nothing else.
    static bool IsDigits(QStringView text);
    // Two such texts in the order of the numbers they write (-1, 0, 1), of any length.
    static int CompareDigits(QStringView a, QStringView b);

    enum class Op { Eq, Ne, Lt, Gt, Ge, Le };
    enum class Kind { Text, Number, Date, DateTime, Day };

private:
    struct Condition
    {
        int field = -1;
        bool stored = true; // a data field: its value is read in place
        Op op = Op::Eq;
        Kind kind = Kind::Text;
        QString text;     // Text
        bool digits = false; // Text made of digits only: compared as a number with such values
        double number = 0; // Number
        qint64 key = 0;   // Date and Day: Julian day; DateTime: milliseconds since the epoch
    };
    friend class FilterParser;

    bool Holds(const Condition& c, const TMemData& data, int row) const;

    std::vector<std::vector<Condition>> m_groups; // rows passing any group, all of its conditions
};
