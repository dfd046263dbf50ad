#include "TextCollator.h"

#include <QLocale>

#ifdef Q_OS_WIN
#include <windows.h>

namespace {
constexpr const wchar_t* kLocale = L"ru-RU";
constexpr DWORD kFlags = NORM_IGNORECASE | SORT_STRINGSORT;
const wchar_t* Wide(QStringView text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}
} // namespace

TTextCollator::TTextCollator() = default;

int TTextCollator::compare(QStringView a, QStringView b) const
{
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    const int result = CompareStringEx(kLocale, kFlags, Wide(a), int(a.size()), Wide(b),
                                       int(b.size()), nullptr, nullptr, 0);
    // 0 is a failure (flags or locale refused): the texts' own order is better than none.
    return result ? result - CSTR_EQUAL : a.compare(b, Qt::CaseInsensitive);
}

TTextSortKey TTextCollator::sortKey(const QString& text) const
{
    if (text.isEmpty())
        return TTextSortKey(QByteArray());
    // The size is in bytes for a sort key.
    const int size = LCMapStringEx(kLocale, LCMAP_SORTKEY | kFlags, Wide(text), int(text.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
    QByteArray key(size, Qt::Uninitialized);
    const int made = size > 0 ? LCMapStringEx(kLocale, LCMAP_SORTKEY | kFlags, Wide(text),
                                              int(text.size()), reinterpret_cast<LPWSTR>(key.data()),
                                              size, nullptr, nullptr, 0)
                              : 0;
    if (made <= 0) // refused: the upper-cased text, so that the order is at least stable
        return TTextSortKey(text.toUpper().toUtf8());
    key.truncate(made);
    return TTextSortKey(std::move(key));
}

int TTextSortKey::compare(const TTextSortKey& other) const
{
    return m_key.compare(other.m_key); // bytes as unsigned, as memcmp compares them
}

#else

TTextCollator::TTextCollator() : m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(false);
    m_collator.setIgnorePunctuation(false);
}

int TTextCollator::compare(QStringView a, QStringView b) const
{
    return m_collator.compare(a, b);
}

TTextSortKey TTextCollator::sortKey(const QString& text) const
{
    return TTextSortKey(m_collator.sortKey(text));
}

int TTextSortKey::compare(const TTextSortKey& other) const
{
    return m_key.compare(other.m_key);
}

#endif
