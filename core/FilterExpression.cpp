/*
 * Turns a filter text into conditions bound to a dataset's fields and tests rows against them.
 * Compile runs a parser that looks one token ahead and fills the expression's groups, a list of
 * alternatives that each hold conditions to be met together. Field indexes, operators and literals
 * are settled there, so a bad text raises FilterError before a row is looked at. Accepts then
 * walks the groups and hands conditions to Holds, which picks the comparison by the condition's
 * kind. Texts are compared through a table of character weights built on first use, with the
 * collator as the fallback.
 */
#include "FilterExpression.h"

#include "MemData.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

FilterError::FilterError(int position, const QString& reason)
    : std::runtime_error(QString(QStringLiteral("Ошибка в выражении фильтра, позиция ") +
                                 QString::number(position) + QStringLiteral(": ") + reason)
                             .toStdString()),
      Position(position), Reason(reason)
{
}

// --- Parsing ----------------------------------------------------------------------------------

class FilterParser
{
public:
    // Both arguments are kept by reference and must outlive the parser; Compile uses it as a
    // temporary within one statement.
    FilterParser(const QString& text, const TMemData& data) : m_text(text), m_data(data) {}

    // Only "or" opens a new group, which gives "and" its tighter binding without recursion: "a = 1
    // or b = 2 and c = 3" becomes the groups {a = 1} and {b = 2, c = 3}.
    void Parse(TFilterExpression& out)
    {
        // Blank text ends here with no group at all, the state that Accepts and AcceptsAll read as
        // "every row".
        Next();
        if (m_token.type == Token::End)
            return;
        // A group is added only when a condition must follow, and ParseCondition either returns
        // one or throws. No group is left empty on success, which matters because an empty group
        // would pass every row.
        out.m_groups.emplace_back();
        for (;;) {
            out.m_groups.back().push_back(ParseCondition());
            if (m_token.type == Token::End)
                return;
            if (IsKeyword(u"or"))
                out.m_groups.emplace_back();
            else if (!IsKeyword(u"and"))
                Fail(QStringLiteral("ожидается and или or"));
            // Steps over the keyword. A text that stops after "and" or "or" reaches ParseCondition
            // with an End token and is refused there.
            Next();
        }
    }

private:
    struct Token
    {
        enum Type { End, Name, Number, String, Operator } type = End;
        QString text; // the name, the number as written, the string unquoted, the operator
        int position = 0; // 1-based
    };
    using Op = TFilterExpression::Op;
    using Kind = TFilterExpression::Kind;

    // Next sets the position before it scans, so a fault inside a token is reported at the token's
    // first character: an unclosed quote is reported where it opens.
    [[noreturn]] void Fail(const QString& reason) const { throw FilterError(m_token.position, reason); }

    bool IsKeyword(const char16_t* word) const
    {
        // The type check keeps a quoted 'and' a value, since it arrives as a String token.
        return m_token.type == Token::Name &&
               m_token.text.compare(QStringView(word), Qt::CaseInsensitive) == 0;
    }

    static bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    void Next()
    {
        const qsizetype n = m_text.size();
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        // The fresh token has type End, so running out of text needs no further step; its position
        // is then one past the last character.
        m_token = {};
        m_token.position = int(m_pos) + 1;
        if (m_pos >= n)
            return;
        const qsizetype start = m_pos;
        const QChar c = m_text[m_pos];
        if (IsNameStart(c)) {
            while (m_pos < n && IsNamePart(m_text[m_pos]))
                ++m_pos;
            m_token.type = Token::Name;
        } else if (c.isDigit() ||
                   ((c == u'-' || c == u'+' || c == u'.') && m_pos + 1 < n && m_text[m_pos + 1].isDigit())) {
            // A sign or point belongs to a number only when a digit follows at once: "-5" and ".5"
            // are numbers, while "- 5" and "-.5" are refused at the sign.
            ++m_pos;
            // Lets one point through per number. "1.2.3" splits into 1.2 and .3, and Parse then
            // refuses .3 because it expects a keyword there.
            bool point = c == u'.';
            while (m_pos < n && (m_text[m_pos].isDigit() || (m_text[m_pos] == u'.' && !point))) {
                point = point || m_text[m_pos] == u'.';
                ++m_pos;
            }
            // A number running into a letter or underscore, as in "12abc" or "1and", is an error
            // instead of two tokens.
            if (m_pos < n && IsNamePart(m_text[m_pos])) {
                m_pos = start;
                Fail(QStringLiteral("неверное число"));
            }
            m_token.type = Token::Number;
        } else if (c == u'\'') {
            QString value;
            for (++m_pos;; ++m_pos) {
                if (m_pos >= n)
                    Fail(QStringLiteral("не закрыта кавычка"));
                // Two quotes in a row stand for one and the text goes on; a single one ends it.
                // 'O''Neil' yields O'Neil, and '' yields an empty text.
                if (m_text[m_pos] == u'\'') {
                    if (m_pos + 1 < n && m_text[m_pos + 1] == u'\'') {
                        value += u'\'';
                        ++m_pos;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                value += m_text[m_pos];
            }
            m_token.type = Token::String;
            // Returns before the common assignment at the end, which would put the raw slice with
            // its quotes in place of the unquoted text.
            m_token.text = value;
            return;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            ++m_pos;
            // Joins <>, <= and >= when their characters touch. "=<" stays two tokens, and
            // ParseCondition refuses the second one where it expects a value.
            if (m_pos < n && ((c == u'<' && (m_text[m_pos] == u'>' || m_text[m_pos] == u'=')) ||
                              (c == u'>' && m_text[m_pos] == u'=')))
                ++m_pos;
            m_token.type = Token::Operator;
        } else {
            Fail(QStringLiteral("недопустимый символ «") + c + QStringLiteral("»"));
        }
        m_token.text = m_text.mid(start, m_pos - start);
    }

    // Expects the current token to be the condition's first and leaves the token after its value
    // current, which is where Parse looks for a keyword or the end.
    TFilterExpression::Condition ParseCondition()
    {
        // Keywords are ruled out as field names, so "a = 1 and or b = 2" is reported at "or" as a
        // missing field name.
        if (m_token.type != Token::Name || IsKeyword(u"and") || IsKeyword(u"or"))
            Fail(QStringLiteral("ожидается имя поля"));
        TFilterExpression::Condition c;
        c.field = m_data.FieldIndex(m_token.text);
        if (c.field < 0)
            Fail(QStringLiteral("нет поля «") + m_token.text + QStringLiteral("»"));
        // Fields of another kind have their value computed by the dataset at each test, so Holds
        // and the prefetching in Accepts must tell the two apart.
        c.stored = m_data.Field(c.field).Kind == FieldKind::Data;
        Next();
        if (m_token.type != Token::Operator)
            Fail(QStringLiteral("ожидается сравнение: =, <>, <, >, >= или <="));
        // The list must keep the order of the enum Op, because the index is cast to it: ">=" is at
        // index 4, which is Op::Ge. Next produces no operator outside these six, so the lookup
        // finds a match.
        static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"),
                                        QStringLiteral("<"),  QStringLiteral(">"),
                                        QStringLiteral(">="), QStringLiteral("<=")};
        c.op = Op(ops.indexOf(m_token.text));
        Next();
        if (m_token.type != Token::String && m_token.type != Token::Number)
            Fail(QStringLiteral("ожидается значение: текст в кавычках или число"));
        // Must run before Next: it reads the literal from the current token, and its errors should
        // point at that value.
        Resolve(c, m_data.Field(c.field).Type);
        Next();
        return c;
    }

    // The literal in the form the field's values are compared in.
    void Resolve(TFilterExpression::Condition& c, FieldType type) const
    {
        const QString& literal = m_token.text;
        // The value as error messages show it: quoted text gets its quotes back, a number stays as
        // written.
        const QString shown = m_token.type == Token::String
                                  ? TFilterExpression::Quote(literal)
                                  : literal;
        switch (type) {
        case FieldType::String:
            c.kind = Kind::Text;
            c.text = literal;
            // Decided once here instead of per row. An unquoted 999 counts as digits just as '999'
            // does, while -5 or 1.5 against a text field is compared as text.
            c.digits = TFilterExpression::IsDigits(literal);
            return;
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::Boolean: {
            // Quoted and bare literals are both accepted here, so '15' and 15 mean the same to a
            // numeric field.
            const std::optional<double> number = ReadNumber(literal, type == FieldType::Boolean);
            if (!number)
                Fail(shown + QStringLiteral(" не является числом"));
            c.kind = Kind::Number;
            c.number = *number;
            return;
        }
        case FieldType::Date: {
            // A bare number is refused for a date field, even one that looks like a year.
            const QDate date = m_token.type == Token::String ? ReadDate(literal) : QDate();
            if (!date.isValid())
                Fail(shown + QStringLiteral(" не является датой (дд.мм.гггг)"));
            c.kind = Kind::Date;
            c.key = date.toJulianDay();
            return;
        }
        case FieldType::DateTime: {
            if (m_token.type == Token::String) {
                const QDateTime stamp = ReadDateTime(literal);
                if (stamp.isValid()) {
                    c.kind = Kind::DateTime;
                    c.key = stamp.toMSecsSinceEpoch();
                    return;
                }
                // A day without a time gets its own kind, which compares whole days: =
                // '05.03.2024' takes 18:30 of that day, and > '05.03.2024' starts with the next
                // day.
                const QDate day = ReadDate(literal);
                if (day.isValid()) {
                    c.kind = Kind::Day;
                    c.key = day.toJulianDay();
                    return;
                }
            }
            // Reached by bare numbers as well as by texts that fit neither form.
            Fail(shown + QStringLiteral(" не является датой и временем (дд.мм.гггг чч:мм:сс)"));
        }
        }
    }

    static std::optional<double> ReadNumber(const QString& literal, bool boolean)
    {
        const QString text = literal.trimmed();
        bool ok = false;
        double value = QLocale::c().toDouble(text, &ok);
        if (!ok) // a decimal comma, as Russian users write numbers
            value = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
        if (ok)
            return value;
        // The words are tried after the numeric forms and for Boolean fields alone; 'да' against
        // an integer field ends in an error.
        if (boolean) {
            for (const char16_t* yes : {u"true", u"да"})
                if (text.compare(QStringView(yes), Qt::CaseInsensitive) == 0)
                    return 1.0;
            for (const char16_t* no : {u"false", u"нет"})
                if (text.compare(QStringView(no), Qt::CaseInsensitive) == 0)
                    return 0.0;
        }
        return std::nullopt;
    }

    static QDate ReadDate(const QString& literal)
    {
        const QString text = literal.trimmed();
        // The first format that yields a valid date wins. The looser d.M.yyyy admits '5.3.2024',
        // and a text that fits none gives an invalid date, which callers must check.
        for (const QString& format : {Formats::ShortDate(), QStringLiteral("d.M.yyyy"),
                                      QStringLiteral("yyyy-MM-dd")}) {
            const QDate date = QDate::fromString(text, format);
            if (date.isValid())
                return date;
        }
        return {};
    }

    static QDateTime ReadDateTime(const QString& literal)
    {
        const QString text = literal.trimmed();
        const QString date = Formats::ShortDate();
        // Forms without seconds stand for the full minute: '5.3.2024 9:05' means 09:05:00. A date
        // alone fits none of these and is left to ReadDate.
        for (const QString& format :
             {QString(date + u' ' + Formats::LongTime()), QString(date + QStringLiteral(" hh:mm")),
              QStringLiteral("d.M.yyyy h:mm:ss"), QStringLiteral("d.M.yyyy h:mm"),
              QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
              QStringLiteral("yyyy-MM-dd hh:mm")}) {
            const QDateTime stamp = QDateTime::fromString(text, format);
            if (stamp.isValid())
                return stamp;
        }
        return {};
    }

    const QString& m_text;
    const TMemData& m_data;
    qsizetype m_pos = 0;
    Token m_token;
};

// --- Expression -------------------------------------------------------------------------------

TFilterExpression::TFilterExpression() = default;

// The result holds field indexes, not names, so it must be applied to a dataset with the same
// field order. On an error the half-filled expression is discarded with the exception.
TFilterExpression TFilterExpression::Compile(const QString& text, const TMemData& data)
{
    TFilterExpression expression;
    FilterParser(text, data).Parse(expression);
    return expression;
}

// The reverse of the quote handling in FilterParser::Next: O'Neil becomes 'O''Neil' and is read
// back unchanged.
QString TFilterExpression::Quote(const QString& value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

namespace {
// Only a hint to the processor; results are the same where it does nothing.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

// The collator's order, read off once for the characters of ordinary texts: Cyrillic and
// Latin letters, digits, blanks and punctuation. A collated comparison costs about a
// microsecond, which over 100 000 rows is too slow for a filter; but while the two texts hold
// only these characters, each with one primary weight of its own and no contractions, the first
// position whose characters differ in primary weight decides, and a text that is a prefix of
// the other comes first. Anything else (other characters, texts equal but for case and
// diacritics) is left to the collator.
class TextOrder
{
public:
    static const TextOrder& Instance()
    {
        // Building the order sorts 161 characters with the collator, so it is done once; the
        // language makes the first initialization safe across threads, and the object is constant
        // afterwards.
        static const TextOrder order;
        return order;
    }

    int Compare(QStringView a, QStringView b) const
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const quint16 pa = Primary(a[i]);
            const quint16 pb = Primary(b[i]);
            // Weight 0 on either side means the table cannot judge this character, so the whole
            // texts go to the collator, not just the remainder.
            if (!pa || !pb)
                return Collated(a, b);
            if (pa != pb)
                return pa < pb ? -1 : 1;
        }
        if (a.size() != b.size()) {
            // A prefix comes first, as "Иван" before "Иванов", but only when the table knows the
            // whole rest. An unknown character there, such as a combining mark, could change the
            // letter before it.
            const QStringView rest = a.size() > n ? a.mid(n) : b.mid(n);
            if (std::all_of(rest.begin(), rest.end(), [this](QChar c) { return Primary(c) != 0; }))
                return a.size() < b.size() ? -1 : 1;
        }
        // Weights match throughout, or the rest holds an unknown character; case and equality are
        // settled by the slower path.
        return Collated(a, b);
    }

private:
    // Texts equal ignoring case are equal; the collator orders the others, and a tie it leaves
    // between different texts goes by their case-blind order, so that exactly one of <, = and
    // > holds for any two texts. Ё counts as Е: people type Е for it.
    int Collated(QStringView a, QStringView b) const
    {
        // Folding copies both texts, so it is done only when one of them has the letter.
        if (HasYo(a) || HasYo(b)) {
            const QString fa = FoldYo(a);
            const QString fb = FoldYo(b);
            return Plain(fa, fb);
        }
        return Plain(a, b);
    }

    static bool HasYo(QStringView s)
    {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c == u'ё' || c == u'Ё'; });
    }

    static QString FoldYo(QStringView s)
    {
        QString folded = s.toString();
        folded.replace(u'ё', u'е').replace(u'Ё', u'Е');
        return folded;
    }

    int Plain(QStringView a, QStringView b) const
    {
        const int blind = a.compare(b, Qt::CaseInsensitive);
        if (blind == 0)
            return 0;
        // When the collator sees no difference but the case-blind comparison does, the latter
        // decides; returning 0 would make different texts satisfy "=".
        const int collated = m_collator.compare(a, b);
        return collated != 0 ? collated : blind;
    }

private:
    TextOrder() : m_collator(TMemData::TextCollator())
    {
        m_primary.fill(0);
        QList<QChar> chars;
        for (char16_t c = 0x20; c < 0x7F; ++c)
            chars << QChar(c);
        for (char16_t c = 0x410; c < 0x450; ++c)
            chars << QChar(c);
        chars << QChar(0x401) << QChar(0x451); // Ё ё
        auto one = [](QChar c) { return QString(c); };
        // Once the characters are in collator order, equal weights can only be neighbours, so the
        // loop below compares each with its predecessor alone.
        std::stable_sort(chars.begin(), chars.end(), [&](QChar x, QChar y) {
            return m_collator.compare(one(x), one(y)) < 0;
        });
        // Neighbours that differ only by case compare equal; neighbours that differ only by a
        // diacritic (Е, Ё) share the primary weight, which shows in that a following letter
        // outweighs them.
        quint16 rank = 1;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (i > 0) {
                const QString prev = one(chars[i - 1]);
                const QString cur = one(chars[i]);
                // The second test for Е and Ё compares "Ея" with "Ёа": if the letters share a
                // primary weight, я against а decides and the result is positive. For а and б,
                // "ая" still sorts before "ба", so б gets a new rank.
                const bool same = m_collator.compare(prev, cur) == 0 ||
                                  m_collator.compare(prev + u'я', cur + u'а') > 0;
                if (!same)
                    ++rank;
            }
            m_primary[chars[i].unicode()] = rank;
        }
        // Ё is Е (whatever weight the collator gives its diacritic), so the first position
        // that differs never rests on the two.
        m_primary[u'ё'] = m_primary[u'е'];
        m_primary[u'Ё'] = m_primary[u'Е'];
    }

    quint16 Primary(QChar c) const
    {
        // Characters past the table give 0, as do those inside it that were not ranked, such as
        // control characters.
        return c.unicode() < m_primary.size() ? m_primary[c.unicode()] : 0;
    }

    TTextCollator m_collator;
    // Indexed by code unit; the highest one filled is 0x451 (ё), within the size.
    std::array<quint16, 0x460> m_primary; // 0: left to the collator
};
} // namespace

int TFilterExpression::CompareText(QStringView a, QStringView b)
{
    return TextOrder::Instance().Compare(a, b);
}

bool TFilterExpression::IsDigits(QStringView text)
{
    // Other scripts' digits are excluded because CompareDigits relies on code unit order. Empty
    // text is excluded too, so an empty field is not taken for the number 0.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int TFilterExpression::CompareDigits(QStringView a, QStringView b)
{
    // Leading zeros carry no value; then the longer number is the greater, and numbers of one
    // length compare digit by digit. No conversion, so no length overflows.
    auto significant = [](QStringView s) {
        qsizetype i = 0;
        // Stops before the last character, so "000" becomes "0" and not an empty text. "007"
        // against "12" is then "7" against "12", and the shorter is less.
        while (i + 1 < s.size() && s[i] == u'0')
            ++i;
        return s.mid(i);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    // Reduces the result to -1, 0 or 1.
    return (order > 0) - (order < 0);
}

bool TFilterExpression::Accepts(const TMemData& data, int row) const
{
    // Rows are tried in storage order, but a row's values and the characters of its texts lie
    // elsewhere in memory, and waiting for them is most of the cost. So the values of a row
    // further ahead are fetched into the cache, and the characters of a nearer one whose
    // values came in already.
    constexpr int kAhead = 8;
    const int count = data.StorageCount();
    for (const auto& group : m_groups)
        for (const Condition& c : group) {
            if (!c.stored)
                continue;
            // At row 100 the value of row 116 is requested, while the text of row 108 is followed
            // below; that row's value was requested back at row 92. Both bounds checks keep the
            // look-ahead inside the storage.
            if (row + 2 * kAhead < count)
                Prefetch(&data.StoredValue(row + 2 * kAhead, c.field));
            if (c.kind == Kind::Text && row + kAhead < count) {
                const QVariant& v = data.StoredValue(row + kAhead, c.field);
                // The cast is valid only for a variant that really holds a QString.
                if (v.typeId() == QMetaType::QString)
                    Prefetch(static_cast<const QString*>(v.constData())->constData());
            }
        }
    // The first group whose conditions all hold accepts the row, and the first failing condition
    // ends its group.
    for (const auto& group : m_groups) {
        bool all = true;
        for (const Condition& c : group)
            if (!Holds(c, data, row)) {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    // Without groups every row passes; with groups, getting here means that none of them did.
    return m_groups.empty();
}

namespace {
// Also serves three-way results: text comparisons pass their sign as a and 0 as b, so Lt holds for
// a negative sign.
template <typename T>
bool Compare(TFilterExpression::Op op, const T& a, const T& b)
{
    using Op = TFilterExpression::Op;
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Ge: return a >= b;
    case Op::Le: return a <= b;
    }
    return false;
}

// Drops the time of a date-time, so such a value can be compared by day.
QDate DateOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
} // namespace

bool TFilterExpression::Holds(const Condition& c, const TMemData& data, int row) const
{
    QVariant computed;
    if (!c.stored)
        computed = data.StorageValue(row, c.field);
    // A stored value is bound by reference without a copy; a computed one needs the local variable
    // above to stay alive while v refers to it.
    const QVariant& v = c.stored ? data.StoredValue(row, c.field) : computed;
    switch (c.kind) {
    case Kind::Text: {
        // Declared outside the branch because s only views its characters and is used after the
        // branch ends.
        QString converted;
        QStringView s;
        if (v.typeId() == QMetaType::QString) {
            s = *static_cast<const QString*>(v.constData());
        } else {
            converted = v.toString();
            s = converted;
        }
        // Internal and city numbers are texts; between numbers, 1000 comes after 999.
        if (c.digits && IsDigits(s))
            return Compare(c.op, CompareDigits(s, c.text), 0);
        // Also taken when just one side is digits. An empty field sorts before any digits, so it
        // passes "tel_in < 999".
        return Compare(c.op, CompareText(s, c.text), 0);
    }
    case Kind::Number: {
        double d;
        // The two common types are read in place, which spares a conversion per row.
        switch (v.typeId()) {
        case QMetaType::Int:
            d = *static_cast<const int*>(v.constData());
            break;
        case QMetaType::Double:
            d = *static_cast<const double*>(v.constData());
            break;
        default: {
            // A null value reaching this branch fails even "<>"; converting it first could pass it
            // off as zero.
            if (v.isNull())
                return false;
            bool ok = false;
            // Booleans become 1 or 0 here, matching what ReadNumber makes of 'да' and 'нет'. A
            // value that does not convert fails the condition.
            d = v.toDouble(&ok);
            if (!ok)
                return false;
        }
        }
        return Compare(c.op, d, c.number);
    }
    case Kind::Date:
    case Kind::Day: {
        const QDate d = DateOf(v);
        // Validity is checked before the operator, so a missing date fails "<>" as well.
        return d.isValid() && Compare(c.op, d.toJulianDay(), c.key);
    }
    case Kind::DateTime: {
        // A plain date counts as the start of its day. Milliseconds take part: a value of
        // 18:30:15.250 is not equal to the literal 18:30:15, but is greater.
        const QDateTime t =
            v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        return t.isValid() && Compare(c.op, t.toMSecsSinceEpoch(), c.key);
    }
    }
    return false;
}
