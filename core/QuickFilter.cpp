#include "QuickFilter.h"

#include "Directory.h"
#include "MemData.h"

#include "Cp1251.h"
#include "LatinForms.h"

#include <QHash>

#include <algorithm>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <system_error>
#include <thread>

namespace {
// The fields searched, in the order their texts are joined.
constexpr int kSearched[] = {Directory::Title, Directory::Name,  Directory::Email,
                             Directory::TelG,  Directory::TelM,  Directory::TelIn,
                             Directory::Dept1, Directory::Dept2, Directory::Dept3};

// People type Е for Ё: both sides of a match read Ё as Е. Folded in the table below, it costs
// nothing per keystroke or per row.
char16_t FoldUpper(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    return u == u'Ё' ? u'Е' : u;
}

// A text upper-cased as the table does it, for the texts confirmed outside the table.
QString FoldedUpper(const QString& text)
{
    QString upper = text.toUpper();
    upper.replace(u'Ё', u'Е');
    return upper;
}

// Every UTF-16 code unit upper-cased (Ё as Е) and in cp1251; kForeign for the ones cp1251
// lacks.
constexpr unsigned char kForeign = 0x98; // unassigned in cp1251
const std::array<unsigned char, 65536>& UpperCp1251()
{
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> t{};
        for (int u = 0; u < 65536; ++u) {
            const int b = Cp1251::EncodeChar(FoldUpper(QChar(char16_t(u))));
            t[u] = b < 0 ? kForeign : uchar(b);
        }
        return t;
    }();
    return table;
}

void AppendUpper(std::string& out, QStringView text)
{
    const auto& table = UpperCp1251();
    const size_t at = out.size();
    out.resize(at + size_t(text.size()));
    char* p = out.data() + at;
    for (QChar c : text)
        *p++ = char(table[c.unicode()]);
}

// A stored value's text, without a copy when it is one (the searched fields hold texts).
const QString& TextOf(const QVariant& value, QString& scratch)
{
    if (value.metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(value.constData());
    scratch = value.toString();
    return scratch;
}

// From this many rows on, the rows' texts are scanned by two threads.
constexpr int kTwoThreadRows = 200000;

bool IsSeparator(QChar c)
{
    return c == u',' || c == u'/' || c == u'\\';
}

// The first occurrence of needle in [p, end), or nullptr. Sixteen candidate positions at a
// time are tested on the needle's first and last bytes; candidates are confirmed with memcmp.
// Short needles over Cyrillic text defeat memmem's skip tables; this does not depend on them.
const char* Find(const char* p, const char* end, const char* needle, size_t n)
{
    if (n == 0 || size_t(end - p) < n)
        return nullptr;
    if (n == 1)
        return static_cast<const char*>(memchr(p, needle[0], size_t(end - p)));
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    const char* stop = end - n + 1; // one past the last possible start
    for (; p + 16 <= stop; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const int i = __builtin_ctz(mask);
            if (memcmp(p + i + 1, needle + 1, n - 2) == 0)
                return p + i;
            mask &= mask - 1;
        }
    }
#endif
    // The last few starts (all of them without SSE2): memchr to the first byte, memcmp for the
    // rest. Not memmem: Windows' C library has no such function.
    for (const char* stop = end - n + 1; p < stop; ++p) {
        p = static_cast<const char*>(memchr(p, needle[0], size_t(stop - p)));
        if (!p)
            return nullptr;
        if (memcmp(p + 1, needle + 1, n - 1) == 0)
            return p;
    }
    return nullptr;
}
// Which bytes each character of a class word may be.
struct Classes
{
    std::vector<std::array<bool, 256>> may;
    explicit Classes(const QList<QByteArray>& classes) : may(size_t(classes.size()))
    {
        for (qsizetype i = 0; i < classes.size(); ++i) {
            may[size_t(i)].fill(false);
            for (char b : classes[i])
                may[size_t(i)][uchar(b)] = true;
        }
    }
    bool At(const char* p) const
    {
        for (size_t i = 0; i < may.size(); ++i)
            if (!may[i][uchar(p[i])])
                return false;
        return true;
    }
};

// The first place in [p, end) where every character is of its class, or nullptr. As Find: the
// first and last classes tested sixteen positions at a time.
const char* FindClasses(const char* p, const char* end, const QList<QByteArray>& classes,
                        const Classes& may)
{
    const size_t n = size_t(classes.size());
    if (n == 0 || size_t(end - p) < n)
        return nullptr;
    const char* stop = end - n + 1; // one past the last possible start
#ifdef __SSE2__
    auto any = [](const __m128i& a, const QByteArray& bytes) {
        __m128i hit = _mm_setzero_si128();
        for (char b : bytes)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(a, _mm_set1_epi8(b)));
        return hit;
    };
    for (; p + 16 <= stop; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(any(a, classes.front()), any(b, classes.back()))));
        while (mask) {
            const int i = __builtin_ctz(mask);
            if (may.At(p + i))
                return p + i;
            mask &= mask - 1;
        }
    }
#endif
    for (; p < stop; ++p)
        if (may.At(p))
            return p;
    return nullptr;
}

// Where the word occurs first in [p, end), or nullptr.
const char* FindWord(const char* p, const char* end, const TQuickFilter::Word& word,
                     const Classes* may)
{
    if (word.classes.isEmpty())
        return Find(p, end, word.bytes.constData(), size_t(word.bytes.size()));
    return FindClasses(p, end, word.classes, *may);
}

// The parts of a search text between its separators, empty ones left out.
QStringList Parts(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (i > start)
                parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return parts;
}
} // namespace

TQuickFilter::TQuickFilter(TMemData& directory) : m_data(directory)
{
    // flag and id_filtr show the marks, which live in the rows' tags: the ordinal, 0 for a
    // row the step search marked, -1 for none.
    m_data.SetOnCalcValue([](const TMemData& d, int row, int field) -> QVariant {
        const int tag = d.RowTag(row);
        if (field == Directory::Flag)
            return tag >= 0 ? QStringLiteral("+") : QString();
        if (field == Directory::IdFiltr)
            return std::max(tag, 0);
        return {};
    });
}

TQuickFilter::~TQuickFilter()
{
    m_data.SetOnCalcValue({});
}

QList<TQuickFilter::Word> TQuickFilter::Words(const QString& text)
{
    QList<Word> words;
    for (const QString& part : Parts(text)) {
        Word w;
        std::string bytes;
        AppendUpper(bytes, part);
        w.bytes = QByteArray::fromStdString(bytes);
        if (w.bytes.contains(char(kForeign)))
            w.exact = FoldedUpper(part);
        words.append(w);
    }
    return words;
}

QList<TQuickFilter::Word> TQuickFilter::Alternatives(const QString& text)
{
    if (!LatinForms::HasLatin(text))
        return {};
    const QList<Word> typed = Words(text);
    QList<Word> others;
    auto add = [&](const Word& w) {
        if (!typed.contains(w) && !others.contains(w))
            others.append(w);
    };
    for (const QString& part : Parts(text)) {
        if (!LatinForms::HasLatin(part))
            continue;
        for (const Word& w : Words(LatinForms::OnRussianLayout(part)))
            add(w);
        for (const QList<QByteArray>& classes : LatinForms::Transliterations(part)) {
            Word w;
            w.classes = classes;
            for (const QByteArray& c : classes)
                w.bytes += c.front();
            add(w);
        }
    }
    return others;
}

QString TQuickFilter::Folded(const QString& text)
{
    return FoldedUpper(text);
}

QString TQuickFilter::RowText(int row) const
{
    QString text;
    for (int f : kSearched) {
        if (f != kSearched[0])
            text += u',';
        text += m_data.StorageText(row, f);
    }
    return FoldedUpper(text);
}

bool TQuickFilter::ExactlyContains(int row, const QString& word) const
{
    return RowText(row).contains(word);
}

void TQuickFilter::Texts::Add(const QString& text)
{
    AppendUpper(bytes, text);
    bytes += '\n';
    offsets.push_back(int(bytes.size()));
}

template <typename Confirm>
void TQuickFilter::Texts::FindAll(const Word& word, Confirm confirm, std::vector<char>& found,
                                  int from, int to) const
{
    const qsizetype size = word.classes.isEmpty() ? word.bytes.size() : word.classes.size();
    const Classes may(word.classes);
    const char* base = bytes.data();
    const char* end = base + offsets[to];
    const char* p = base + offsets[from];
    int i = from; // the text holding p; positions only grow, so it only moves forward
    while (p < end) {
        const char* at = FindWord(p, end, word, &may);
        if (!at)
            break;
        const int pos = int(at - base);
        while (offsets[i + 1] <= pos)
            ++i;
        if (pos + size < offsets[i + 1]) { // inside the text, not across its end
            if (word.exact.isEmpty() || confirm(i))
                found[i] = 1;
            p = base + offsets[i + 1];
        } else {
            p = at + 1;
        }
    }
}

bool TQuickFilter::Texts::Holds(int i, const Word& word) const
{
    const char* begin = bytes.data() + offsets[i];
    const char* end = bytes.data() + offsets[i + 1] - 1;
    if (word.classes.isEmpty())
        return Find(begin, end, word.bytes.constData(), size_t(word.bytes.size())) != nullptr;
    const Classes may(word.classes);
    return FindClasses(begin, end, word.classes, may) != nullptr;
}

namespace {
// A field is shared while its rows hold few distinct texts: at most one for every eight rows
// (or 32 in all). A field of names or numbers shows it is not within its first few hundred rows.
template <typename SharedField>
bool ShareField(const TMemData& data, int field, SharedField& shared)
{
    const int rows = data.StorageCount();
    QHash<QString, int> numbers;
    shared = SharedField{};
    shared.ids.reserve(size_t(rows));
    QString scratch;
    for (int r = 0; r < rows; ++r) {
        const QString& text = TextOf(data.StoredValue(r, field), scratch);
        auto it = numbers.constFind(text);
        if (it == numbers.constEnd()) {
            if (numbers.size() >= std::max(r / 8, 32))
                return false;
            it = numbers.insert(text, int(numbers.size()));
            shared.texts.Add(text);
            shared.originals.append(text);
        }
        shared.ids.push_back(*it);
    }
    return true;
}
} // namespace

std::shared_ptr<TQuickFilter::Index> TQuickFilter::BuildIndex(const TMemData& data)
{
    auto index = std::make_shared<Index>();
    const int rows = data.StorageCount();
    index->m_count = rows;
    std::vector<int> own; // the fields each row keeps its own text of
    for (int f : kSearched) {
        SharedField shared;
        if (ShareField(data, f, shared))
            index->m_shared.push_back(std::move(shared));
        else
            own.push_back(f);
    }
    Texts& texts = index->m_rows;
    texts.offsets.reserve(size_t(rows) + 1);
    texts.bytes.reserve(size_t(rows) * (16 * own.size() + 1));
    QString scratch;
    for (int r = 0; r < rows; ++r) {
        for (int f : own) {
            if (f != own.front())
                texts.bytes += ',';
            AppendUpper(texts.bytes, TextOf(data.StoredValue(r, f), scratch));
        }
        texts.bytes += '\n';
        texts.offsets.push_back(int(texts.bytes.size()));
    }
    return index;
}

void TQuickFilter::Refresh()
{
    if (m_version != m_data.Version())
        Install(BuildIndex(m_data));
}

void TQuickFilter::Adopt(std::shared_ptr<Index> index)
{
    if (index && index->m_count == m_data.StorageCount())
        Install(std::move(index));
}

void TQuickFilter::Install(std::shared_ptr<Index> index)
{
    m_index = std::move(index);
    m_version = m_data.Version();
    // Marks travel with their rows (a reload brings unmarked rows).
    m_marked.clear();
    for (int r = 0; r < m_data.StorageCount(); ++r)
        if (m_data.RowTag(r) >= 0)
            m_marked.push_back(r);
    m_lastText.clear();
    m_lastHits.clear();
}

bool TQuickFilter::RowContains(int row, const Word& word) const
{
    if (m_index->m_rows.Holds(row, word) &&
        (word.exact.isEmpty() || ExactlyContains(row, word.exact)))
        return true;
    const auto& shared = m_index->m_shared;
    return std::any_of(shared.begin(), shared.end(), [&](const SharedField& s) {
        const int i = s.ids[row];
        return s.texts.Holds(i, word) &&
               (word.exact.isEmpty() || FoldedUpper(s.originals[i]).contains(word.exact));
    });
}

void TQuickFilter::Mark(int row, int ordinal)
{
    if (m_data.RowTag(row) < 0)
        m_marked.push_back(row);
    m_data.SetRowTag(row, ordinal);
}

bool TQuickFilter::InTel(int row, const QList<Word>& words, int ordinal)
{
    Refresh();
    const bool match = std::any_of(words.begin(), words.end(),
                                   [&](const Word& w) { return RowContains(row, w); });
    if (match && (m_data.RowTag(row) < 0 || ordinal > 0))
        Mark(row, ordinal);
    return match;
}

// A large directory's rows are scanned in two halves at once: the scan reads more memory than
// the processor's caches hold, and one core waits on it.
void TQuickFilter::FindInRows(const Word& word, std::vector<char>& hit) const
{
    const Texts& rows = m_index->m_rows;
    auto confirm = [&](int r) { return ExactlyContains(r, word.exact); };
    const int count = rows.Count();
    int half = count >= kTwoThreadRows ? count / 2 : count;
    std::thread second;
    if (half < count) {
        try {
            second = std::thread([&, half] { rows.FindAll(word, confirm, hit, half, count); });
        } catch (const std::system_error&) {
            half = count; // no thread to be had: this one scans them all
        }
    }
    rows.FindAll(word, confirm, hit, 0, half);
    if (second.joinable())
        second.join();
}

// Each distinct text once, then the rows holding a matching one.
void TQuickFilter::FindInSharedFields(const Word& word, std::vector<char>& hit) const
{
    for (const SharedField& s : m_index->m_shared) {
        std::vector<char> found(s.originals.size(), 0);
        s.texts.FindAll(word, [&](int i) { return FoldedUpper(s.originals[i]).contains(word.exact); },
                        found, 0, s.texts.Count());
        if (std::find(found.begin(), found.end(), 1) == found.end())
            continue;
        for (size_t r = 0; r < s.ids.size(); ++r)
            hit[r] |= found[s.ids[r]];
    }
}

int TQuickFilter::MarkAll(const QString& text)
{
    Refresh();
    const QList<Word> words = Words(text);
    const QList<Word> others = Alternatives(text);
    const int rows = m_data.StorageCount();
    std::vector<int> hits;

    // A text that only grew inside its last word matches a subset of what it matched before;
    // checking those rows one by one pays while they are few. Not so for what Latin letters
    // may mean: "s" is С, "sh" is Ш.
    const bool grew = others.isEmpty() && !m_lastText.isEmpty() &&
                      m_lastHits.size() * 16 < size_t(rows) &&
                      text.size() > m_lastText.size() &&
                      text.startsWith(m_lastText) && !IsSeparator(m_lastText.back()) &&
                      std::none_of(text.begin() + m_lastText.size(), text.end(), IsSeparator);
    if (grew) {
        for (int r : m_lastHits)
            if (std::any_of(words.begin(), words.end(),
                            [&](const Word& w) { return RowContains(r, w); }))
                hits.push_back(r);
    } else {
        std::vector<char> hit(rows, 0);
        for (const Word& w : words) {
            FindInRows(w, hit);
            FindInSharedFields(w, hit);
        }
        for (int r = 0; r < rows; ++r)
            if (hit[r])
                hits.push_back(r);
        // What else the text may mean comes after what it says.
        if (!others.isEmpty()) {
            std::vector<char> more(rows, 0);
            for (const Word& w : others) {
                FindInRows(w, more);
                FindInSharedFields(w, more);
            }
            for (int r = 0; r < rows; ++r)
                if (more[r] && !hit[r])
                    hits.push_back(r);
        }
    }

    int ordinal = 0;
    for (int r : hits)
        Mark(r, ++ordinal);
    m_lastText = text;
    m_lastHits = std::move(hits);
    return ordinal;
}

std::vector<int> TQuickFilter::MarkedRows() const
{
    std::vector<int> rows = m_marked;
    // Out of row order only after a step search, or when what Latin letters may mean found more.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    return rows;
}

void TQuickFilter::ClearMarks()
{
    Refresh();
    for (int r : m_marked)
        m_data.SetRowTag(r, -1);
    m_marked.clear();
}
