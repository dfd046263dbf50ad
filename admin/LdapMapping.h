#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace Ldap {

// Where one field's value comes from: the first value of an attribute, or the extension of
// the telephone number an attribute holds ("+7 495 123-45-67 доб. 1234" gives "1234").
struct TAttributeRule
{
    QByteArray Attribute; // as the server names it, compared without regard to letter case
    bool Extension = false;
    bool operator==(const TAttributeRule&) const = default;
};
// A field's rules in turn: the first one that gives a value wins.
using TFieldRules = QList<TAttributeRule>;

// The directory's twelve fields, in the workbook's order (XlsImport::BookColumns()).
constexpr int kFields = 12;

// The two kinds of entries the built-in presets read.
enum class TKind { ActiveDirectory, InetOrgPerson };

// How entry attributes become the directory's fields: LDAPMAP=, a preset and per-field
// overrides, items separated by commas:
//   auto            (default) Active Directory's rules for entries of the class "user",
//                   inetOrgPerson's for the others
//   AD              Active Directory's rules for every entry
//   inetOrgPerson   inetOrgPerson's rules for every entry
//   FIELD=RULE/...  the field's rules instead of the preset's, in turn; RULE is an attribute
//                   or ext:ATTRIBUTE, the extension of the telephone number it holds; nothing
//                   after "=" leaves the field empty. FIELD is a column of the directory:
//                   title, name, dept1, address, admin, tel_m, email, tel_g, room, dept2,
//                   dept3, tel_in.
//   disabled=load   also the accounts Active Directory marks disabled (userAccountControl
//                   bit 2), which are left out by default; disabled=skip is the default
// e.g. "AD,tel_in=extensionAttribute1/ipPhone,dept3=".
class TMapping
{
public:
    enum class TPreset { Auto, ActiveDirectory, InetOrgPerson };

    TMapping() = default;
    // Raises TLdapError (Settings) naming the item it cannot read.
    static TMapping Parse(const QString& text);

    TPreset Preset() const { return m_preset; }
    bool LoadDisabled() const { return m_loadDisabled; }
    // The rules of field (0..11) for an entry of kind.
    const TFieldRules& Rules(TKind kind, int field) const;
    // Every attribute the rules read, with those that tell an entry's kind and state.
    QList<QByteArray> Attributes() const;
    // The search filter when the URL gives none: the people of the preset.
    QString DefaultFilter() const;

    // A field's index by its name (title ... tel_in), -1 for none.
    static int FieldIndex(const QString& name);

private:
    TPreset m_preset = TPreset::Auto;
    bool m_loadDisabled = false;
    std::array<TFieldRules, kFields> m_activeDirectory, m_inetOrgPerson;
};

// The extension at the end of a telephone number ("доб. 1234", "вн. 12", "ext. 55", "x123";
// empty when it has none), and the number without it.
QString Extension(const QString& number);
QString WithoutExtension(const QString& number);

} // namespace Ldap
