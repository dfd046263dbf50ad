#pragma once

#include <QByteArray>
#include <QString>

// Account passwords. New passwords are stored as argon2id strings; the old programs stored
// MySQL's ENCODE of the password's cp1251 bytes, which only the server can decode, so such
// values are checked there (see TAppData's identification).
namespace Password {
// The stored form of password: an argon2id string of its UTF-8 bytes (libsodium's
// crypto_pwhash_str, 19 MiB, 2 passes). Raises std::runtime_error when the hash cannot be
// made (out of memory).
QString Hash(const QString& password);
// True when stored is an argon2id string, false for a legacy ENCODE value (or nothing).
bool IsHash(const QString& stored);
// True when stored is an argon2id string made from password. Legacy values never match here.
bool Verify(const QString& stored, const QString& password);
// The bytes a legacy value decodes to when it was made from password.
QByteArray LegacyBytes(const QString& password);
// Empties a password that has served: its characters are overwritten where they lie when
// text holds them alone, so that the memory it gives back does not keep them.
void Wipe(QString& text);
} // namespace Password
