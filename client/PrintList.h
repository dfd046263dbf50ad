#pragma once

#include <QDate>
#include <QString>
#include <vector>

class QPagedPaintDevice;
class TMemData;

// The telephone list on paper: the people given, grouped by department with the department
// as a heading, in columns name, position, internal and city number, room; each page with the
// organisation's title and the date at the top and its number at the bottom. Texts wider than
// their column wrap instead of being cut. Paints on a printer, a preview's printer or a PDF.
namespace PrintList {

struct TPage
{
    QString Title; // the organisation's title; a plain caption when empty
    QDate Date;
};

// Paints the rows (storage rows of directory, in the order shown) onto device, which is set
// to A4 portrait first; returns the number of pages.
int Paint(QPagedPaintDevice& device, const TMemData& directory, const std::vector<int>& rows,
          const TPage& page);
// The same as a PDF file; raises FileError when it cannot be written.
int SavePdf(const QString& fileName, const TMemData& directory, const std::vector<int>& rows,
            const TPage& page);

} // namespace PrintList
