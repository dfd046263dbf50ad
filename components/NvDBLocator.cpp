/*
 * Turns each change of the edit's text into a move of the bound dataset. TextChanged filters out
 * the cases with nothing to search and calls Search, which picks the way by field type: a text
 * that reads as a full date goes to LocateDate in date fields, everything else to LocateText as a
 * prefix. Both leave the record alone when it already matches. ReadDate is static and takes
 * today's date as a parameter, so its result depends on its arguments only.
 */
#include "NvDBLocator.h"

#include "MemData.h"

#include <QRegularExpression>

TNvDBLocator::TNvDBLocator(QWidget* parent) : QLineEdit(parent)
{
    // textChanged also fires for setText, so a text set by code searches like a typed one.
    connect(this, &QLineEdit::textChanged, this, &TNvDBLocator::TextChanged);
}

void TNvDBLocator::TextChanged()
{
    // Emptying the edit keeps the current record and emits no Change.
    if (!m_active || text().isEmpty() || !m_dataSource || m_dataField.isEmpty())
        return;
    Search();
    emit Change();
}

void TNvDBLocator::Search()
{
    TMemData& data = *m_dataSource;
    const int field = data.FieldIndex(m_dataField);
    // A field the dataset lacks searches nothing; the record stays.
    if (field < 0 || data.IsEmpty())
        return;
    const FieldType type = data.Field(field).Type;
    if (type == FieldType::Date || type == FieldType::DateTime) {
        const QDate date = ReadDate(text(), Formats::ShortDate(), QDate::currentDate());
        // Once the text is a date, only the date search counts: without a record of that day there
        // is no fallback to the prefix search. With the format dd.mm.yyyy, "12" is still searched
        // as text, while "12.05" is already a date of this year.
        if (date.isValid()) {
            LocateDate(field, date);
            return;
        }
    }
    LocateText(field, text());
}

bool TNvDBLocator::LocateDate(int field, const QDate& date)
{
    TMemData& data = *m_dataSource;
    // A date with time is reduced to its day, so any time on that day matches.
    auto dateAt = [&](int row) {
        const QVariant v = data.ValueAt(row, field);
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    };
    if (dateAt(data.RecNo()) == date)
        return true;
    // The first record of that day in the dataset's order, as for texts.
    for (int row = 0; row < data.RecordCount(); ++row)
        if (dateAt(row) == date) {
            data.SetRecNo(row);
            return true;
        }
    return false;
}

void TNvDBLocator::LocateText(int field, const QString& wanted)
{
    TMemData& data = *m_dataSource;
    const QString current = data.AsString(field);
    // The current record stays if it begins with the text, even when an earlier record would match
    // too.
    if (current == wanted || current.startsWith(wanted, Qt::CaseInsensitive))
        return;
    // Keeps bound controls from following the search; each call needs its EnableControls.
    data.DisableControls();
    data.Locate(data.Field(field).Name, wanted, {.CaseInsensitive = true, .PartialKey = true});
    data.EnableControls();
}

QDate TNvDBLocator::ReadDate(const QString& text, const QString& format, const QDate& today)
{
    // The order of day, month and year and the separator, taken from the format.
    QString order;
    QChar separator;
    for (const QChar c : format) {
        const QChar l = c.toLower();
        if (l == u'd' || l == u'm' || l == u'y') {
            // Each letter counts once, at its first place: "dd.mm.yyyy" gives the order "dmy" and
            // the separator '.'.
            if (!order.contains(l))
                order += l;
        } else if (separator.isNull()) {
            separator = c;
        }
    }
    if (order.size() != 3 || separator.isNull())
        return {};

    QString parts[3];
    const QString trimmed = text.trimmed();
    // By position: each part stands where the format has its letters.
    bool positional = trimmed.size() == format.size();
    if (positional) {
        for (int i = 0; i < format.size(); ++i) {
            const QChar l = format[i].toLower();
            const int part = int(order.indexOf(l));
            if (part >= 0)
                parts[part] += trimmed[i];
            else if (trimmed[i] != format[i])
                positional = false;
        }
    }
    // Shorter texts such as "5.3.2024" come here. All three parts are assigned anew, so what the
    // positional attempt collected does not matter.
    if (!positional) {
        const QStringList pieces = trimmed.split(separator);
        // With two pieces the last part stays empty. That passes only if it is the year; in the
        // order "ymd" the day would be missing and the digit check fails.
        if (pieces.size() < 2 || pieces.size() > 3)
            return {};
        for (int i = 0; i < 3; ++i)
            parts[i] = i < pieces.size() ? pieces[i] : QString();
    }

    // At most four plain digits, so toInt cannot overflow and signs or inner spaces are refused.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& p = parts[i];
        const QChar what = order[i];
        if (p.isEmpty() && what == u'y') {
            year = today.year();
            continue;
        }
        if (!digits.match(p).hasMatch())
            return {};
        int value = p.toInt();
        // In 2024 the window is 1974 to 2073: "73" stays 2073, "75" becomes 1975. In 2080, "10"
        // gives 2010, which is too early, and becomes 2110. Three digits are taken as they stand.
        if (what == u'y' && p.size() <= 2) {
            // The century window: the year closest to today within 50 years either way.
            const int century = today.year() / 100 * 100;
            value += century;
            if (value > today.year() + 49)
                value -= 100;
            else if (value < today.year() - 50)
                value += 100;
        }
        (what == u'd' ? day : what == u'm' ? month : year) = value;
    }
    if (year < 1 || year > 9999)
        return {};
    const QDate date(year, month, day);
    // QDate refuses days the month lacks, such as 31 February.
    return date.isValid() ? date : QDate();
}
