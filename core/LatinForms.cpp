/*
 * Finds the Cyrillic text that Latin typing may stand for, in two independent ways. One maps
 * characters by their place on the keyboard, for text typed with the wrong layout on. The other
 * reads a word by sound and returns patterns, each a list with one set of upper-case cp1251 bytes
 * per Cyrillic letter. It cuts the word into spellings from a table sorted longest first and
 * combines their readings up to a given number of patterns.
 */
#include "LatinForms.h"

#include "Cp1251.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace LatinForms {

namespace {
bool IsLatin(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
} // namespace

bool HasLatin(const QString& text)
{
    return std::any_of(text.begin(), text.end(), IsLatin);
}

// Maps by key, so "ghbdtn" becomes "привет". Characters without an entry, such as digits, blanks
// and Cyrillic letters, stay as they are.
QString OnRussianLayout(const QString& text)
{
    // The keys of a PC keyboard: what each gives on the Latin layout, and on the Russian one.
    static const QString latin = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~");
    static const QString russian = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    static const QHash<QChar, QChar> keys = [] {
        QHash<QChar, QChar> map;
        // The two strings are paired by index, so they must keep the same length and key order.
        for (qsizetype i = 0; i < latin.size(); ++i)
            map.insert(latin[i], russian[i]);
        return map;
    }();
    QString out = text;
    for (QChar& c : out)
        c = keys.value(c, c);
    return out;
}

namespace {
// A Latin spelling and the Cyrillic letters it stands for, the likelier first. Spellings of
// several letters are tried before single ones ("shch" before "sh" before "s").
struct Spelling
{
    QString latin;
    QStringList cyrillic;
};

const QList<Spelling>& Spellings()
{
    static const QList<Spelling> table = [] {
        QList<Spelling> t = {
            {u"shch"_s, {u"щ"_s}},      {u"sch"_s, {u"щ"_s, u"ш"_s}},   {u"shh"_s, {u"щ"_s}},       {u"tch"_s, {u"ч"_s}},
            {u"zh"_s, {u"ж"_s}},        {u"kh"_s, {u"х"_s}},         {u"ts"_s, {u"ц"_s, u"тс"_s}},  {u"tz"_s, {u"ц"_s}},
            {u"tc"_s, {u"ц"_s}},        {u"ch"_s, {u"ч"_s}},         {u"sh"_s, {u"ш"_s}},        {u"yo"_s, {u"е"_s, u"йо"_s}},
            {u"jo"_s, {u"е"_s, u"йо"_s}},  {u"yu"_s, {u"ю"_s}},         {u"ju"_s, {u"ю"_s}},        {u"iu"_s, {u"ю"_s, u"иу"_s}},
            {u"ya"_s, {u"я"_s}},        {u"ja"_s, {u"я"_s}},         {u"ia"_s, {u"я"_s, u"ия"_s}},  {u"ye"_s, {u"е"_s, u"ье"_s}},
            {u"je"_s, {u"е"_s}},        {u"a"_s, {u"а"_s}},          {u"b"_s, {u"б"_s}},         {u"c"_s, {u"ц"_s, u"к"_s, u"с"_s}},
            {u"d"_s, {u"д"_s}},         {u"e"_s, {u"е"_s, u"э"_s}},     {u"f"_s, {u"ф"_s}},         {u"g"_s, {u"г"_s}},
            {u"h"_s, {u"х"_s}},         {u"i"_s, {u"и"_s, u"й"_s, u"ы"_s}}, {u"j"_s, {u"й"_s, u"ж"_s}},   {u"k"_s, {u"к"_s}},
            {u"l"_s, {u"л"_s}},         {u"m"_s, {u"м"_s}},          {u"n"_s, {u"н"_s}},         {u"o"_s, {u"о"_s}},
            {u"p"_s, {u"п"_s}},         {u"q"_s, {u"к"_s}},          {u"r"_s, {u"р"_s}},         {u"s"_s, {u"с"_s}},
            {u"t"_s, {u"т"_s}},         {u"u"_s, {u"у"_s}},          {u"v"_s, {u"в"_s}},         {u"w"_s, {u"в"_s}},
            {u"x"_s, {u"кс"_s, u"х"_s}},   {u"y"_s, {u"ы"_s, u"й"_s, u"и"_s, u"ь"_s}}, {u"z"_s, {u"з"_s}},  {u"'"_s, {u"ь"_s, u"ъ"_s}},
            {u"-"_s, {u"-"_s}},
        };
        // The search takes the first entry that fits, so longer spellings must come first;
        // otherwise "shch" would be read as "sh" and "ch".
        std::stable_sort(t.begin(), t.end(), [](const Spelling& a, const Spelling& b) {
            return a.latin.size() > b.latin.size();
        });
        return t;
    }();
    return table;
}

// One upper-case cp1251 byte of a Cyrillic letter, Ё read as Е.
char Upper(QChar c)
{
    QChar u = c.toUpper();
    if (u == u'Ё')
        u = u'Е';
    return char(Cp1251::EncodeChar(u.unicode()));
}
} // namespace

QList<QList<QByteArray>> Transliterations(const QString& word, int maxPatterns)
{
    const QString lower = word.toLower();
    // Other characters, or an empty word, give no patterns. The check also guarantees a match in
    // the loop below, because each character it admits has a one-character entry in the table;
    // removing such an entry would leave spelling null.
    if (lower.isEmpty() || !std::all_of(lower.begin(), lower.end(), [](QChar c) {
            return IsLatin(c) || c == u'\'' || c == u'-';
        }))
        return {};
    // One empty pattern to start from; an empty list would leave nothing to extend.
    QList<QList<QByteArray>> patterns{{}};
    for (qsizetype at = 0; at < lower.size();) {
        const Spelling* spelling = nullptr;
        for (const Spelling& s : Spellings())
            if (QStringView(lower).mid(at).startsWith(s.latin)) {
                spelling = &s;
                break;
            }
        // The longest spelling is taken without trying other cuts: "sch" gives the set Щ, Ш and is
        // not also read as "s" and "ch".
        at += spelling->latin.size();
        // Letters of one length make classes of one pattern ("i": [ИЙЫ]); another length is
        // another pattern ("ts": Ц, or Т С).
        QList<QList<QByteArray>> byLength;
        for (const QString& cyrillic : spelling->cyrillic) {
            auto same = std::find_if(byLength.begin(), byLength.end(), [&](const QList<QByteArray>& g) {
                return g.size() == cyrillic.size();
            });
            if (same == byLength.end()) {
                byLength.append(QList<QByteArray>(cyrillic.size()));
                // Taken anew because append may move the list's elements.
                same = byLength.end() - 1;
            }
            for (qsizetype i = 0; i < cyrillic.size(); ++i) {
                const char b = Upper(cyrillic[i]);
                if (!(*same)[i].contains(b))
                    (*same)[i] += b;
            }
        }
        QList<QList<QByteArray>> longer;
        for (const QList<QByteArray>& group : byLength)
            for (const QList<QByteArray>& p : patterns) {
                // Groups follow the table's order, so the likelier readings survive the limit.
                // "tsia" gives ЦЯ, ТСЯ, ЦИЯ and ТСИЯ; with a limit of 3 the last is dropped.
                // Patterns that are kept still cover the whole word.
                if (longer.size() >= maxPatterns)
                    break;
                longer.append(p + group);
            }
        patterns = longer;
    }
    return patterns;
}

} // namespace LatinForms
