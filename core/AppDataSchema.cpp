// The four tables of VELM_V2, the directory account's rights and the structure updates.

#include "DbError.h"
#include "TAppData.h"

#include <QSqlQuery>

// Closes each of the four CREATE TABLE statements. New tables therefore start in cp1251;
// ConvertToUnicode is the step that moves a table to utf8mb4.
QString TAppData::TableTail() const
{
    return QStringLiteral(" ) ENGINE=InnoDB CHARACTER SET 'CP1251' COLLATE 'CP1251_GENERAL_CI'");
}

// Runs the statements in order and stops at the first one that raises DbError, keeping its text in
// LastSchemaError. Nothing is rolled back: the server commits each CREATE or ALTER on its own, so
// earlier statements stay in effect.
bool TAppData::CreateAll(const QStringList& statements)
{
    LastSchemaError.clear();
    try {
        for (const QString& sql : statements)
            Exec(sql);
    } catch (const DbError& e) {
        LastSchemaError = e.Text();
        return false;
    }
    return true;
}

// Has no IF NOT EXISTS, so a VELM_BOOK that is already there makes the statement fail and the
// method return false with the server's text in LastSchemaError.
bool TAppData::CreateVELM_Book()
{
    // The narrower client column is brought to 500 by UpdateBookStructure.
    const QString title = IsClient() ? QStringLiteral("TITLE   VARCHAR(100) DEFAULT NULL, ")
                                     : QStringLiteral("TITLE   VARCHAR(500) DEFAULT NULL, ");
    // BK_DT1 must list the same columns as in UpdateStatusIndex. With TEL_IN missing here, the
    // next structure update would rebuild the index of a freshly made table.
    return CreateTable(QStringLiteral("VELM_BOOK"),
                       {QStringLiteral("CREATE TABLE ") + kBook + QStringLiteral(" ( ") +
                      QStringLiteral("ID      INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, ") +
                      title +
                      QStringLiteral("NAME    VARCHAR(100) DEFAULT NULL, "
                                     "DEPT1   VARCHAR(100) DEFAULT NULL, "
                                     "ADDRESS VARCHAR(100) DEFAULT NULL, "
                                     "ADMIN   VARCHAR(10)  DEFAULT NULL, "
                                     "TEL_M   VARCHAR(20)  DEFAULT NULL, "
                                     "EMAIL   VARCHAR(100) DEFAULT NULL, "
                                     "TEL_G   VARCHAR(40)  DEFAULT NULL, "
                                     "ROOM    VARCHAR(20)  DEFAULT NULL, "
                                     "DEPT2   VARCHAR(100) DEFAULT NULL, "
                                     "DEPT3   VARCHAR(100) DEFAULT NULL, "
                                     "TEL_IN  VARCHAR(10)  DEFAULT NULL, "
                                     "DATEOP  DATETIME     DEFAULT NULL, "
                                     "OWNER   VARCHAR(40)  DEFAULT NULL, "
                                     "DATEOP1 DATETIME     DEFAULT NULL, "
                                     "ST      INTEGER(1)   DEFAULT 0, "
                                     " PRIMARY KEY (id),"
                                     " INDEX   BK_NM  (NAME),"
                                     " INDEX   BK_NT  (TEL_IN),"
                                     " INDEX   BK_DT  (DATEOP),"
                                     " INDEX   BK_ST  (ST),"
                                     " INDEX   BK_DT1 (DATEOP1, ST, TEL_IN)") +
                      TableTail()});
}

bool TAppData::CreateVELM_Journal()
{
    // TEL_2 begins as VARCHAR(10) on the client only to be changed by the ALTER below; elsewhere
    // it is VARCHAR(20) from the start.
    const QString tel2 = IsClient() ? QStringLiteral("TEL_2   VARCHAR(10)  DEFAULT NULL, ")
                                    : QStringLiteral("TEL_2   VARCHAR(20)  DEFAULT NULL, ");
    QStringList statements = {
        QStringLiteral("CREATE TABLE  IF NOT EXISTS ") + kJournal + QStringLiteral(" ( ") +
        QStringLiteral("ID      INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, "
                       "TEL_1   VARCHAR(10)  DEFAULT NULL, ") +
        tel2 +
        QStringLiteral("DATEOP  DATETIME     DEFAULT NULL, "
                       "ST      INTEGER(1)   DEFAULT 0, "
                       " PRIMARY KEY (id),"
                       " INDEX   BK_NT  (TEL_1),"
                       " INDEX   BK_DT  (DATEOP),"
                       " INDEX   BK_ST  (ST)") +
        TableTail()};
    // Runs on a journal that already existed too, since IF NOT EXISTS lets the first statement
    // pass. For TEXT(20) the server picks the smallest TEXT type that holds 20 characters. No
    // index contains TEL_2; a TEXT column could join one only with a prefix length.
    if (IsClient())
        statements << QStringLiteral("ALTER TABLE ") + kJournal +
                          QStringLiteral(" MODIFY COLUMN TEL_2 TEXT(20)");
    return CreateTable(QStringLiteral("VELM_JOURNAL"), statements);
}

bool TAppData::CreateTable(const QString& table, const QStringList& statements)
{
    // The directory account gets its rights on a table made now, and only then: rights an
    // administrator narrowed on an existing table stay narrowed.
    bool existed = false;
    // Must be asked before the statements run: afterwards a table made now and one that was there
    // look the same.
    try {
        existed = TableExists(table);
    } catch (const DbError& e) {
        LastSchemaError = e.Text();
        return false;
    }
    // CreateAll has already put the reason into LastSchemaError.
    if (!CreateAll(statements))
        return false;
    if (existed)
        return true;
    try {
        EnsureDirectoryAccount({table});
    } catch (const DbError& e) {
        LastSchemaError = e.Text();
        return false;
    }
    return true;
}

// The database comes first because the tables are created inside it. A DbError from either step
// goes to the caller, and a failed first step leaves the second undone.
void TAppData::CreateVELM()
{
    CreateVELM_Database();
    CreateVELM_Tables();
}

void TAppData::CreateVELM_Database()
{
    Exec(QStringLiteral("CREATE DATABASE /*!32312 IF NOT EXISTS*/ VELM_V2 "
                        "/*!40100 DEFAULT CHARACTER SET cp1251 COLLATE CP1251_BIN */"));
    // No table is named yet; CreateTable passes each one it has newly made.
    EnsureDirectoryAccount({});
}

void TAppData::CreateVELM_Tables()
{
    // The || chain ends at the first failure, which matters for the message: the CreateAll of a
    // further table would clear LastSchemaError before the throw could use it.
    if (!CreateVELM_Options() || !CreateVELM_Users() || !CreateVELM_Book() || !CreateVELM_Journal())
        if (!LastSchemaError.isEmpty())
            throw DbError(LastSchemaError);
}

// US_UN is a plain index, not a unique one, so the table itself accepts two rows with the same
// USER_NAME. UpdateBookStructure sets the same 128 on older tables; change both together.
bool TAppData::CreateVELM_Users()
{
    // USER_PSW holds an argon2id string, hence 128 characters.
    return CreateTable(QStringLiteral("VELM_USER"),
                       {QStringLiteral("CREATE TABLE ") + kUsers + QStringLiteral(" ( ") +
                      QStringLiteral("ID        INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, "
                                     "NAME      VARCHAR(100) DEFAULT NULL, "
                                     "TEL_IN    VARCHAR(10)  DEFAULT NULL, "
                                     "USER_NAME VARCHAR(20)  DEFAULT NULL, "
                                     "USER_PSW  VARCHAR(128) DEFAULT NULL, "
                                     "DATEOP    DATETIME     DEFAULT NULL, "
                                     " PRIMARY KEY (id),"
                                     " INDEX   US_NM (NAME),"
                                     " INDEX   US_UN (USER_NAME)") +
                      TableTail()});
}

bool TAppData::CreateVELM_Options()
{
    // US_NM indexes the whole column: 500 characters are 500 bytes in cp1251 but up to 2000 in
    // utf8mb4, which counts against InnoDB's limit on key length. Neither structure update changes
    // this width.
    const QString name = IsClient() ? QStringLiteral("NAME      VARCHAR(200) DEFAULT NULL, ")
                                    : QStringLiteral("NAME      VARCHAR(500) DEFAULT NULL, ");
    return CreateTable(QStringLiteral("VELM_OPTIONS"),
                       {QStringLiteral("CREATE TABLE  IF NOT EXISTS ") + kOptions +
                      QStringLiteral(" ( ") +
                      QStringLiteral("ID        INTEGER(11)  NOT NULL AUTO_INCREMENT UNIQUE, "
                                     "NUM       INTEGER(3)   DEFAULT NULL, ") +
                      name +
                      QStringLiteral("DATEOP    DATETIME     DEFAULT NULL, "
                                     " PRIMARY KEY (id),"
                                     " INDEX   US_NM (NAME),"
                                     " INDEX   US_NUM (NUM)") +
                      TableTail()});
}

// Brings TEL_2 to VARCHAR(20) from either form CreateVELM_Journal leaves. MODIFY restates the
// whole column: with no NOT NULL it stays nullable, and with no character set it takes the table's
// default, so a table already converted to utf8mb4 does not fall back to cp1251.
void TAppData::UpdateJournalStructure()
{
    Exec(QStringLiteral("ALTER TABLE ") + kJournal +
         QStringLiteral(" MODIFY COLUMN TEL_2 VARCHAR(20)"));
}

// Can be repeated: the two MODIFY statements set the same widths again, and the last two steps
// look first whether there is work. It covers the accounts table as well as the directory. A
// DbError in one step skips those after it.
void TAppData::UpdateBookStructure()
{
    Exec(QStringLiteral("ALTER TABLE ") + kBook +
         QStringLiteral(" MODIFY COLUMN TITLE VARCHAR(500) "));
    Exec(QStringLiteral("ALTER TABLE ") + kUsers +
         QStringLiteral(" MODIFY COLUMN USER_PSW VARCHAR(128)"));
    UpdateStatusIndex();
    ConvertToUnicode();
}

// TEL_IN is the column tested because both older forms, (DATEOP1) and (DATEOP1, ST), lack it.
// Dropping and adding in one ALTER means a failure does not leave the table without the index.
void TAppData::UpdateStatusIndex()
{
    // Every client reads all fresh statuses every few seconds, with the number each belongs
    // to: with ST and TEL_IN in the DATEOP1 index that read is answered from the index alone,
    // without a visit to each row (for 2 000 fresh reports in 100 000 people a tenth of the
    // time). Older databases have BK_DT1 on DATEOP1 (and ST) only; it is rebuilt once, not at
    // every update.
    if (!BookIndexHasColumn(QStringLiteral("BK_DT1"), QStringLiteral("TEL_IN")))
        Exec(QStringLiteral("ALTER TABLE ") + kBook +
             QStringLiteral(" DROP INDEX IF EXISTS BK_DT1, ADD INDEX BK_DT1 (DATEOP1, ST, TEL_IN)"));
}

// Counts the text columns in another character set, so one column left in cp1251 is enough for
// false. Numbers and dates have a null CHARACTER_SET_NAME and are left out. A table that does not
// exist also counts 0 and gives true, so ConvertToUnicode passes over it.
bool TAppData::IsUnicode(const QString& table)
{
    QSqlQuery rows = Select(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
                                           "AND CHARACTER_SET_NAME IS NOT NULL "
                                           "AND CHARACTER_SET_NAME <> 'utf8mb4'"),
                            {kDatabase, table});
    return rows.next() && rows.value(0).toInt() == 0;
}

// Table names are joined into the statement because a placeholder cannot stand for an identifier.
void TAppData::ConvertToUnicode(const QStringList& tables)
{
    // Names and positions are written in any alphabet; cp1251 holds Cyrillic and Latin only.
    // The server converts for clients that still speak cp1251, so the old programs go on
    // reading the tables (a letter cp1251 lacks reaches them as "?").
    for (const QString& table : tables)
        if (!IsUnicode(table))
            Exec(QStringLiteral("ALTER TABLE VELM_V2.") + table +
                 QStringLiteral(" CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"));
}

// Widths are in characters, not bytes, so the conversion to utf8mb4 leaves a VARCHAR(100) at 100.
// Keys are in capitals whatever the server's spelling; look them up that way. Numeric and date
// columns are absent, and an unknown table gives an empty hash.
QHash<QString, int> TAppData::ColumnWidths(const QString& table)
{
    QSqlQuery rows = Select(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM "
                                           "information_schema.COLUMNS WHERE TABLE_SCHEMA = ? "
                                           "AND TABLE_NAME = ? AND CHARACTER_MAXIMUM_LENGTH IS NOT NULL"),
                            {kDatabase, table});
    QHash<QString, int> widths;
    while (rows.next())
        widths.insert(rows.value(0).toString().toUpper(), rows.value(1).toInt());
    return widths;
}

// STATISTICS holds one row per column of an index: BK_DT1 on (DATEOP1, ST, TEL_IN) has three, of
// which TEL_IN matches one. A missing index matches none, so UpdateStatusIndex then creates it.
// The column's position is not checked.
bool TAppData::BookIndexHasColumn(const QString& index, const QString& column)
{
    QSqlQuery rows = Select(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS "
                                           "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = 'VELM_BOOK' "
                                           "AND INDEX_NAME = ? AND COLUMN_NAME = ?"),
                            {kDatabase, index, column});
    return rows.next() && rows.value(0).toInt() > 0;
}
