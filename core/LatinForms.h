#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a person means by Latin letters typed into a search for Cyrillic names: the same keys
// with the keyboard left on the Latin layout ("bdfyjd" for "иванов"), or the name spelt in
// Latin letters ("ivanov", "shcherbakov", "yolkin"), in any of the usual spellings.
namespace LatinForms {

// Whether text holds a Latin letter: only then is anything else meant.
bool HasLatin(const QString& text);

// The text as the same keys give it on the Russian layout (ЙЦУКЕН): Latin letters and the
// keys that carry Russian letters (; ' [ ] , . `) become those letters; everything else
// (digits, blanks, other signs) stays.
QString OnRussianLayout(const QString& text);

// A word spelt in Latin letters read as Cyrillic: every spelling it may stand for, as patterns
// of character classes, one class a character: upper-case cp1251 bytes (Ё read as Е, as the
// search reads it). "ivanov" is one pattern, [ИЙЫ] В А Н О В; a word whose letters may also
// stand for a different number of letters ("ts": Ц or ТС, "ia": Я or ИЯ) gives one pattern a
// way, at most maxPatterns in all, the likelier first. Empty when the word holds anything but
// Latin letters, apostrophes and hyphens.
QList<QList<QByteArray>> Transliterations(const QString& word, int maxPatterns = 16);

} // namespace LatinForms
