// The directory workbook's import into the buffers: which rows become directory and account
// records and with what texts, in both programs' variants and in every workbook format; rows
// counted from 1 when the used range starts lower; repeated imports; files that are missing or
// cannot be read; the progress reports.
//
// Books are written at run time by tests/support/make_workbook.py with Debian's python3
// (xlwt for .xls, openpyxl for .xlsx); CSV tables are written here.

#include "Directory.h"
#include "LoadReport.h"
#include "MemData.h"
#include "Workbook.h"
#include "XlsImport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Variant = XlsImport::Variant;
// One workbook row a list of cells, column 1 first: a QString is a text cell (an empty one is
// no cell at all), a qlonglong a number cell. Rows not in the map are empty.
using Book = QMap<int, QVariantList>;
// Directory records as id and the twelve fields in workbook column order; account records as
// name, tel_in, user_name, user_psw.
using Records = QList<QStringList>;
using Calls = QList<QPair<int, int>>;

Q_DECLARE_METATYPE(XlsImport::Variant)

namespace {

const char* const kColumnFields[12] = {"title", "name",  "dept1", "address", "admin", "tel_m",
                                       "email", "tel_g", "room",  "dept2",   "dept3", "tel_in"};

// A position longer than the client's old field (100) and within the table's column (500); a
// name longer than its column (100).
const QString kLongTitle = QString(60, u'А') + QString(60, u'Б');
const QString kLongName = QString(60, u'В') + QString(60, u'Г');

QVariant Number(qlonglong value)
{
    return value;
}

// A directory as the administrator keeps it, with the rows each rule is about.
// clang-format off
Book People()
{
    Book book;
    book[1] = {"Должность", "Фамилия Имя Отчество", "Отдел", "Адрес", "Админ", "Мобильный",
               "E-mail", "Городской", "Комната", "Отдел 2", "Отдел 3", "АТС", "",
               "Учетная запись", "Пароль"};
    // Column 13 is not read: its caption does not make this row a header.
    book[2] = {"Инженер", "Иванов Иван Иванович", "ИТ", "ул. Ленина, 1", "a",
               Number(89001112233), "ivanov@example.org", "(495) 123-45-67", Number(101),
               "Сеть", "Связь", Number(1234), "Фамилия", "ivanov", "Секрет1"};
    // Data, but no one: neither a name nor an internal number.
    book[3] = {"Инженер", "", "ИТ"};
    // Row 4 holds blanks only.
    book[4] = {"   ", " ", "", "", "", "", "", "", "", "", "", "\t", "", "  ", ""};
    // "Пароль" alone is the password column's caption: no account.
    book[5] = {"\t  Бухгалтер \r\n", "  Петрова Анна Сергеевна ", "   ", "", "", "", "", "", "",
               "", "", " 1235 ", "", "", "Пароль"};
    // An account without a person is nobody's: refused.
    book[6] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "sidorov", "qwerty"};
    // A caption row in both programs, whatever the letter case; its account has no person.
    book[7] = {"", "имя ОТЧЕСТВО", "", "", "", "", "", "", "", "", "", "", "", "petrov", "pw7"};
    // Texts that merely hold a caption's letters are data.
    book[8] = {"Стажёр", "фамилия не указана", "", "", "", "", "", "", "", "", "", Number(1240)};
    book[9] = {"Кассир", "Смирнова Ольга", "", "", "", "", "", "", "", "", "", Number(1236), "",
               "Счетовод", "Пароль123"};
    book[10] = {"Охранник", "Волков Олег", "", "", "", "", "", "", "", "", "", Number(1237), "",
                "volkov", "мойпароль"};
    // Longer than the columns: name and number cut, the login refused.
    book[11] = {kLongTitle, kLongName, "", "", "", "", "", "", "1234567890A", "", "",
                Number(123456789012), "", "a_very_long_login_name_x", "p11"};
    book[12] = {"Директор", "Орлов Игорь Петрович", "Дирекция", "", "", "", "", "", "", "", "",
                Number(1000), "", "orlov", "x1"};
    return book;
}
// clang-format on

QStringList Record(int id, const QStringList& fields)
{
    QStringList record{QString::number(id)};
    record << fields;
    while (record.size() < 13)
        record << QString();
    return record;
}

// Both programs read the same people.
Records PeopleRecords(Variant)
{
    Records records;
    records << Record(2,
                      {"Инженер", "Иванов Иван Иванович", "ИТ", "ул. Ленина, 1", "a", "89001112233",
                       "ivanov@example.org", "(495) 123-45-67", "101", "Сеть", "Связь", "1234"});
    records << Record(
        5, {"Бухгалтер", "Петрова Анна Сергеевна", "", "", "", "", "", "", "", "", "", "1235"});
    records << Record(
        8, {"Стажёр", "фамилия не указана", "", "", "", "", "", "", "", "", "", "1240"});
    records << Record(9, {"Кассир", "Смирнова Ольга", "", "", "", "", "", "", "", "", "", "1236"});
    records << Record(10, {"Охранник", "Волков Олег", "", "", "", "", "", "", "", "", "", "1237"});
    records << Record(11, {kLongTitle, kLongName.left(100), "", "", "", "", "", "", "1234567890A",
                           "", "", "1234567890"});
    records << Record(12, {"Директор", "Орлов Игорь Петрович", "Дирекция", "", "", "", "", "", "",
                           "", "", "1000"});
    return records;
}

Records PeopleAccounts(Variant variant)
{
    if (variant == Variant::Client)
        return {};
    return {{"Иванов Иван Иванович", "1234", "ivanov", "Секрет1"},
            {"Смирнова Ольга", "1236", "Счетовод", "Пароль123"},
            {"Волков Олег", "1237", "volkov", "мойпароль"},
            {"Орлов Игорь Петрович", "1000", "orlov", "x1"}};
}

// The used range starts at B4: nothing in rows 1 to 3 nor in column 1.
// clang-format off
Book Lower()
{
    Book book;
    book[4] = {"", "Иванов Иван", "ИТ", "", "", "", "", "", "", "", "", Number(1234)};
    book[5] = {"", "Петров Пётр", "", "", "", "", "", "", "", "", "", Number(1235), "",
               "petrov", "p5"};
    book[6] = {"", "", "", "", "", "", "", "", "", "", "", Number(1236), "", "sidorov", "p6"};
    return book;
}
// clang-format on

// The directory and account buffers of one program.
struct Buffers {
    explicit Buffers(Variant variant)
    {
        book.SetFields(variant == Variant::Admin ? XlsImport::AdminBookFields()
                                                 : Directory::Fields());
        accounts.SetFields(XlsImport::AccountFields());
    }

    void Import(const QString& path, Variant variant, const XlsImport::Progress& progress = {})
    {
        XlsImport::LoadFileXLS(path, variant, book, &accounts, progress, &report);
    }

    Records BookRecords() const
    {
        Records records;
        for (int row = 0; row < book.RecordCount(); ++row) {
            QStringList record{book.ValueAt(row, book.FieldByName("id")).toString()};
            for (const char* field : kColumnFields)
                record
                    << book.ValueAt(row, book.FieldByName(QString::fromLatin1(field))).toString();
            records << record;
        }
        return records;
    }

    Records AccountRecords() const
    {
        Records records;
        for (int row = 0; row < accounts.RecordCount(); ++row) {
            QStringList record;
            for (const char* field : {"name", "tel_in", "user_name", "user_psw"})
                record << accounts.ValueAt(row, accounts.FieldByName(QString::fromLatin1(field)))
                              .toString();
            records << record;
        }
        return records;
    }

    TMemData book;
    TMemData accounts;
    TLoadReport report;
};

} // namespace

class TestXlsImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void captions_data();
    void captions();
    void records_data();
    void records();
    void report();
    void usedRangeBelowFirstRow_data();
    void usedRangeBelowFirstRow();
    void missingFile_data();
    void missingFile();
    void unreadable_data();
    void unreadable();
    void progress_data();
    void progress();

private:
    QString PathOf(const QString& name) const { return m_dir.filePath(name); }
    // Writes book as name.xls, name.xlsx and name.csv.
    void MakeAll(const QString& name, const Book& book);
    bool Make(const QString& name, const QByteArray& json);
    bool Write(const QString& name, const QByteArray& bytes);
    static QByteArray BookJson(const QString& format, const Book& book);
    static QByteArray Csv(const Book& book);

    QTemporaryDir m_dir;
    QString m_generator;
    QString m_error;
};

void TestXlsImport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_generator = QStringLiteral(VELM_WORKBOOK_MAKER);
    QVERIFY2(QFile::exists(m_generator), VELM_WORKBOOK_MAKER);

    MakeAll(QStringLiteral("people"), People());
    MakeAll(QStringLiteral("lower"), Lower());
    QVERIFY2(
        Make(QStringLiteral("nocells.xlsx"), R"({"format": "xlsx", "sheets": [{"cells": []}]})"),
        qPrintable(m_error));

    // A long table: its last row must arrive like the first.
    QByteArray big = "Должность;Фамилия Имя Отчество\r\n";
    for (int i = 2; i <= 20000; ++i)
        big += "Инженер;Сотрудник " + QByteArray::number(i) + ";ИТ;;;;;;;;;" +
               QByteArray::number(1000 + i) + "\r\n";
    QVERIFY(Write(QStringLiteral("big.csv"), big));
}

QByteArray TestXlsImport::BookJson(const QString& format, const Book& book)
{
    QJsonArray cells;
    for (auto row = book.begin(); row != book.end(); ++row)
        for (int c = 0; c < row->size(); ++c) {
            const QVariant& value = row->at(c);
            if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                continue;
            cells.append(
                QJsonObject{{"r", row.key()}, {"c", c + 1}, {"v", QJsonValue::fromVariant(value)}});
        }
    const QJsonObject sheet{{"name", "Лист1"}, {"cells", cells}};
    return QJsonDocument(QJsonObject{{"format", format}, {"sheets", QJsonArray{sheet}}}).toJson();
}

QByteArray TestXlsImport::Csv(const Book& book)
{
    QByteArray csv = "\xEF\xBB\xBF";
    const int rows = book.isEmpty() ? 0 : book.lastKey();
    for (int r = 1; r <= rows; ++r) {
        QStringList fields;
        for (const QVariant& value : book.value(r)) {
            QString text = value.toString();
            if (text.contains(u';') || text.contains(u'"') || text.contains(u'\r') ||
                text.contains(u'\n'))
                text = u'"' + text.replace("\"", "\"\"") + u'"';
            fields << text;
        }
        csv += fields.join(u';').toUtf8() + "\r\n";
    }
    return csv;
}

void TestXlsImport::MakeAll(const QString& name, const Book& book)
{
    for (const char* format : {"xls", "xlsx"})
        QVERIFY2(Make(name + u'.' + QLatin1String(format), BookJson(QLatin1String(format), book)),
                 qPrintable(m_error));
    QVERIFY(Write(name + QStringLiteral(".csv"), Csv(book)));
}

bool TestXlsImport::Make(const QString& name, const QByteArray& json)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {m_generator, PathOf(name)});
    python.write(json);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        m_error = QStringLiteral("make_workbook.py failed for %1: %2")
                      .arg(name, QString::fromUtf8(python.readAllStandardError()));
        return false;
    }
    return true;
}

bool TestXlsImport::Write(const QString& name, const QByteArray& bytes)
{
    QFile file(PathOf(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TestXlsImport::captions_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("name");
    QTest::addColumn<bool>("account");
    QTest::newRow("full name caption") << "Фамилия Имя Отчество" << true << false;
    QTest::newRow("lower case") << "фамилия" << true << false;
    QTest::newRow("ФИО") << "ФИО" << true << false;
    QTest::newRow("Ф.И.О. with dots and a word") << "Ф. И. О. сотрудника" << true << false;
    QTest::newRow("a remark holding the word") << "фамилия не указана" << false << false;
    QTest::newRow("a surname holding the letters") << "Фамилиярова" << false << false;
    QTest::newRow("name alone is a login's caption") << "Имя" << false << true;
    QTest::newRow("password caption") << "Пароль:" << false << true;
    QTest::newRow("account caption with ё") << "Учётная запись" << false << true;
    QTest::newRow("login caption") << "Логин" << false << true;
    QTest::newRow("a password with caption letters") << "Пароль123" << false << false;
    QTest::newRow("a login with caption letters") << "Отчет2024" << false << false;
    QTest::newRow("a password holding the word") << "мойпароль" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

// A caption is a cell of caption words, not a cell that holds their letters.
void TestXlsImport::captions()
{
    QFETCH(QString, cell);
    QFETCH(bool, name);
    QFETCH(bool, account);
    QCOMPARE(XlsImport::IsNameCaption(cell), name);
    QCOMPARE(XlsImport::IsAccountCaption(cell), account);
}

void TestXlsImport::records_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<XlsImport::Variant>("variant");
    for (const char* format : {"xls", "xlsx", "csv"}) {
        const QString name = QStringLiteral("people.") + QLatin1String(format);
        QTest::addRow("%s, administration program", format) << name << Variant::Admin;
        QTest::addRow("%s, client", format) << name << Variant::Client;
    }
}

// Captions, empty and blank rows and rows without a person give no record; every other row
// one record with the row's number as id and each column in its field, trimmed and cut to
// its column. The administration program also takes accounts from columns 14 and 15, the
// client never.
// A second import of the same book adds the same records again.
void TestXlsImport::records()
{
    QFETCH(QString, name);
    QFETCH(XlsImport::Variant, variant);

    Buffers buffers(variant);
    const Records records = PeopleRecords(variant);
    const Records accounts = PeopleAccounts(variant);

    buffers.Import(PathOf(name), variant);
    QCOMPARE(buffers.BookRecords(), records);
    QCOMPARE(buffers.AccountRecords(), accounts);
    QCOMPARE(buffers.book.RecNo(), 0);
    // The fields the directory's state lives in are no business of the import.
    for (int row = 0; row < buffers.book.StorageCount(); ++row)
        for (const char* field : {"st", "flag", "id_filtr", "st_timer"})
            QVERIFY2(buffers.book.StorageValue(row, buffers.book.FieldByName(field)).isNull(),
                     field);

    buffers.Import(PathOf(name), variant);
    QCOMPARE(buffers.BookRecords(), records + records);
    QCOMPARE(buffers.AccountRecords(), accounts + accounts);
    QCOMPARE(buffers.book.RecNo(), 0);
}

// Every row left out and every value cut is said with its row, in every format.
void TestXlsImport::report()
{
    for (const char* format : {"xls", "xlsx", "csv"}) {
        const QString path = PathOf(QStringLiteral("people.") + QLatin1String(format));
        Buffers buffers(Variant::Admin);
        buffers.Import(path, Variant::Admin);
        const TLoadReport& r = buffers.report;
        QCOMPARE(r.File, path);
        QCOMPARE(r.People, 7);
        QCOMPARE(r.PassedOver.size(), 1);
        QCOMPARE(r.PassedOver[0].Row, 3);
        QCOMPARE(r.Cut.size(), 2);
        QCOMPARE(r.Cut[0].Row, 11);
        QVERIFY2(r.Cut[0].Text.contains("NAME: длина 120, в столбце помещается 100"),
                 qPrintable(r.Cut[0].Text));
        QVERIFY2(r.Cut[1].Text.contains("TEL_IN: длина 12, в столбце помещается 10"),
                 qPrintable(r.Cut[1].Text));
        QCOMPARE(r.AccountsRead, 7);
        QList<int> refused;
        for (const TLoadReport::Note& n : r.AccountsRefused)
            refused << n.Row;
        QCOMPARE(refused, (QList<int>{6, 7, 11}));
        QVERIFY(r.AccountsRefused[2].Text.contains("a_very_long_login_name_x"));
        // The summary names them all.
        const QString text = r.Text();
        for (const QString& line : {QStringLiteral("Прочитано сотрудников: 7"),
                                    QStringLiteral("строка 3: нет ни ФИО, ни номера АТС"),
                                    QStringLiteral("Отклонено учетных записей: 3")})
            QVERIFY2(text.contains(line), qPrintable(text));
    }

    // One login name for two people: the second row is refused, naming the first.
    QVERIFY(Write(QStringLiteral("twice.csv"),
                  "Должность;Фамилия;;;;;;;;;;АТС;;Логин;Пароль\r\n"
                  ";Иванов;;;;;;;;;;101;;ivan;a\r\n"
                  ";Иванов;;;;;;;;;;102;;IVAN;b\r\n"));
    Buffers buffers(Variant::Admin);
    buffers.Import(PathOf(QStringLiteral("twice.csv")), Variant::Admin);
    QCOMPARE(buffers.AccountRecords(), (Records{{"Иванов", "101", "ivan", "a"}}));
    QCOMPARE(buffers.report.AccountsRefused.size(), 1);
    QCOMPARE(buffers.report.AccountsRefused[0].Row, 3);
    QVERIFY(buffers.report.AccountsRefused[0].Text.contains("уже дано в строке 2"));
}

void TestXlsImport::usedRangeBelowFirstRow_data()
{
    QTest::addColumn<QString>("name");
    for (const char* format : {"xls", "xlsx", "csv"})
        QTest::newRow(format) << QStringLiteral("lower.") + QLatin1String(format);
}

// Counting the used range's rows (three) from its first row would lose every record here.
void TestXlsImport::usedRangeBelowFirstRow()
{
    QFETCH(QString, name);
    Buffers buffers(Variant::Admin);
    buffers.Import(PathOf(name), Variant::Admin);
    QCOMPARE(buffers.BookRecords(),
             (Records{Record(4, {"", "Иванов Иван", "ИТ", "", "", "", "", "", "", "", "", "1234"}),
                      Record(5, {"", "Петров Пётр", "", "", "", "", "", "", "", "", "", "1235"}),
                      Record(6, {"", "", "", "", "", "", "", "", "", "", "", "1236"})}));
    QCOMPARE(buffers.AccountRecords(),
             (Records{{"Петров Пётр", "1235", "petrov", "p5"}, {"", "1236", "sidorov", "p6"}}));
    QCOMPARE(buffers.report.People, 3);
}

void TestXlsImport::missingFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << PathOf(QStringLiteral("missing.xls"));
    QTest::newRow("in a missing folder") << PathOf(QStringLiteral("nowhere/people.xls"));
    QTest::newRow("no name") << QString();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.xls")));
    QTest::newRow("a folder") << PathOf(QStringLiteral("folder.xls"));
}

void TestXlsImport::missingFile()
{
    QFETCH(QString, path);
    for (Variant variant : {Variant::Admin, Variant::Client}) {
        Buffers buffers(variant);
        buffers.Import(PathOf(QStringLiteral("people.xlsx")), variant);
        const quint64 book = buffers.book.Version();
        const quint64 accounts = buffers.accounts.Version();

        Calls calls;
        buffers.Import(path, variant,
                       [&calls](int done, int total) { calls << qMakePair(done, total); });
        QCOMPARE(calls, Calls());
        QCOMPARE(buffers.book.Version(), book);
        QCOMPARE(buffers.accounts.Version(), accounts);
        QCOMPARE(buffers.BookRecords(), PeopleRecords(variant));
    }
}

void TestXlsImport::unreadable_data()
{
    QTest::addColumn<QString>("name");

    static const char png[] = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10";
    QVERIFY(Write(QStringLiteral("picture.xls"), QByteArray(png, sizeof png - 1)));
    QTest::newRow("not a workbook") << "picture.xls";
    QVERIFY(Write(QStringLiteral("empty.xlsx"), {}));
    QTest::newRow("empty file") << "empty.xlsx";

    for (const char* format : {"xls", "xlsx"}) {
        QFile whole(PathOf(QStringLiteral("people.") + QLatin1String(format)));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString half = QStringLiteral("half.") + QLatin1String(format);
        QVERIFY(Write(half, bytes.left(bytes.size() / 2)));
        QTest::addRow("%s cut in half", format) << half;
    }
    // Good rows first, then XML that breaks off: nothing of the book may arrive.
    const QJsonObject broken{
        {"format", "xlsx"},
        {"sheets", QJsonArray{QJsonObject{{"cells", QJsonArray()}}}},
        {"sheet_xml", "<sheetData><row r='1'><c r='B1' t='inlineStr'><is><t>Иванов</t></is></c>"
                      "<c r='N1' t='inlineStr'><is><t>ivanov</t></is></c></row>"
                      "<row r='2'><c r='B2'><v>1</v></row></sheetData>"}};
    QVERIFY2(Make(QStringLiteral("broken.xlsx"), QJsonDocument(broken).toJson()),
             qPrintable(m_error));
    QTest::newRow("xlsx sheet broken after a good row") << "broken.xlsx";
}

// Rows imported earlier stay exactly as they were, in both buffers.
void TestXlsImport::unreadable()
{
    QFETCH(QString, name);
    const QString path = PathOf(name);
    for (Variant variant : {Variant::Admin, Variant::Client}) {
        Buffers buffers(variant);
        buffers.Import(PathOf(QStringLiteral("people.xls")), variant);
        const quint64 book = buffers.book.Version();
        const quint64 accounts = buffers.accounts.Version();

        try {
            buffers.Import(path, variant);
            QFAIL("imported");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.Text().contains(QDir::toNativeSeparators(path)), qPrintable(e.Text()));
        }
        QCOMPARE(buffers.book.Version(), book);
        QCOMPARE(buffers.accounts.Version(), accounts);
        QCOMPARE(buffers.BookRecords(), PeopleRecords(variant));
        QCOMPARE(buffers.AccountRecords(), PeopleAccounts(variant));
    }
}

void TestXlsImport::progress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("records");
    QTest::newRow("people.xlsx") << "people.xlsx" << 12 << 7;
    QTest::newRow("used range from row 4") << "lower.xls" << 6 << 3;
    QTest::newRow("no cells") << "nocells.xlsx" << 0 << 0;
    QTest::newRow("20000 rows") << "big.csv" << 20000 << 19999;
}

// The bar is set up from the first report and closed with the last: the total never changes,
// rows done only grow and never pass it, and the last report has all rows done.
void TestXlsImport::progress()
{
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(int, records);

    Buffers buffers(Variant::Admin);
    Calls calls;
    buffers.Import(PathOf(name), Variant::Admin,
                   [&calls](int done, int total) { calls << qMakePair(done, total); });
    QCOMPARE(buffers.book.RecordCount(), records);
    if (records > 0) {
        buffers.book.Last();
        QCOMPARE(buffers.book.AsInteger("id"), rows);
    }
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last(), qMakePair(rows, rows));
    int before = 0;
    for (const auto& [done, total] : calls) {
        QCOMPARE(total, rows);
        QVERIFY2(done >= before && done <= total, qPrintable(QString::number(done)));
        before = done;
    }
}

QTEST_GUILESS_MAIN(TestXlsImport)
#include "TestXlsImport.moc"
