#pragma once

#include <QList>
#include <QString>

class TMemData;
struct TField;

// The client's in-memory directory: its fields and the texts shown for a row.
namespace Directory {

// Field order of the directory dataset; the first thirteen come from VELM_BOOK.
enum Field {
    Id, Title, Name, Dept1, Dept2, Dept3, Address, Email, Room, TelM, TelG, TelIn, Admin,
    St, Flag, IdFiltr, StTimer,
    FieldCount
};

QList<TField> Fields();

// The detail memo for the current record of directory: position and name, numbers,
// departments, address and room; withPrivate adds the mobile number and e-mail.
QString DetailText(const TMemData& directory, bool withPrivate);

} // namespace Directory
