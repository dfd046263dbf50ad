// The filter expression: compiled from the fuzzer's text (UTF-8) against a small dataset of
// every field type, then run over its rows, directly and as the dataset's filter.

#include "FilterExpression.h"
#include "FuzzSupport.h"
#include "MemData.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

namespace {

TMemData& Data()
{
    static TMemData* data = [] {
        auto* m = new TMemData;
        TField mark{QStringLiteral("mark"), FieldType::String, 1};
        mark.Kind = FieldKind::Calculated;
        m->SetFields({{QStringLiteral("id"), FieldType::Integer},
                      {QStringLiteral("name"), FieldType::String, 100, QStringLiteral("ФИО")},
                      {QStringLiteral("salary"), FieldType::Float},
                      {QStringLiteral("born"), FieldType::Date},
                      {QStringLiteral("stamp"), FieldType::DateTime},
                      {QStringLiteral("ok"), FieldType::Boolean},
                      mark});
        m->SetOnCalcValue([](const TMemData& d, int row, int) -> QVariant {
            return d.StorageValue(row, 0).toInt() % 2 == 0 ? QStringLiteral("+") : QString();
        });
        const QVariantList rows[] = {
            {1, QStringLiteral("Иванов Иван"), 1500.5, QDate(1980, 5, 1),
             QDateTime(QDate(2024, 3, 1), QTime(10, 0)), true},
            {2, QStringLiteral("O'Brien"), -0.25, QDate(2000, 2, 29),
             QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), false},
            {3, QString(), QVariant(), QVariant(), QVariant(), QVariant()},
            {4, QStringLiteral("ёж"), 1e300, QDate(1, 1, 1),
             QDateTime(QDate(9999, 12, 31), QTime(0, 0)), true},
        };
        for (const QVariantList& values : rows) {
            m->Append();
            for (int f = 0; f < values.size(); ++f)
                m->SetValue(f, values[f]);
            m->Post();
        }
        return m;
    }();
    return *data;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    Data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    TMemData& data = Data();
    const QString text = QString::fromUtf8(Fuzz::Bytes(bytes, size));

    try {
        const TFilterExpression expression = TFilterExpression::Compile(text, data);
        for (int row = 0; row < data.StorageCount(); ++row)
            expression.Accepts(data, row);
    } catch (const FilterError& e) {
        // The position lies inside the text, or one past its end for a missing piece.
        FUZZ_CHECK(e.Position >= 1 && e.Position <= text.size() + 1);
        FUZZ_CHECK(!e.Reason.isEmpty());
    }

    // As the dataset's filter: a refused expression keeps the previous one.
    try {
        data.SetFilter(text);
    } catch (const FilterError&) {
    }
    data.SetExpressionFiltered(true);
    FUZZ_CHECK(data.RecordCount() <= data.StorageCount());
    data.SetExpressionFiltered(false);
    data.SetFilter(QString());
    FUZZ_CHECK(data.RecordCount() == data.StorageCount());

    // Any text quoted as the filter dialog quotes it is a value the parser takes back.
    const TFilterExpression quoted = TFilterExpression::Compile(
        QStringLiteral("name = ") + TFilterExpression::Quote(text) +
            QStringLiteral(" or mark <> ") + TFilterExpression::Quote(text),
        data);
    FUZZ_CHECK(!quoted.AcceptsAll());
    for (int row = 0; row < data.StorageCount(); ++row)
        quoted.Accepts(data, row);
    TFilterExpression::CompareText(text, QStringLiteral("Иванов"));
    return 0;
}
