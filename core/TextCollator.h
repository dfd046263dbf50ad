#pragma once

#include <QByteArray>
#include <QCollator>
#include <QString>
#include <QStringView>

// The order texts are sorted and compared in: as a Russian reader orders them, by the
// alphabet (Ё with Е, not after Я), ignoring letter case, digits one by one as characters,
// blanks and punctuation counted where they stand.
//
// On Linux this is Qt's collator (ICU). On Windows the system's own calls are made instead:
// Qt's collator there cannot ask for string sort, so Windows' word sort would set hyphens and
// apostrophes aside ("Иванов-Петров" among the "Иванова"), and the sort keys of the Qt it is
// built with are compared as pairs of bytes in the wrong order.
class TTextSortKey
{
public:
    int compare(const TTextSortKey& other) const;

private:
    friend class TTextCollator;
#ifdef Q_OS_WIN
    explicit TTextSortKey(QByteArray key) : m_key(std::move(key)) {}
    QByteArray m_key; // compared byte by byte, as Windows defines its sort keys
#else
    explicit TTextSortKey(QCollatorSortKey key) : m_key(std::move(key)) {}
    QCollatorSortKey m_key;
#endif
};

class TTextCollator
{
public:
    TTextCollator();
    // Negative, 0 or positive.
    int compare(QStringView a, QStringView b) const;
    int compare(const QString& a, const QString& b) const { return compare(QStringView(a), QStringView(b)); }
    TTextSortKey sortKey(const QString& text) const;

private:
#ifndef Q_OS_WIN
    QCollator m_collator;
#endif
};
