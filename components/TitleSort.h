#pragma once

#include <QString>

class TNvDBGrid;
struct TField;

// Title-button sorting of a TNvDBGrid with TitleBtnStyle tbFix. The sort order lives in the
// dataset, as its index field names ("NAME;TITLE"): a click on a title adds the column's
// field to the end of that list, a second click takes it out again, and the dataset keeps its
// rows ordered by the fields of the list in turn (numbers and dates by value, texts in
// Russian alphabetical order ignoring case, see TMemData::SetIndexFieldNames). Pressed titles
// show the fields of the list; the footer FooterOrderNum, when set, names them.
namespace TitleSort {

// The key a field sorts under: its name, upper-cased.
QString SortKey(const TField& field);
// The list with key taken out when it is an item of it, else appended (after ";" when the list
// is not empty). Items compare whole and ignoring case.
QString ToggleIndexField(const QString& list, const QString& key);
// Whether key is an item of the list.
bool HasIndexField(const QString& list, const QString& key);

// The sort of a title click on column col: only with tbFix, a dataset with fields and a column
// whose field is not calculated. The dataset's current record stays current. Afterwards the
// pressed titles and the order footer follow the new order.
void Sort(TNvDBGrid& grid, int col);

// Sets every column's pressed flag from the dataset's order (a column without a field is not
// pressed) and the order footer's caption; flags change only where they differ.
void UpdatePressed(TNvDBGrid& grid);
// " Упорядочено по: " and the captions of the columns of the order's fields, joined by ", ";
// empty when no item of the order has a column.
QString OrderCaption(const TNvDBGrid& grid);

} // namespace TitleSort
