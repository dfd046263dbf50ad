#pragma once

#include <QByteArray>
#include <QString>

// The Windows Cyrillic code page, which the directory's tables and old files use. Our own
// table, so that nothing depends on which converters the Qt build carries.
namespace Cp1251 {
QString Decode(const QByteArray& bytes);
// The byte of one character, -1 when cp1251 has none.
int EncodeChar(char16_t c);
// Characters without a cp1251 form become '?'.
QByteArray Encode(const QString& text);
// UTF-8 when the bytes are valid UTF-8, else cp1251: reads files written by either side.
QString DecodeUtf8OrCp1251(const QByteArray& bytes);
} // namespace Cp1251
