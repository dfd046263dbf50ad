#include "Directory.h"

#include "MemData.h"

namespace Directory {

QList<TField> Fields()
{
    auto text = [](const char* name, int size) {
        return TField{QString::fromLatin1(name), FieldType::String, size};
    };
    auto number = [](const char* name) {
        return TField{QString::fromLatin1(name), FieldType::Integer};
    };
    // The quick filter's marks: their values come from it (TQuickFilter).
    auto marks = [](TField f) {
        f.Kind = FieldKind::Calculated;
        return f;
    };
    return {number("id"),     text("title", 100), text("name", 100),  text("dept1", 100),
            text("dept2", 100), text("dept3", 100), text("address", 100), text("email", 50),
            text("room", 10),   text("tel_m", 20),  text("tel_g", 20),   text("tel_in", 10),
            text("admin", 10),  number("st"),       marks(text("flag", 1)),
            marks(number("id_filtr")), number("st_timer")};
}

QString DetailText(const TMemData& d, bool withPrivate)
{
    auto item = [&d](int field, const QString& prefix, const QString& suffix) {
        const QString value = d.AsString(field).trimmed();
        return value.isEmpty() ? QString() : prefix + value + suffix;
    };
    const QString nl = QStringLiteral("\n");
    QString text = item(Title, {}, QStringLiteral(": ")) + item(Name, {}, QStringLiteral(".")) +
                   nl + item(TelIn, QStringLiteral("Телефон АТС, ГТС: "), {}) +
                   item(TelG, QStringLiteral(" ,  "), {}) + nl + nl +
                   item(Dept1, {}, QStringLiteral(".")) + item(Dept2, nl, QStringLiteral(".")) +
                   item(Dept3, nl, QStringLiteral(".")) + nl + nl +
                   item(Address, {}, QStringLiteral(". ")) +
                   item(Room, QStringLiteral("Комната: "), {});

    // Trimmed of blanks and line breaks at both ends.
    auto isTrim = [](QChar c) { return c.unicode() <= u' '; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrim(text[begin]))
        ++begin;
    while (end > begin && isTrim(text[end - 1]))
        --end;
    text = text.mid(begin, end - begin);

    if (withPrivate) {
        const QString mobile = item(TelM, nl + QStringLiteral("Мобильный: "), nl);
        const QString email = item(Email, QStringLiteral("E-mail: "), {});
        // The mobile number's lines set the e-mail apart; without one the e-mail still
        // begins a line of its own instead of running on from the room or address.
        if (mobile.isEmpty() && !email.isEmpty() && !text.isEmpty())
            text += nl;
        text += mobile + email;
    }
    return text;
}

} // namespace Directory
