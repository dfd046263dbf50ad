#pragma once

#include "ExportList.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;

// What the export dialog chose: the format, the CSV's encoding and the columns.
struct TExportChoice
{
    ExportList::Format Format = ExportList::Format::Xlsx;
    ExportList::Encoding Encoding = ExportList::Encoding::Utf8Bom;
    // The list's own columns (in the grid's order) and the fields added to them; or, with
    // ForImport, the administration import's columns.
    QList<int> Extra;
    bool ForImport = false;
};

// "Экспорт": the format, the encoding of a CSV text, and the fields added to the list's
// columns, or the layout the administration import reads back.
class TExportDialog : public QDialog
{
    Q_OBJECT
public:
    // shown: the fields the list's columns show already; people: how many go out.
    TExportDialog(const QList<int>& shown, int people, QWidget* parent = nullptr);

    TExportChoice Choice() const;
    void SetChoice(const TExportChoice& choice);

    QComboBox* FormatBox() const { return m_format; }
    QComboBox* EncodingBox() const { return m_encoding; }
    QListWidget* FieldList() const { return m_fields; }
    QRadioButton* ImportLayout() const { return m_forImport; }

private:
    void UpdateState();

    QComboBox* m_format = nullptr;
    QComboBox* m_encoding = nullptr;
    QRadioButton* m_listLayout = nullptr;
    QRadioButton* m_forImport = nullptr;
    QListWidget* m_fields = nullptr;
    QLabel* m_count = nullptr;
};
