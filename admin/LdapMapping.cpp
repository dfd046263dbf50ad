/*
 * Turns the LDAPMAP text into rules that say, for each of the twelve fields, which attributes to
 * try and in what order. Parsing starts from two built-in rule tables and lays the text's
 * overrides over both, so an override holds whichever kind an entry turns out to be. The attribute
 * list and the default filter for the search come from the same mapping, so what is asked for and
 * what is read stay in step. The telephone helpers at the end share one backward scan, so the
 * extension and the number without it are split at the same place.
 */
#include "LdapMapping.h"

#include "LdapError.h"
#include "XlsImport.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace Ldap {
namespace {

// One rule per attribute, in the order given, which is the order of preference: with displayName
// and cn, cn counts only when displayName gives nothing.
TFieldRules Plain(std::initializer_list<const char*> attributes)
{
    TFieldRules rules;
    for (const char* a : attributes)
        rules << TAttributeRule{QByteArray(a), false};
    return rules;
}

// A list of one rule, so that it can be joined to another with +, as Active Directory's last field
// does: ipPhone first, then the extension inside telephoneNumber.
TFieldRules ExtensionOf(const char* attribute)
{
    return {TAttributeRule{QByteArray(attribute), true}};
}

// Active Directory's user entries, in the workbook's column order.
std::array<TFieldRules, kFields> ActiveDirectoryRules()
{
    // The position is the field's index, 0 for title to 11 for tel_in. A line added or moved here
    // shifts the fields after it, so the order must stay that of XlsImport::BookColumns().
    return {Plain({"title"}),
            Plain({"displayName", "cn"}),
            Plain({"department"}),
            Plain({"physicalDeliveryOfficeName", "streetAddress"}),
            {}, // the administrator's mark is Velm's own
            Plain({"mobile"}),
            Plain({"mail"}),
            Plain({"telephoneNumber"}),
            Plain({"roomNumber"}),
            Plain({"division"}),
            Plain({"company"}),
            Plain({"ipPhone"}) + ExtensionOf("telephoneNumber")};
}

// inetOrgPerson (RFC 2798) with the attributes it inherits.
std::array<TFieldRules, kFields> InetOrgPersonRules()
{
    // "street" here and "streetAddress" in the other table are two names of one attribute; the
    // entry reader treats them as the same.
    return {Plain({"title"}),
            Plain({"displayName", "cn"}),
            Plain({"departmentNumber"}),
            Plain({"physicalDeliveryOfficeName", "street", "l"}),
            {},
            Plain({"mobile"}),
            Plain({"mail"}),
            Plain({"telephoneNumber"}),
            Plain({"roomNumber"}),
            Plain({"ou"}),
            Plain({"o"}),
            ExtensionOf("telephoneNumber")};
}

// An attribute description: a name (or numeric OID) with options, as RFC 4512 writes it.
bool IsAttribute(const QString& text)
{
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z][A-Za-z0-9-]*|[0-9]+(?:\\.[0-9]+)+)(?:;[A-Za-z0-9-]+)*$"));
    return name.match(text).hasMatch();
}

// Does not return, so the code after a check may rely on it: past the unknown field check in
// Parse, the index is not negative.
[[noreturn]] void Refuse(const QString& text)
{
    throw TLdapError(TFailure::Settings, QStringLiteral("LDAPMAP: ") + text);
}

// Where a telephone number's extension is: the marker's first character and the digits
// after it. The marker ("доб", "вн", "ext", "x", ...) must stand apart from a word before it,
// so that a name's letters are never read as one. Run over every entry of a large
// directory, so a scan from the end rather than a pattern.
struct TExtension
{
    // Positions in the scanned text. The digits are the half-open range from DigitsFrom to
    // DigitsTo; spaces after them lie outside it.
    qsizetype Marker = -1; // -1: none
    qsizetype DigitsFrom = 0, DigitsTo = 0;
};

// Walks back over spaces, digits, separators and one word. In "123-45-67 доб. 1234" the digits are
// 15 to 19 and the word starts at 10, so the result is {10, 15, 19}.
TExtension FindExtension(QStringView number)
{
    qsizetype end = number.size();
    while (end > 0 && number[end - 1].isSpace())
        --end;
    qsizetype i = end;
    while (i > 0 && number[i - 1] >= u'0' && number[i - 1] <= u'9')
        --i;
    const qsizetype digits = i;
    // No digits at the end, or more than ten of them, means no extension: "x12345678901" has
    // eleven and is left whole.
    if (digits == end || end - digits > 10)
        return {};
    auto skipSpaces = [&] {
        while (i > 0 && number[i - 1].isSpace())
            --i;
    };
    skipSpaces();
    // At most one colon or hash, then at most one full stop, with spaces allowed after each:
    // "ext.: 55" is read, "ext . 55" is not, because a space parts the word from its full stop.
    if (i > 0 && (number[i - 1] == u':' || number[i - 1] == u'#'))
        --i;
    skipSpaces();
    if (i > 0 && number[i - 1] == u'.')
        --i;
    const qsizetype wordEnd = i;
    // Takes the whole run of letters, so "Max12" yields the word "Max", which is no marker, while
    // in "1234x56" the digit ends the run and "x" is found.
    while (i > 0 && number[i - 1].isLetter())
        --i;
    static const QStringView markers[] = {u"доб", u"добавочный", u"вн", u"внутр", u"внутренний",
                                          u"ext", u"extension", u"x"};
    const QStringView word = number.mid(i, wordEnd - i);
    for (QStringView m : markers)
        if (word.compare(m, Qt::CaseInsensitive) == 0)
            return {i, digits, end};
    return {};
}

} // namespace

// The result indexes arrays of kFields without another check, so the workbook's column list must
// not grow longer than that.
int TMapping::FieldIndex(const QString& name)
{
    const QList<XlsImport::TBookColumn>& columns = XlsImport::BookColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (name.compare(QLatin1String(columns[i].Field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Empty text gives the Auto preset with both built-in tables. "AD,tel_in=ipPhone,dept3=" chooses
// Active Directory, gives field 11 one rule and field 10 none.
TMapping TMapping::Parse(const QString& text)
{
    TMapping m;
    m.m_activeDirectory = ActiveDirectoryRules();
    m.m_inetOrgPerson = InetOrgPersonRules();
    // The optional tells a field that was not mentioned, which keeps the preset's rules, from one
    // written as "dept3=", whose empty list clears them.
    std::array<std::optional<TFieldRules>, kFields> overrides;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items[i].trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            const QString preset = item.toLower();
            if (i != 0)
                Refuse(QStringLiteral("набор «%1» может стоять только первым").arg(item));
            if (preset == QStringLiteral("auto"))
                m.m_preset = TPreset::Auto;
            else if (preset == QStringLiteral("ad") || preset == QStringLiteral("activedirectory"))
                m.m_preset = TPreset::ActiveDirectory;
            else if (preset == QStringLiteral("inetorgperson"))
                m.m_preset = TPreset::InetOrgPerson;
            else
                Refuse(QStringLiteral("неизвестный набор «%1» (auto, AD, inetOrgPerson)").arg(item));
            continue;
        }
        const QString key = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        // Looked at before the field names because it is a switch, not a column. When it is
        // repeated, the last one holds.
        if (key.compare(QStringLiteral("disabled"), Qt::CaseInsensitive) == 0) {
            if (value.compare(QStringLiteral("load"), Qt::CaseInsensitive) == 0)
                m.m_loadDisabled = true;
            else if (value.compare(QStringLiteral("skip"), Qt::CaseInsensitive) == 0)
                m.m_loadDisabled = false;
            else
                Refuse(QStringLiteral("«%1»: disabled=load или disabled=skip").arg(item));
            continue;
        }
        const int field = FieldIndex(key);
        if (field < 0)
            Refuse(QStringLiteral("неизвестное поле «%1» (title, name, dept1, address, admin, "
                                  "tel_m, email, tel_g, room, dept2, dept3, tel_in)")
                       .arg(key));
        TFieldRules rules;
        // "ipPhone/ext:telephoneNumber" becomes two rules, the second with the extension flag. An
        // empty value has no parts, so the loop does not run and the list stays empty.
        for (const QString& part : value.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            QString attribute = part.trimmed();
            bool extension = false;
            if (attribute.startsWith(QStringLiteral("ext:"), Qt::CaseInsensitive)) {
                extension = true;
                attribute = attribute.mid(4).trimmed();
            }
            if (!IsAttribute(attribute))
                Refuse(QStringLiteral("«%1» в «%2» не имя атрибута").arg(part.trimmed(), item));
            rules << TAttributeRule{attribute.toLatin1(), extension};
        }
        // A field named twice keeps the rules of its last item; they are replaced, not joined.
        overrides[field] = rules;
    }
    for (int f = 0; f < kFields; ++f)
        if (overrides[f]) {
            m.m_activeDirectory[f] = *overrides[f];
            m.m_inetOrgPerson[f] = *overrides[f];
        }
    return m;
}

// at() throws for a field outside 0..11. The reference lives only as long as the mapping.
const TFieldRules& TMapping::Rules(TKind kind, int field) const
{
    return kind == TKind::ActiveDirectory ? m_activeDirectory.at(field) : m_inetOrgPerson.at(field);
}

QList<QByteArray> TMapping::Attributes() const
{
    // Asked for whatever the rules say, because Auto tells the two kinds of entries apart by it.
    // userAccountControl is added only when Active Directory's entries may come.
    QList<QByteArray> attributes{QByteArrayLiteral("objectClass")};
    if (m_preset != TPreset::InetOrgPerson)
        attributes << QByteArrayLiteral("userAccountControl");
    auto add = [&attributes](const std::array<TFieldRules, kFields>& rules) {
        for (const TFieldRules& field : rules)
            for (const TAttributeRule& rule : field) {
                // An attribute that both tables use, such as cn, is asked for once, even when an
                // override spells it in another letter case.
                const bool known = std::any_of(attributes.cbegin(), attributes.cend(), [&](const QByteArray& a) {
                    return a.compare(rule.Attribute, Qt::CaseInsensitive) == 0;
                });
                if (!known)
                    attributes << rule.Attribute;
            }
    };
    if (m_preset != TPreset::InetOrgPerson)
        add(m_activeDirectory);
    if (m_preset != TPreset::ActiveDirectory)
        add(m_inetOrgPerson);
    return attributes;
}

QString TMapping::DefaultFilter() const
{
    // Computers are users to Active Directory; contacts are not.
    const QString user = QStringLiteral("(&(objectClass=user)(!(objectClass=computer)))");
    const QString inetOrgPerson = QStringLiteral("(objectClass=inetOrgPerson)");
    switch (m_preset) {
    case TPreset::ActiveDirectory:
        return user;
    case TPreset::InetOrgPerson:
        return inetOrgPerson;
    case TPreset::Auto:
        break;
    }
    // Auto gives (|(objectClass=inetOrgPerson)(&(objectClass=user)(!(objectClass=computer)))). It
    // is one search, so an entry that fits both halves comes once.
    return QStringLiteral("(|") + inetOrgPerson + user + QLatin1Char(')');
}

// An empty result means no marker was found, since a found extension has at least one digit.
QString Extension(const QString& number)
{
    const TExtension e = FindExtension(number);
    return e.Marker < 0 ? QString() : number.mid(e.DigitsFrom, e.DigitsTo - e.DigitsFrom);
}

QString WithoutExtension(const QString& number)
{
    // "+7 495 123-45-67, доб. 1234" gives "+7 495 123-45-67". A text without a marker comes back
    // unchanged; "вн. 12" alone gives an empty string, so the entry reader goes on to the field's
    // next rule.
    const TExtension e = FindExtension(number);
    if (e.Marker < 0)
        return number;
    QString rest = number.left(e.Marker);
    // The separators left between the number and its extension.
    while (!rest.isEmpty() && (rest.back().isSpace() || rest.back() == u',' || rest.back() == u';'))
        rest.chop(1);
    return rest;
}

} // namespace Ldap
