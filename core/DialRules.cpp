/*
 * Turns phone text as people type it into the digits an exchange dials, or into a Russian message
 * saying why it cannot. Numbers splits a cell and passes the pieces to Make, which cuts off the
 * extension, recognises the form by leading digits and length, and fills Dial or Error; First
 * picks one result for callers that want a single number. Read and Write carry the rules between
 * this struct and the shared options, LinkNumber unpacks a link into text of the same kind as a
 * cell, and HandOverRefusal checks finished numbers without using any rules.
 */
#include "DialRules.h"

#include "TAppData.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
// Takes ASCII digits only; QChar::isDigit would also let through digits of other scripts.
QString DigitsOf(QStringView text)
{
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// A piece after a comma or semicolon with fewer digits than this is the extension of the
// number before it ("123-45-67, 12"), not a number of its own.
constexpr int kShortestNumber = 5;
// Numbers the exchange dials in the city as they are, when no city code is set.
constexpr int kShortestLocal = 5;
constexpr int kLongestLocal = 7;
// The longest number of the world's numbering plan, without its country's "+".
constexpr int kShortestForeign = 8;
constexpr int kLongestForeign = 15;

QString Unreadable(const QString& number, const QString& why)
{
    return QStringLiteral("Номер «%1» нельзя набрать: %2.").arg(number, why);
}
} // namespace

QStringList TDialRules::DefaultExtSeparators()
{
    return {QStringLiteral("доб."), QStringLiteral("доп."), QStringLiteral("доб"),
            QStringLiteral("доп"),  QStringLiteral("ext"),  QStringLiteral("#")};
}

TDialRules::TNumber TDialRules::Make(const QString& text) const
{
    TNumber n;
    // The extension starts at the first separator word anywhere in the text.
    qsizetype at = -1, length = 0;
    for (const QString& sep : ExtSeparators) {
        if (sep.isEmpty())
            continue;
        const qsizetype i = text.indexOf(sep, 0, Qt::CaseInsensitive);
        // The earliest word wins, and of two at the same place the longer one, so "доб." is taken
        // whole although "доб" matches there too.
        if (i >= 0 && (at < 0 || i < at || (i == at && sep.size() > length))) {
            at = i;
            length = sep.size();
        }
    }
    const QString main = (at >= 0 ? text.left(at) : text).trimmed();
    if (at >= 0)
        n.Extension = DigitsOf(QStringView(text).mid(at + length));
    n.Source = main;

    const QString d = DigitsOf(main);
    // With the rules off no form is checked, only the length: prefix "9" and "123-45-67" give
    // "91234567".
    if (!Enabled) {
        const QString dial = DigitsOf(OutsidePrefix) + d;
        if (dial.size() > kMaxDigits)
            n.Error = Unreadable(main, QStringLiteral("для АТС больше %1 цифр").arg(kMaxDigits));
        else
            n.Dial = dial;
        return n;
    }
    // Counts only as the very first character; "(+7) 495..." goes through the forms without a plus
    // below, where its leading 7 can still be recognised as the country code.
    const bool plus = main.startsWith(u'+');
    const QString country = DigitsOf(Country), trunk = DigitsOf(Trunk);
    const QString city = DigitsOf(City), international = DigitsOf(International);

    // Takes a national number bare of trunk and country code. With City "495", 4951234567 becomes
    // 1234567 when LocalShort is set, else 84951234567 with trunk "8".
    auto national = [&](const QString& number) -> QString {
        if (LocalShort && !city.isEmpty() && number.startsWith(city))
            return number.mid(city.size());
        return trunk + number;
    };
    QString dial;
    if (plus) {
        if (!country.isEmpty() && d.startsWith(country)) {
            // One's own country has a fixed length, so a digit lost in typing is caught here: "+7
            // 495 123-45" has 9 digits where 11 are due.
            if (d.size() != country.size() + kNationalDigits) {
                n.Error = Unreadable(main, QStringLiteral("после +%1 ожидается %2 цифр")
                                               .arg(country)
                                               .arg(kNationalDigits));
                return n;
            }
            dial = national(d.mid(country.size()));
        } else if (d.size() < kShortestForeign || d.size() > kLongestForeign) {
            n.Error = Unreadable(main, QStringLiteral("это не похоже на международный номер"));
            return n;
        } else if (international.isEmpty()) {
            n.Error = Unreadable(main, QStringLiteral("выход на международную связь не задан "
                                                      "администратором"));
            return n;
        } else {
            // "+49 30 123456" with International "810" gives 8104930123456.
            dial = international + d;
        }
    } else if (!international.isEmpty() && d.startsWith(international) &&
               d.size() >= international.size() + kShortestForeign &&
               d.size() <= international.size() + kLongestForeign &&
               d.size() != trunk.size() + kNationalDigits) {
        // Tested before the trunk form, since "810" itself begins with the trunk "8". A number of
        // exactly trunk plus ten digits, such as 81031234567, fits both and is left to the trunk
        // form.
        dial = d; // written already as the exchange dials abroad: "8-10-44-..."
    } else if (!trunk.isEmpty() && d.size() == trunk.size() + kNationalDigits &&
               d.startsWith(trunk)) {
        // The trunk is taken off first so that national() can decide anew whether the city code
        // stays.
        dial = national(d.mid(trunk.size()));
    } else if (!country.isEmpty() && d.size() == country.size() + kNationalDigits &&
               d.startsWith(country)) {
        dial = national(d.mid(country.size())); // "7 495 ..." with the "+" left out
    } else if (d.size() == kNationalDigits) {
        dial = national(d);
    } else if (!city.isEmpty() && city.size() < kNationalDigits &&
               d.size() == kNationalDigits - city.size()) {
        // With City "495", 123-45-67 is completed to 4951234567 and then treated like a number
        // written in full, so both spellings dial the same.
        dial = national(city + d);
    } else if (city.isEmpty() && d.size() >= kShortestLocal && d.size() <= kLongestLocal) {
        // Closed once a city code is set: beside "495" a five-digit number is refused, as it does
        // not fill up ten digits.
        dial = d; // the city's own number, as the exchange dials it without a code
    } else {
        n.Error = Unreadable(main, QStringLiteral("%1 цифр — это не городской, не междугородный "
                                                  "и не мобильный номер")
                                       .arg(d.size()));
        return n;
    }
    // Added before the length is checked, because the prefix counts towards kMaxDigits.
    dial.prepend(DigitsOf(OutsidePrefix));
    if (dial.size() > kMaxDigits) {
        n.Error = Unreadable(main, QStringLiteral("для АТС больше %1 цифр").arg(kMaxDigits));
        return n;
    }
    n.Dial = dial;
    return n;
}

QList<TDialRules::TNumber> TDialRules::Numbers(const QString& cell) const
{
    static const QRegularExpression kBetweenNumbers(QStringLiteral("[,;\\n]"));
    QList<TNumber> numbers;
    for (const QString& piece : cell.split(kBetweenNumbers)) {
        const QString digits = DigitsOf(piece);
        if (digits.isEmpty())
            continue;
        // ", 12" after a number is its extension, as some write "123-45-67, 12".
        if (!numbers.isEmpty() && numbers.last().Extension.isEmpty() &&
            digits.size() < kShortestNumber && !piece.contains(u'+')) {
            // Only one short piece is taken in this way: in "123-45-67, 12, 13" the 12 is the
            // extension and the 13 goes to Make as a number of its own.
            numbers.last().Extension = digits;
            continue;
        }
        numbers.append(Make(piece.trimmed()));
    }
    return numbers;
}

TDialRules::TNumber TDialRules::First(const QString& cell) const
{
    const QList<TNumber> numbers = Numbers(cell);
    if (!numbers.isEmpty())
        return numbers.first();
    // Dial stays empty, so Diallable() is false; the message tells an empty cell from one with
    // text but no digits.
    TNumber none;
    none.Source = cell.trimmed();
    none.Error = none.Source.isEmpty() ? QStringLiteral("Номер не указан.")
                                       : Unreadable(none.Source, QStringLiteral("в нём нет цифр"));
    return none;
}

std::optional<QString> TDialRules::LinkNumber(const QString& argument)
{
    static const QRegularExpression kLink(QStringLiteral("^(tel|callto):(//)?(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch link = kLink.match(argument.trimmed());
    // No value means another kind of argument; a bare "tel:" is still a link and gives an empty
    // text.
    if (!link.hasMatch())
        return std::nullopt;
    // Decoded before the split, so that an encoded ";" ("%3Bext=12") separates the extension as a
    // plain one does.
    const QString text = QUrl::fromPercentEncoding(link.captured(3).toUtf8());
    // The parameters after ";" (RFC 3966) are dropped, but for the extension.
    const QStringList parts = text.split(u';');
    QString number = parts.first().trimmed();
    if (number.endsWith(u'/'))
        number.chop(1); // "callto://+7.../" as some pages write it
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].startsWith(QStringLiteral("ext="), Qt::CaseInsensitive))
            number += QStringLiteral(" доб. ") + parts[i].mid(4).trimmed();
    return number;
}

namespace {
// An option cannot be emptied (an empty value reads it), so a rule left empty on purpose is
// kept as one space, which reads back as empty.
const QString kEmptyRule = QStringLiteral(" ");
} // namespace

TDialRules TDialRules::Read(TAppData& app)
{
    TDialRules rules;
    // The struct starts with the rules on; here they stay off until read() meets a stored option.
    rules.Enabled = false;
    auto read = [&app, &rules](int num, QString& value) {
        const QString text = app.GetOption(num);
        // Tested before trimming: the single space of a rule emptied on purpose must replace the
        // default and count as set.
        if (!text.isEmpty()) {
            value = text.trimmed();
            rules.Enabled = true;
        }
    };
    // Read past the lambda, since a prefix alone must not switch the rules on.
    rules.OutsidePrefix = app.GetOption(6).trimmed();
    read(OptCountry, rules.Country);
    read(OptTrunk, rules.Trunk);
    read(OptInternational, rules.International);
    read(OptCity, rules.City);
    QString localShort, separators;
    read(OptLocalShort, localShort);
    rules.LocalShort = localShort == QStringLiteral("1");
    read(OptExtSeparators, separators);
    // A blank or missing option leaves the default words in place.
    if (!separators.isEmpty())
        rules.ExtSeparators = separators.split(u' ', Qt::SkipEmptyParts);
    return rules;
}

void TDialRules::Write(TAppData& app) const
{
    // GetOption with a second argument stores it. Enabled is not written: the options stored here
    // make the next Read turn it on, whatever it holds now.
    auto write = [&app](int num, const QString& value) {
        app.GetOption(num, value.trimmed().isEmpty() ? kEmptyRule : value.trimmed());
    };
    // As the options dialogs do, an empty prefix leaves the option as it is.
    if (!OutsidePrefix.trimmed().isEmpty())
        app.GetOption(6, OutsidePrefix.trimmed());
    write(OptCountry, Country);
    write(OptTrunk, Trunk);
    write(OptInternational, International);
    write(OptCity, City);
    write(OptLocalShort, LocalShort ? QStringLiteral("1") : QStringLiteral("0"));
    write(OptExtSeparators, ExtSeparators.join(u' '));
}

namespace {
// True for an empty text, which is why HandOverRefusal asks about emptiness first.
bool AllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

QString TDialRules::HandOverRefusal(const QString& caller, const QString& called)
{
    if (caller.isEmpty())
        return QStringLiteral("нет номера вызывающего абонента");
    // Ten is also the size of the directory's tel_in field.
    if (!AllDigits(caller) || caller.size() > 10)
        return QStringLiteral("номер вызывающего абонента не номер АТС");
    if (called.isEmpty())
        return QStringLiteral("нет номера для вызова");
    if (!AllDigits(called))
        return QStringLiteral("номер для вызова содержит не только цифры");
    // The same limit as in Make, so a Dial filled there passes this test.
    if (called.size() > kMaxDigits)
        return QStringLiteral("номер для вызова длиннее %1 цифр").arg(kMaxDigits);
    return {};
}
