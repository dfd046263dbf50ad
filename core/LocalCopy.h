#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

#include "SharingOption.h"

class QSqlDatabase;
class TMemData;

// The directory as this desk saw it last, kept in a file of the user's own so that the
// window has people to show at once after the login, and at all while the server cannot be
// reached.
//
// The file holds the whole directory: it is written with the owner's rights alone (0600),
// replaced whole through a temporary file beside it, and never named in a log. It is read as
// something anyone could have written: every count and offset is checked against the bytes
// there are before it is used, the checksum over everything after the header must match,
// and a file of another format version, of another server, or damaged in any way is
// refused as a whole (nothing of it reaches the directory).
//
// Layout, all numbers little-endian:
//   header  "VELMCOPY" | u32 version | u32 0 | u64 payload bytes | u64 checksum of payload
//   payload texts: u32 UTF-16 units, then the units (the server, the account's login name,
//                  full name and internal number, the directory's change stamp)
//           i32 the directory's largest id, i32 the account's kind and directory row,
//           i64 when the copy was taken (ms since the epoch, UTC)
//           u32 columns (13: id and the twelve texts of a directory row)
//           u32 distinct texts, each a text as above
//           u32 rows, each an i32 id and a u32 per text column: 0 empty, else 1 + the
//           number of the distinct text
// Every item's size is a multiple of two bytes, so the texts' units lie as QString keeps
// them and are copied as they are.
//
// The export and print switch known when the copy was taken is the first distinct text,
// "\x01sharing=" and its option value, which no row refers to: readers of this version that
// know nothing of it step over it like any text, so that an older program still reads the
// copy. A first text some row refers to is the row's (a copy without the switch).
namespace LocalCopy {

constexpr quint32 kFormatVersion = 1;

// Who and what the copy is of.
struct TInfo
{
    QString Server;     // the server the directory came from, as the connection names it
    QString LoginName;  // the account that logged in on this desk, and what it identified
    QString UserFullName;
    QString UserTelIn;
    int IdentKind = 1;
    int UserBookId = 0;
    QString BookChange; // the directory's change stamp (TAppData::LastBookChange)
    int BookId = 0;     // and its largest id (TAppData::LastBookId)
    QDateTime Taken;    // when the rows were read from the server (UTC)
    // Who may export and print the list, as last known when the copy was taken; unknown (a
    // copy of an older program, or the option could not be read) allows nobody.
    std::optional<SharingOption::Who> Sharing;
    bool operator==(const TInfo&) const = default;
};

enum class Status {
    Ok,
    Missing,      // no file
    Damaged,      // unreadable, cut short, a changed byte, a count past its bytes
    OtherVersion, // written by another version of the format
    OtherServer,  // of another server than the one asked for
};

// The file's place: "directory.copy" in the user's application data folder.
QString DefaultPath();
// The server a connection is made to, as a copy names it: host and port, the local server's
// name and the usual port filled in, so that one server always has one name.
QString ServerOf(const QSqlDatabase& db);
// The administrator's option that forbids keeping copies: nothing is written, and a copy
// left from before is deleted at the next start.
constexpr int kForbidOption = 7;

// The copy of rows (the directory's fields, Directory::Fields()) and info as the file holds
// it; rows' status and mark fields are not kept.
QByteArray Encode(const TMemData& rows, const TInfo& info);
// Reads data; rows, when given, receives the people (the directory's fields, empty first)
// only when the whole copy is sound. server, when not empty, must be the copy's.
Status Decode(QByteArrayView data, TInfo& info, TMemData* rows, const QString& server = {});
// Writes the checksum of data's payload into its header: for the fuzz target, which reaches
// the reader's checks behind the checksum that way. False when data has no whole header.
bool Seal(QByteArray& data);

// Replaces the file at path with the copy, atomically and readable by its owner alone; the
// folder is made when missing (readable by the owner alone). False, and error set, when it
// could not be written; the old file is then as it was.
bool Write(const QString& path, const TMemData& rows, const TInfo& info, QString* error = nullptr);
// The same for a copy encoded already (by Encode), e.g. on the thread that writes it.
bool WriteEncoded(const QString& path, const QByteArray& data, QString* error = nullptr);
// Reads the file at path as Decode does.
Status Read(const QString& path, TInfo& info, TMemData* rows, const QString& server = {});
// Deletes the file; true when none is left.
bool Remove(const QString& path);

} // namespace LocalCopy
