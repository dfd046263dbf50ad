#pragma once

#include <QList>
#include <QString>

class TAppData;
class TMemData;

// A fictional person of the organisation, as one row of VELM_BOOK.
struct DemoPerson
{
    QString title, name, dept1, dept2, dept3, address, email, room, tel_m, tel_g, tel_in, admin;
};

namespace DemoDirectory {
// count people with Russian names, positions, a three-level department tree and numbers;
// the same seed gives the same directory. Internal numbers are unique up to 90 000 people
// (1000, 1001, ... for directories of up to 9 000).
QList<DemoPerson> Generate(int count, quint32 seed = 1);
// Appends the people to a dataset with the client's directory fields (Directory::Fields()).
void Fill(TMemData& directory, const QList<DemoPerson>& people);
// Inserts the people into VELM_BOOK in 100-row statements inside one transaction, stamping
// DATEOP and OWNER on the server. Raises DbError.
void Store(TAppData& data, const QList<DemoPerson>& people);
} // namespace DemoDirectory
