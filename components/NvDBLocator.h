#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

#include "MemData.h"

// A one-line edit bound to a field of a dataset: every change of its text moves the dataset
// to the first record whose value begins with the text, ignoring case. Change() follows each
// attempted search (it is the edit's change event; textChanged fires for every change).
class TNvDBLocator : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNvDBLocator(QWidget* parent = nullptr);

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    const QString& DataField() const { return m_dataField; }
    void SetDataField(const QString& field) { m_dataField = field; }
    // Not owned; forgotten when the dataset is destroyed.
    TMemData* DataSource() const { return m_dataSource; }
    void SetDataSource(TMemData* data) { m_dataSource = data; }

    // Reads text as a complete date in the order of the short date format: by the format's
    // positions, or as numbers between the format's separators. A missing year is this year;
    // a two-digit year falls into the 100 years around today. Invalid when it is no date.
    static QDate ReadDate(const QString& text, const QString& format, const QDate& today);

signals:
    void Change();

protected:
    // The search of one text change; overridable so that the grid's search editor can add
    // its own steps.
    virtual void Search();

private:
    void TextChanged();
    bool LocateDate(int field, const QDate& date);
    void LocateText(int field, const QString& text);

    bool m_active = true;
    QString m_dataField;
    QPointer<TMemData> m_dataSource;
};
