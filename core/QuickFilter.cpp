#include "QuickFilter.h"

#include "Directory.h"
#include "MemData.h"

#include "Cp1251.h"

#include <algorithm>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>

namespace {
// The fields searched, in the order their texts are joined.
constexpr int kSearched[] = {Directory::Title, Directory::Name,  Directory::Email,
                             Directory::TelG,  Directory::TelM,  Directory::TelIn,
                             Directory::Dept1, Directory::Dept2, Directory::Dept3};

// Every UTF-16 code unit upper-cased and in cp1251; kForeign for the ones cp1251 lacks.
constexpr unsigned char kForeign = 0x98; // unassigned in cp1251
const std::array<unsigned char, 65536>& UpperCp1251()
{
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> t{};
        for (int u = 0; u < 65536; ++u) {
            const int b = Cp1251::EncodeChar(QChar(char16_t(u)).toUpper().unicode());
            t[u] = b < 0 ? kForeign : uchar(b);
        }
        return t;
    }();
    return table;
}

void AppendUpper(std::string& out, const QString& text)
{
    const auto& table = UpperCp1251();
    for (QChar c : text)
        out += char(table[c.unicode()]);
}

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
    return static_cast<const char*>(memmem(p, size_t(end - p), needle, n));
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
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (i > start) {
                Word w;
                std::string bytes;
                const QString part = text.mid(start, i - start);
                AppendUpper(bytes, part);
                w.bytes = QByteArray::fromStdString(bytes);
                if (w.bytes.contains(char(kForeign)))
                    w.exact = part.toUpper();
                words.append(w);
            }
            start = i + 1;
        }
    }
    return words;
}

QString TQuickFilter::RowText(int row) const
{
    QString text;
    for (int f : kSearched) {
        if (f != kSearched[0])
            text += u',';
        text += m_data.StorageText(row, f);
    }
    return text.toUpper();
}

bool TQuickFilter::ExactlyContains(int row, const QString& word) const
{
    return RowText(row).contains(word);
}

void TQuickFilter::Refresh()
{
    if (m_version == m_data.Version())
        return;
    m_version = m_data.Version();
    const int rows = m_data.StorageCount();
    m_text.clear();
    m_offsets.assign(1, 0);
    m_offsets.reserve(rows + 1);
    m_text.reserve(size_t(rows) * 160);
    for (int r = 0; r < rows; ++r) {
        for (int f : kSearched) {
            if (f != kSearched[0])
                m_text += ',';
            AppendUpper(m_text, m_data.StorageValue(r, f).toString());
        }
        m_text += '\n';
        m_offsets.push_back(int(m_text.size()));
    }
    // Marks travel with their rows (a reload brings unmarked rows).
    m_marked.clear();
    for (int r = 0; r < rows; ++r)
        if (m_data.RowTag(r) >= 0)
            m_marked.push_back(r);
    m_lastText.clear();
    m_lastHits.clear();
}

bool TQuickFilter::RowContains(int row, const Word& word) const
{
    const char* begin = m_text.data() + m_offsets[row];
    const size_t length = size_t(m_offsets[row + 1] - m_offsets[row] - 1);
    if (!Find(begin, begin + length, word.bytes.constData(), size_t(word.bytes.size())))
        return false;
    return word.exact.isEmpty() || ExactlyContains(row, word.exact);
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

int TQuickFilter::MarkAll(const QString& text)
{
    Refresh();
    const QList<Word> words = Words(text);
    const int rows = m_data.StorageCount();
    std::vector<int> hits;

    // A text that only grew inside its last word matches a subset of what it matched before;
    // checking those rows one by one pays while they are few.
    const bool grew = !m_lastText.isEmpty() && m_lastHits.size() * 16 < size_t(rows) &&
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
        const char* base = m_text.data();
        const char* end = base + m_text.size();
        for (const Word& w : words) {
            const qsizetype size = w.bytes.size();
            const char* p = base;
            int r = 0; // the row holding p; positions only grow, so it only moves forward
            while (p < end) {
                const char* found = Find(p, end, w.bytes.constData(), size_t(size));
                if (!found)
                    break;
                const int pos = int(found - base);
                while (m_offsets[r + 1] <= pos)
                    ++r;
                if (pos + size < m_offsets[r + 1]) { // inside the row, not across its end
                    if (w.exact.isEmpty() || ExactlyContains(r, w.exact))
                        hit[r] = 1;
                    p = base + m_offsets[r + 1];
                } else {
                    p = found + 1;
                }
            }
        }
        for (int r = 0; r < rows; ++r)
            if (hit[r])
                hits.push_back(r);
    }

    int ordinal = 0;
    for (int r : hits)
        Mark(r, ++ordinal);
    m_lastText = text;
    m_lastHits = std::move(hits);
    return ordinal;
}

void TQuickFilter::ClearMarks()
{
    Refresh();
    for (int r : m_marked)
        m_data.SetRowTag(r, -1);
    m_marked.clear();
}
