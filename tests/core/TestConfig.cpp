// The configuration file: line rules, location rules, password scrambling.

#include "Cp1251.h"
#include "FileError.h"
#include "ScriptedPrompts.h"
#include "TAppData.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Variant = TAppData::Variant;
// Columns declared with addColumn<Variant> and read with QFETCH(Variant, ...) travel through Qt's
// meta-type system, which has to know the type. The macro specialises a Qt template, so it must
// stay at global scope and outside the unnamed namespace.
Q_DECLARE_METATYPE(TAppData::Variant)

namespace {
// Turns the name written in a table row into the field's current value, so that one test function
// can check text, numbers and flags alike. A name absent from the map yields an empty
// std::function, and calling that throws std::bad_function_call; a row for a new setting therefore
// needs an entry here first.
QVariant ValueOf(const TAppData& d, const QString& name)
{
    // Built once, on the first call, and shared by all later rows. The lambdas take the object as
    // a parameter and capture nothing, so keeping them static holds no reference to an object of
    // an earlier row.
    static const QMap<QString, std::function<QVariant(const TAppData&)>> values = {
        {QStringLiteral("ServerAddress"), [](auto& d) { return QVariant(d.ServerAddress); }},
        {QStringLiteral("DbUserName"), [](auto& d) { return QVariant(d.DbUserName); }},
        {QStringLiteral("DbPassword"), [](auto& d) { return QVariant(d.DbPassword); }},
        {QStringLiteral("XlsFileName"), [](auto& d) { return QVariant(d.XlsFileName); }},
        {QStringLiteral("DirectoryPeriod"), [](auto& d) { return QVariant(d.DirectoryPeriod); }},
        {QStringLiteral("StatusPeriod"), [](auto& d) { return QVariant(d.StatusPeriod); }},
        {QStringLiteral("AdminMark"), [](auto& d) { return QVariant(d.AdminMark); }},
        {QStringLiteral("AdminPlusMark"), [](auto& d) { return QVariant(d.AdminPlusMark); }},
        {QStringLiteral("LdapUrl"), [](auto& d) { return QVariant(d.LdapUrl); }},
        {QStringLiteral("LdapUser"), [](auto& d) { return QVariant(d.LdapUser); }},
        {QStringLiteral("LdapPassword"), [](auto& d) { return QVariant(d.LdapPassword); }},
        {QStringLiteral("LdapMap"), [](auto& d) { return QVariant(d.LdapMap); }},
        {QStringLiteral("LdapCaFile"), [](auto& d) { return QVariant(d.LdapCaFile); }},
        {QStringLiteral("LdapTimeout"), [](auto& d) { return QVariant(d.LdapTimeout); }},
        {QStringLiteral("SslCaFile"), [](auto& d) { return QVariant(d.SslCaFile); }},
        {QStringLiteral("SslCertFile"), [](auto& d) { return QVariant(d.SslCertFile); }},
        {QStringLiteral("SslKeyFile"), [](auto& d) { return QVariant(d.SslKeyFile); }},
        {QStringLiteral("FromLdap"),
         [](auto& d) { return QVariant(d.LoadSource == TAppData::DirectorySource::Ldap); }},
    };
    // The lookup is by exact spelling. FromLdap is the one name without a field behind it: it is
    // computed from LoadSource, so that rows can expect a plain true or false.
    return values.value(name)(d);
}

// The file is closed, and so flushed, when f leaves scope, before the caller lets the program read
// it. An existing file is truncated, which allows a test to replace a configuration by writing it
// again. QVERIFY returns only from this helper: after a failed open the test is marked as failed,
// but the caller runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // No QIODevice::Text here: the CR LF pairs, cp1251 bytes and scrambled passwords of the tests
    // must reach the disk exactly as given.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

namespace {
// One file's name: a file system that ignores letter case (Windows') answers to any spelling,
// so the spelling found there is the one the program asked for.
bool SamePath(const QString& found, const QString& expected)
{
#ifdef Q_OS_WIN
    return found.compare(expected, Qt::CaseInsensitive) == 0;
#else
    return found == expected;
#endif
}
} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. There are no member
// variables: the tests build their own TAppData and temporary folder. What they do share is the
// process environment, so a test that sets VELM_DEFAULT_DB_PASSWORD has to remove it again.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void lineRules_data();
    void lineRules();
    void guestInAdministrationVariant_data();
    void guestInAdministrationVariant();
    void location_data();
    void location();
    void enDeCrypt();
    void fileRoundTrip();
    void missingFileKeepsInitialValues();
    void programIsNeverReadAsConfiguration_data();
    void programIsNeverReadAsConfiguration();
    void unreadableFileStopsTheStart_data();
    void unreadableFileStopsTheStart();
    void defaultPasswordSetting();
    void programStartedThroughALink_data();
    void programStartedThroughALink();
    void passwordFiles_data();
    void passwordFiles();
    void passwordFileProblems_data();
    void passwordFileProblems();
    void commandLinePasswordsWarned_data();
    void commandLinePasswordsWarned();
    void unreadablePasswordFileStopsTheClientStart();
};

// A row gives the program variant, the lines in the order they are read, the name for ValueOf and
// the value expected afterwards. One row checks one field, so a line with two effects needs two
// rows.
void TestConfig::lineRules_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("expected");

    const auto C = Variant::Client;
    const auto A = Variant::Admin;
    // Three outcomes are kept apart for TIMEOUT1: a number outside the accepted range gives 0,
    // text that is no number gives 60, and a number inside the range is taken as it is.
    QTest::addRow("timeout1 30 switches reload off") << C << QByteArrayList{"TIMEOUT1=30"} << "DirectoryPeriod" << QVariant(0);
    QTest::addRow("timeout1 not a number") << C << QByteArrayList{"TIMEOUT1=abc"} << "DirectoryPeriod" << QVariant(60);
    // This row and the next pin the upper limit: 3600 is still accepted, 3601 already gives 0 and
    // is not cut down to 3600.
    QTest::addRow("timeout1 3600") << C << QByteArrayList{"TIMEOUT1=3600"} << "DirectoryPeriod" << QVariant(3600);
    QTest::addRow("timeout1 3601") << C << QByteArrayList{"TIMEOUT1=3601"} << "DirectoryPeriod" << QVariant(0);
    QTest::addRow("timeout1 lower-case key") << C << QByteArrayList{"timeout1=120"} << "DirectoryPeriod" << QVariant(120);
    // An explicit 5 gives 0, though 5 is also the value that stands when there is no TIMEOUT2 line
    // at all. The initial value thus does not pass through the range check, and unreadable text
    // gives a third value, 10.
    QTest::addRow("timeout2 5 switches refresh off") << C << QByteArrayList{"TIMEOUT2=5"} << "StatusPeriod" << QVariant(0);
    QTest::addRow("timeout2 not a number gives 10") << C << QByteArrayList{"TIMEOUT2=x"} << "StatusPeriod" << QVariant(10);
    QTest::addRow("no timeout2 keeps 5") << C << QByteArrayList{} << "StatusPeriod" << QVariant(5);
    // The equals sign is part of the key, so "USER =" matches nothing and the initial name stays.
    // Blanks before the key and around the value, as in the next row, do no harm.
    QTest::addRow("blank before equals sign") << C << QByteArrayList{"USER =bob"} << "DbUserName" << QVariant(QStringLiteral("VELM_V2"));
    QTest::addRow("leading blanks before key") << C << QByteArrayList{"   user=  bob  "} << "DbUserName" << QVariant(QStringLiteral("bob"));
    QTest::addRow("value keeps its case") << C << QByteArrayList{"Server=DbHost"} << "ServerAddress" << QVariant(QStringLiteral("DbHost"));
    QTest::addRow("server with port") << C << QByteArrayList{"SERVER=db.local:3307"} << "ServerAddress" << QVariant(QStringLiteral("db.local:3307"));
    // The same line has two meanings: the client ignores an empty user name, while the
    // administration variant takes it. A change to the handling of USER= has to keep both rows.
    QTest::addRow("empty user, client keeps default") << C << QByteArrayList{"USER="} << "DbUserName" << QVariant(QStringLiteral("VELM_V2"));
    QTest::addRow("empty user, administration empties") << A << QByteArrayList{"USER="} << "DbUserName" << QVariant(QString());
    QTest::addRow("ADMINISTRATOR sets admin mark") << C << QByteArrayList{"ADMINISTRATOR"} << "AdminMark" << QVariant(true);
    QTest::addRow("ADMIN+ sets both marks (plus)") << C << QByteArrayList{"admin+"} << "AdminPlusMark" << QVariant(true);
    QTest::addRow("ADMIN+ sets both marks (admin)") << C << QByteArrayList{"ADMIN+"} << "AdminMark" << QVariant(true);
    // The counterpart of the two rows above: the shorter word must not count as the longer one.
    QTest::addRow("ADMIN alone is not plus") << C << QByteArrayList{"ADMIN"} << "AdminPlusMark" << QVariant(false);
    QTest::addRow("semicolon comment") << C << QByteArrayList{";SERVER=x"} << "ServerAddress" << QVariant(QString());
    QTest::addRow("slash comment") << C << QByteArrayList{"/SERVER=x"} << "ServerAddress" << QVariant(QString());
    // Only a semicolon in the very first column makes a comment. Here the line is refused for
    // another reason: after the blank is skipped, ";SERVER=" is not a known key. The result is the
    // same empty address.
    QTest::addRow("blank then semicolon is no comment but no key") << C << QByteArrayList{" ;SERVER=x"} << "ServerAddress" << QVariant(QString());
    QTest::addRow("later lines override") << C << QByteArrayList{"SERVER=a", "SERVER=b"} << "ServerAddress" << QVariant(QStringLiteral("b"));
    QTest::addRow("empty password line") << C << QByteArrayList{"PASSWORD="} << "DbPassword" << QVariant(QString());
    // EnDeCrypt is its own inverse, so the row scrambles the plain text with the function that the
    // reading side uses to restore it.
    QTest::addRow("scrambled password") << C << QByteArrayList{"PASSWORD=" + TAppData::EnDeCrypt("s3cret")} << "DbPassword" << QVariant(QStringLiteral("s3cret"));
    // The encoding can be judged only after unscrambling, since the scrambled bytes are neither
    // valid text nor marked in any way. This row and the next require UTF-8 and cp1251 to be told
    // apart at that point.
    QTest::addRow("scrambled UTF-8 password") << C << QByteArrayList{"PASSWORD=" + TAppData::EnDeCrypt(QStringLiteral("пароль").toUtf8())} << "DbPassword" << QVariant(QStringLiteral("пароль"));
    QTest::addRow("scrambled cp1251 password") << C << QByteArrayList{"PASSWORD=" + TAppData::EnDeCrypt(Cp1251::Encode(QStringLiteral("ПАРОЛЬ")))} << "DbPassword" << QVariant(QStringLiteral("ПАРОЛЬ"));
    QTest::addRow("cp1251 workbook path") << C << QByteArrayList{"XLS=" + Cp1251::Encode(QStringLiteral("C:\\Справочник.xls"))} << "XlsFileName" << QVariant(QStringLiteral("C:\\Справочник.xls"));
    QTest::addRow("UTF-8 workbook path") << A << QByteArrayList{QStringLiteral("xls=/srv/Справочник.xls").toUtf8()} << "XlsFileName" << QVariant(QStringLiteral("/srv/Справочник.xls"));
    // The directory server's lines: no key is taken for another whose name it ends or begins.
    const QByteArray url = "LDAP=ldaps://dc1/ou=Staff,dc=corp,dc=example??sub?(title=*)";
    // mid(5) drops the five characters of "LDAP=". The remainder holds further equals signs,
    // commas, question marks and brackets, so the line may be split only at the first equals sign.
    QTest::addRow("LDAP= keeps the URL whole") << A << QByteArrayList{url} << "LdapUrl" << QVariant(QString::fromUtf8(url.mid(5)));
    QTest::addRow("LDAPUSER= is no USER=") << A << QByteArrayList{"ldapuser=CN=Читатель,DC=corp"} << "DbUserName" << QVariant(QStringLiteral("VELM_V2"));
    QTest::addRow("LDAPUSER=") << A << QByteArrayList{QStringLiteral("ldapuser=CN=Читатель,DC=corp").toUtf8()} << "LdapUser" << QVariant(QStringLiteral("CN=Читатель,DC=corp"));
    // "LDAPPASSWORD=" ends in "PASSWORD=", so a key looked for anywhere in the line, and not just
    // at its start, would fill the database password here.
    QTest::addRow("LDAPPASSWORD= is no PASSWORD=") << A << QByteArrayList{"LDAPPASSWORD=" + TAppData::EnDeCrypt("x")} << "DbPassword" << QVariant(QString());
    QTest::addRow("LDAPPASSWORD= scrambled") << A << QByteArrayList{"LDAPPASSWORD=" + TAppData::EnDeCrypt(QStringLiteral("Пароль, 1").toUtf8())} << "LdapPassword" << QVariant(QStringLiteral("Пароль, 1"));
    // The longer key comes first and the shorter one after it, so a mix-up would replace "reader"
    // with the URL.
    QTest::addRow("LDAP= is no LDAPUSER=") << A << QByteArrayList{"LDAPUSER=reader", "LDAP=ldap://h/"} << "LdapUser" << QVariant(QStringLiteral("reader"));
    QTest::addRow("LDAPMAP=") << A << QByteArrayList{"LDAPMAP=AD,tel_in=pager"} << "LdapMap" << QVariant(QStringLiteral("AD,tel_in=pager"));
    QTest::addRow("LDAPCA=") << A << QByteArrayList{"LDAPCA=/etc/velm/ca.pem"} << "LdapCaFile" << QVariant(QStringLiteral("/etc/velm/ca.pem"));
    QTest::addRow("LDAPTIMEOUT=") << A << QByteArrayList{"LDAPTIMEOUT=5"} << "LdapTimeout" << QVariant(5);
    // Zero is no usable timeout and leaves the initial 30, unlike TIMEOUT1 and TIMEOUT2, where a
    // refused number gives 0.
    QTest::addRow("LDAPTIMEOUT=0 keeps 30") << A << QByteArrayList{"LDAPTIMEOUT=0"} << "LdapTimeout" << QVariant(30);
    QTest::addRow("the workbook by default") << A << QByteArrayList{} << "FromLdap" << QVariant(false);
    // From here on the rows fix how the source is chosen: of the XLS= and LDAP= lines that carry a
    // value, the later one wins, and an empty line withdraws its own source in favour of the
    // other.
    QTest::addRow("LDAP= after XLS=: the server") << A << QByteArrayList{"XLS=a.xls", url} << "FromLdap" << QVariant(true);
    QTest::addRow("XLS= after LDAP=: the workbook") << A << QByteArrayList{url, "XLS=a.xls"} << "FromLdap" << QVariant(false);
    QTest::addRow("an empty XLS= after LDAP=: the server") << A << QByteArrayList{url, "XLS="} << "FromLdap" << QVariant(true);
    // The lines in order are the URL, a workbook and an empty XLS=. The source goes from the
    // server to the workbook and back to the server, so the URL must have been kept while the
    // workbook was in use.
    QTest::addRow("XLS=, LDAP=, an empty XLS=: the server") << A << QByteArrayList{url, "XLS=a.xls", "XLS="} << "FromLdap" << QVariant(true);
    // The mirror case: the workbook, then the server, then an empty LDAP=, which brings the
    // workbook back.
    QTest::addRow("an empty LDAP= after LDAP=: the workbook") << A << QByteArrayList{"XLS=a.xls", url, "LDAP="} << "FromLdap" << QVariant(false);
    QTest::addRow("LDAPUSER= alone is no source") << A << QByteArrayList{"XLS=a.xls", "LDAPUSER=x"} << "FromLdap" << QVariant(false);
    QTest::addRow("SSLCA=") << C << QByteArrayList{"SSLCA=/etc/velm/ca.pem"} << "SslCaFile" << QVariant(QStringLiteral("/etc/velm/ca.pem"));
    QTest::addRow("sslcert= in lower case, blanks trimmed") << A << QByteArrayList{"  sslcert=  C:\\Velm\\desk.pem "} << "SslCertFile" << QVariant(QStringLiteral("C:\\Velm\\desk.pem"));
    QTest::addRow("SSLKEY= with a Cyrillic path in UTF-8") << C << QByteArrayList{QStringLiteral("SSLKEY=/srv/ключи/desk.key").toUtf8()} << "SslKeyFile" << QVariant(QStringLiteral("/srv/ключи/desk.key"));
    QTest::addRow("SSLCERT= is no SSLCA=") << C << QByteArrayList{"SSLCERT=/etc/velm/desk.pem"} << "SslCaFile" << QVariant(QString());
    // An empty value clears a certificate path even in the client, where an empty USER= would have
    // been ignored.
    QTest::addRow("an empty SSLCA= after SSLCA= clears it") << C << QByteArrayList{"SSLCA=/a.pem", "SSLCA="} << "SslCaFile" << QVariant(QString());
}

// Feeds the lines straight to GetParamConfig, without a file or a start-up. All lines of a row go
// to the same object, since the rows about overriding depend on what earlier lines left behind;
// the next row starts from a fresh one.
void TestConfig::lineRules()
{
    QFETCH(Variant, variant);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, value);
    QFETCH(QVariant, expected);
    TAppData data(variant);
    for (const QByteArray& line : lines)
        data.GetParamConfig(line);
    QCOMPARE(ValueOf(data, value), expected);
}

// The guest account is recognised by its English and its Russian name, in either letter case and
// in both encodings, so the comparison has to come after decoding.
void TestConfig::guestInAdministrationVariant_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addRow("GUEST") << QByteArray("GUEST");
    QTest::addRow("guest") << QByteArray("guest");
    QTest::addRow("Гость in cp1251") << Cp1251::Encode(QStringLiteral("Гость"));
    QTest::addRow("гость in UTF-8") << QStringLiteral("гость").toUtf8();
}

// In the administration variant a guest name in the file is replaced by VELM_V2, and the password
// that came with it by the default one. The rest of the file still counts, which the server
// address shows.
void TestConfig::guestInAdministrationVariant()
{
    QFETCH(QByteArray, user);
    QTemporaryDir dir;
    // The password "other" is there to be discarded: if only the name were replaced, VELM_V2 would
    // be left with the guest's password.
    WriteFile(dir.filePath(QStringLiteral("VelmAdm.config")),
              "server=db\r\nuser=" + user + "\r\npassword=" + TAppData::EnDeCrypt("other") + "\r\n");
    TAppData data(Variant::Admin);
    // No program file is created. The path serves only to give the folder to search and the name
    // from which the configuration's name is made.
    data.ExePath = dir.filePath(QStringLiteral("velmadm"));
    // This has to be set before the file is read, because the guest rule copies it into
    // DbPassword.
    data.DefaultDbPassword = QStringLiteral("installed");
    data.GetFromConfigFile();
    QCOMPARE(data.DbUserName, QStringLiteral("VELM_V2"));
    QCOMPARE(data.DbPassword, QStringLiteral("installed"));
    QCOMPARE(data.ServerAddress, QStringLiteral("db"));

    // The client takes a guest account name as it stands.
    TAppData client(Variant::Client);
    // The same program name leads to the same file, so the variant is the only difference between
    // the two results.
    client.ExePath = dir.filePath(QStringLiteral("velmadm"));
    client.GetFromConfigFile();
    QCOMPARE(client.DbUserName, Cp1251::DecodeUtf8OrCp1251(user));
}

// Where "existing" is empty, the expected name is the one the program composes itself; where a
// file is present in another letter case, it is the spelling found on the disk. A trailing slash
// in "existing" asks for a folder instead of a file.
void TestConfig::location_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("adminPlus");
    QTest::addColumn<QString>("existing"); // a file present in the folder, or empty
    QTest::addColumn<QString>("expected");

    const auto C = Variant::Client;
    const auto A = Variant::Admin;
    QTest::addRow("velm") << C << "velm" << false << "" << "VELM.config";
    QTest::addRow("velm finds Velm.config") << C << "velm" << false << "Velm.config" << "Velm.config";
    // ADMIN+ makes the client use the administration program's file although it was started as
    // velm.
    QTest::addRow("velm with ADMIN+") << C << "velm" << true << "" << "velmadm.config";
    // The .EXE ending is removed in any letter case before the name is composed, so VELM.EXE,
    // velm.exe and Velm.Exe lead to the same name as velm.
    QTest::addRow("VELM.EXE") << C << "VELM.EXE" << false << "" << "VELM.config";
    QTest::addRow("velm.exe with ADMIN+") << C << "velm.exe" << true << "VelmAdm.config" << "VelmAdm.config";
    QTest::addRow("client started as velmadm") << C << "velmadm" << false << "" << "velmadm.config";
    QTest::addRow("administration program") << A << "velmadm" << false << "" << "VELMADM.CONFIG";
    QTest::addRow("administration program finds VelmAdm.config") << A << "VelmAdm.exe" << false << "VelmAdm.config" << "VelmAdm.config";
    QTest::addRow("Velm.Exe in mixed case") << C << "Velm.Exe" << false << "" << "VELM.config";
    // Any other name stands whole for NAME of NAME.EXE, also when it holds a dot.
    QTest::addRow("velm.bin") << C << "velm.bin" << false << "" << "VELM.BIN.config";
    // The folder holds the program itself and nothing else. Taking .bin for an ending to be
    // replaced, or matching the bare name, would make the program its own configuration file.
    QTest::addRow("velm.bin beside itself") << C << "velm.bin" << false << "velm.bin" << "VELM.BIN.config";
    QTest::addRow("velm-1.2") << C << "velm-1.2" << false << "" << "VELM-1.2.config";
    // Only the velm part is exchanged and the rest of the name stays: velm.bin becomes
    // velmadm.BIN, and then .config is added.
    QTest::addRow("velm.bin with ADMIN+") << C << "velm.bin" << true << "" << "velmadm.BIN.config";
    QTest::addRow("administration program velmadm.bin") << A << "velmadm.bin" << false << "velmadm.bin" << "VELMADM.BIN.CONFIG";
    // The lookup does not tell a folder from a file. That lets the later reading fail with an
    // error and not pass over the folder as if no configuration existed.
    QTest::addRow("a folder by the name is found as well") << C << "velm" << false << "velm.config/" << "velm.config";
}

// Checks only which path is chosen; nothing is read from it.
void TestConfig::location()
{
    QFETCH(Variant, variant);
    QFETCH(QString, exe);
    QFETCH(bool, adminPlus);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The slash is just the table's mark for a folder, so chopped(1) takes it off before the
    // folder is made.
    if (existing.endsWith('/'))
        QVERIFY(QDir(dir.path()).mkdir(existing.chopped(1)));
    else if (!existing.isEmpty())
        WriteFile(dir.filePath(existing), "server=x\r\n");
    TAppData data(variant);
    data.ExePath = dir.filePath(exe);
    // Set by hand because the mark influences the choice of file and so has to be known before any
    // line of that file is read.
    data.AdminPlusMark = adminPlus;
    QVERIFY2(SamePath(data.ConfigFilePath(), dir.filePath(expected)), qPrintable(data.ConfigFilePath()));
}

// Fixes the scrambling itself, since files already written by other programs must stay readable: a
// changed byte mapping would still pass a mere round trip.
void TestConfig::enDeCrypt()
{
    // Each byte is complemented: "a" is 0x61, and 0xFF - 0x61 = 0x9E; "b" gives 0x9D and "c" gives
    // 0x9C.
    QCOMPARE(TAppData::EnDeCrypt("abc"), QByteArray("\x9E\x9D\x9C"));
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Applying it twice restores all 256 byte values, the zero byte included, so the data must be
    // handled by length and not as a zero-terminated string.
    QCOMPARE(TAppData::EnDeCrypt(TAppData::EnDeCrypt(all)), all);
    // Printable ASCII runs from 0x20, which becomes 0xDF, to 0x7E, which becomes 0x81. A scrambled
    // ASCII password therefore never contains a line end, a plain blank or an equals sign that
    // could upset the reading of its line.
    for (char c = ' '; c < 127; ++c) {
        // Plain char may be signed, and 0x9E would then be negative and fail the comparison below.
        const auto b = static_cast<unsigned char>(TAppData::EnDeCrypt(QByteArray(1, c))[0]);
        QVERIFY(b >= 0x81 && b <= 0xDF);
    }
}

void TestConfig::fileRoundTrip()
{
    // A file as the configuration tool writes it, read by the client through the start-up.
    QTemporaryDir dir;
    // The quote in the password shows that it passes unaltered. The last line begins with a dash,
    // so it matches no key and must not override the password before it.
    WriteFile(dir.filePath(QStringLiteral("Velm.config")),
              "server=127.0.0.1:1\r\nuser=dir_user\r\npassword=" + TAppData::EnDeCrypt("pw'1") +
                  "\r\n-password=ignored\r\n");
    // Stands in for the user: messages are recorded in "asked" and no box is opened. It has to
    // exist before the start-up, which may already report an error.
    ScriptedPrompts prompts;
    TAppData data(Variant::Client);
    data.AppDataCreate(dir.filePath(QStringLiteral("velm")), {});
    QCOMPARE(data.ServerAddress, QStringLiteral("127.0.0.1:1"));
    QCOMPARE(data.DbUserName, QStringLiteral("dir_user"));
    QCOMPARE(data.DbPassword, QStringLiteral("pw'1"));
    QVERIFY(data.LoginWanted());
    // Nothing listens on port 1: the library's error is shown, nothing else happens.
    QCOMPARE(prompts.asked.size(), 1);
    QVERIFY(!data.IsConnected());
}

// With no configuration file in the folder, the start leaves the built-in values in place, except
// for what the environment and the parameters supply.
void TestConfig::missingFileKeepsInitialValues()
{
    QTemporaryDir dir;
    // Set before AppDataCreate, because the default password is read during that call.
    qputenv("VELM_DEFAULT_DB_PASSWORD", "from-install");
    ScriptedPrompts prompts;
    TAppData data(Variant::Client);
    // "admin+" is taken in lower case as it would be from a file; "other" matches no key and must
    // change nothing.
    data.AppDataCreate(dir.filePath(QStringLiteral("velmadm")), {"admin+", "other"});
    // Removed right after the start and not at the end of the test: a failing check returns at
    // once and would leave the variable set for the tests that follow.
    qunsetenv("VELM_DEFAULT_DB_PASSWORD");
    QVERIFY(data.IsAdminProgram);
    QVERIFY(data.AdminPlusMark);
    QVERIFY(!data.LoginWanted());
    QCOMPARE(data.ServerAddress, QString());
    QCOMPARE(data.DbUserName, QStringLiteral("VELM_V2"));
    QCOMPARE(data.DbPassword, QStringLiteral("from-install"));
    QCOMPARE(data.DirectoryPeriod, 60);
    QCOMPARE(data.StatusPeriod, 5);
}

void TestConfig::programIsNeverReadAsConfiguration_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("link"); // a link to the program by this name, or empty
    QTest::addRow("velm.bin") << "velm.bin" << "";
    QTest::addRow("velm-1.2") << "velm-1.2" << "";
    // Here the lookup by name succeeds, but the file it finds is the program under another name.
    // Comparing names is therefore not enough; the link has to be followed.
    QTest::addRow("configuration name linked to the program") << "velm" << "Velm.config";
}

void TestConfig::programIsNeverReadAsConfiguration()
{
    QFETCH(QString, exe);
    QFETCH(QString, link);
    // A program whose bytes happen to hold configuration lines.
    QTemporaryDir dir;
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    WriteFile(dir.filePath(exe), "\x7f" "ELF\nserver=from-the-program\nADMIN+\n");
    if (!link.isEmpty())
        QVERIFY(QFile::link(dir.filePath(exe), dir.filePath(link)));
    ScriptedPrompts prompts;
    TAppData data(Variant::Client);
    // Reading is started directly, without AppDataCreate, so no connection attempt can add a
    // message of its own to the prompts.
    data.ExePath = dir.filePath(exe);
    data.GetFromConfigFile();
    QCOMPARE(data.ServerAddress, QString());
    // The ADMIN+ line in the program's bytes would have set this mark. Together with the empty
    // address and the empty prompts it shows that the program was passed over silently.
    QVERIFY(!data.AdminMark);
    QVERIFY(prompts.asked.isEmpty());
}

void TestConfig::unreadableFileStopsTheStart_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("name"); // of the folder or file in the way
    QTest::addColumn<bool>("folder");
    QTest::addRow("folder Velm.config") << Variant::Client << "velm" << "Velm.config" << true;
    QTest::addRow("folder VELM.config") << Variant::Client << "velm" << "VELM.config" << true;
    QTest::addRow("folder VelmAdm.config, administration") << Variant::Admin << "velmadm" << "VelmAdm.config" << true;
    QTest::addRow("file without read right") << Variant::Client << "velm" << "Velm.config" << false;
}

// A configuration that exists but cannot be read is treated differently from a missing one: the
// start must not go on with initial values as if nothing had been configured.
void TestConfig::unreadableFileStopsTheStart()
{
    QFETCH(Variant, variant);
    QFETCH(QString, exe);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else {
        WriteFile(path, "server=x\r\nuser=guest\r\n");
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        // Some accounts can read the file in spite of its rights. The probe finds that out,
        // because the error expected below could then not occur.
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this account reads files without read right (root)");
    }
    ScriptedPrompts prompts;
    TAppData data(variant);
    data.ExePath = dir.filePath(exe);
    data.DefaultDbPassword = QStringLiteral("installed");
    // Recreates the state that the start-up has reached before it reads the file, so that the
    // checks after the error can show that nothing was changed.
    data.DbPassword = data.DefaultDbPassword;
    // Makes sure that the obstacle is the path the program will open. Otherwise the test would
    // exercise the case of a missing file.
    QVERIFY2(SamePath(data.ConfigFilePath(), path), qPrintable(data.ConfigFilePath()));
    // The error goes to the caller, which shows it and makes no connection; nothing is shown
    // here, so that the start-up's one error box is not preceded by another.
    try {
        data.GetFromConfigFile();
        QFAIL("no error for a configuration file that cannot be read");
    } catch (const FileError& e) {
        // The message ends with the path, so as many characters are cut from its end as the path
        // has. Converting the separators exchanges characters one for one and leaves that length
        // valid.
        const QString named = e.Text().right(path.size());
        QVERIFY2(SamePath(named, QDir::toNativeSeparators(path)), qPrintable(e.Text()));
        QVERIFY(e.Text().size() > path.size() + 2); // the system's text comes first
    }
    QVERIFY(prompts.asked.isEmpty());
    // The file in the last row holds a server and a user name; neither may have been taken over.
    QCOMPARE(data.ServerAddress, QString());
    QCOMPARE(data.DbUserName, QStringLiteral("VELM_V2"));
    QCOMPARE(data.DbPassword, QStringLiteral("installed"));

    // The start shows that one error and stops there: no connection, so no login either.
    if (variant == Variant::Client) {
        // A new object goes through the whole start-up this time. The prompts are still empty from
        // the first half, so a count of one belongs to this start alone.
        TAppData started(variant);
        started.AppDataCreate(dir.filePath(exe), {});
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Error);
        QVERIFY(prompts.asked.first().text.endsWith(QDir::toNativeSeparators(path)));
        QVERIFY(!started.IsConnected());
    }
}

void TestConfig::defaultPasswordSetting()
{
    QTemporaryDir dir;
    // No file and no variable: the result is an empty password and not an error.
    QCOMPARE(TAppData::ReadDefaultDbPassword(dir.path()), QString());
    WriteFile(dir.filePath(QStringLiteral("velm-install.conf")),
              "# installation settings\nDefaultDbPassword = abc def \n");
    // As with the configuration lines, a blank before the equals sign spoils the key. In the next
    // file the blanks around the value are removed, while the one inside "abc def" is kept.
    QCOMPARE(TAppData::ReadDefaultDbPassword(dir.path()), QString());
    WriteFile(dir.filePath(QStringLiteral("velm-install.conf")), "DefaultDbPassword= abc def \n");
    QCOMPARE(TAppData::ReadDefaultDbPassword(dir.path()), QStringLiteral("abc def"));
    // The file from the previous step is still there, so this shows the environment taking
    // precedence over it.
    qputenv("VELM_DEFAULT_DB_PASSWORD", "env wins");
    QCOMPARE(TAppData::ReadDefaultDbPassword(dir.path()), QStringLiteral("env wins"));
    qunsetenv("VELM_DEFAULT_DB_PASSWORD");
}

void TestConfig::programStartedThroughALink_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("config");
    QTest::addRow("velm") << Variant::Client << "velm" << "Velm.config";
    QTest::addRow("velmadm") << Variant::Admin << "velmadm" << "VelmAdm.config";
}

// Two things are taken from the start path: its name decides the mode, and the folder behind the
// link decides where the settings are looked for.
void TestConfig::programStartedThroughALink()
{
    // As installed: usr/bin/PROGRAM leads to opt/velm/PROGRAM, beside which the configuration
    // file and velm-install.conf are links to the conffiles in etc/velm. Files lying beside
    // the link on PATH are nobody's.
#ifndef Q_OS_UNIX
    QSKIP("the Debian package's symbolic links; a Windows shortcut starts the program itself");
#endif
    QFETCH(Variant, variant);
    QFETCH(QString, program);
    QFETCH(QString, config);
    QTemporaryDir root;
    const QDir dir(root.path());
    for (const char* folder : {"usr/bin", "opt/velm", "etc/velm"})
        QVERIFY(dir.mkpath(folder));
    WriteFile(dir.filePath("opt/velm/" + program), "\x7f" "ELF");
    QVERIFY(QFile::link(dir.filePath("opt/velm/" + program), dir.filePath("usr/bin/" + program)));
    // The installed and the stray file differ in port, user and default password, so the checks at
    // the end tell for each setting which folder it came from.
    WriteFile(dir.filePath("etc/velm/" + config), "server=127.0.0.1:1\r\nuser=installed_user\r\n");
    WriteFile(dir.filePath("etc/velm/velm-install.conf"), "DefaultDbPassword=installed\n");
    // The links lie beside the real program and lead on to etc/velm, so finding the files takes
    // one link for the program and another for each of them.
    for (const QString& name : {config, QStringLiteral("velm-install.conf")})
        QVERIFY(QFile::link(dir.filePath("etc/velm/" + name), dir.filePath("opt/velm/" + name)));
    WriteFile(dir.filePath("usr/bin/" + config), "server=127.0.0.1:2\r\nuser=stray_user\r\n");
    WriteFile(dir.filePath("usr/bin/velm-install.conf"), "DefaultDbPassword=stray\n");

    ScriptedPrompts prompts;
    TAppData data(variant);
    const QString started = dir.filePath("usr/bin/" + program);
    if (variant == Variant::Client)
        data.AppDataCreate(started, {}); // nothing listens on port 1: one error box
    else
        data.DataModuleCreate(started, {});
    QCOMPARE(data.ExePath, started); // the name it was started by still decides the mode
    QCOMPARE(data.ServerAddress, QStringLiteral("127.0.0.1:1"));
    QCOMPARE(data.DbUserName, QStringLiteral("installed_user"));
    QCOMPARE(data.DefaultDbPassword, QStringLiteral("installed"));
    // The configuration has no password line, so the default password from velm-install.conf also
    // becomes the one used for the database.
    QCOMPARE(data.DbPassword, QStringLiteral("installed"));
}

// --- Passwords out of the command line ---------------------------------------------------------

void TestConfig::passwordFiles_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::addRow("the first line, without its end") << QByteArray("PASSWORDFILE=") << QByteArray("s3cret\nsecond line\n") << "s3cret";
    QTest::addRow("CR LF") << QByteArray("passwordfile=") << QByteArray("s3cret\r\n") << "s3cret";
    QTest::addRow("no line end") << QByteArray("PASSWORDFILE=") << QByteArray("s3cret") << "s3cret";
    // Unlike the value of a PASSWORD= line, this text is not trimmed: only the line end is cut
    // off, and the blanks on both sides stay.
    QTest::addRow("blanks and the separators belong to it") << QByteArray("PASSWORDFILE=") << QByteArray("  two; words= \n") << "  two; words= ";
    // The three bytes EF BB BF are the UTF-8 byte order mark. Left in place, they would become an
    // invisible first character of the password.
    QTest::addRow("UTF-8 as Notepad saves it") << QByteArray("PASSWORDFILE=") << QByteArray("\xEF\xBB\xBFпароль\r\n") << "пароль";
    QTest::addRow("cp1251") << QByteArray("PASSWORDFILE=") << Cp1251::Encode(QStringLiteral("Пароль")) << "Пароль";
    // An empty file is a valid answer: it replaces "installed" with an empty password and reports
    // no error.
    QTest::addRow("an empty file: an empty password") << QByteArray("PASSWORDFILE=") << QByteArray() << "";
    QTest::addRow("the directory server's") << QByteArray("LDAPPASSWORDFILE=") << QByteArray("ldap pw\n") << "ldap pw";
}

// A password file kept to its owner gives the password of its first line to its key's
// password and to no other, without a word.
void TestConfig::passwordFiles()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    WriteFile(path, content);
    // Rights for the owner alone keep the warning about files readable by everyone from appearing,
    // since this test expects no messages.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    TAppData data(Variant::Admin);
    // Both passwords start with different known values, so that writing to the wrong one, or to
    // both, is noticed.
    data.DbPassword = QStringLiteral("installed");
    data.LdapPassword = QStringLiteral("ldap before");
    data.GetParamConfig(key + QFile::encodeName(path));
    // The key may be in lower case in a row, so it is raised before the comparison. The result
    // selects which password should change and which should stay.
    const bool ldap = key.toUpper().startsWith("LDAP");
    QCOMPARE(ldap ? data.LdapPassword : data.DbPassword, password);
    QCOMPARE(ldap ? data.DbPassword : data.LdapPassword,
             ldap ? QStringLiteral("installed") : QStringLiteral("ldap before"));
    QCOMPARE(data.TakeSettingsWarnings(), QStringList());
    QCOMPARE(data.TakeSettingsErrors(), QStringList());
    QVERIFY(!data.SettingsFailed());
    // A later line overrides it as any other.
    data.GetParamConfig((ldap ? "LDAPPASSWORD=" : "PASSWORD=") + TAppData::EnDeCrypt("later"));
    QCOMPARE(ldap ? data.LdapPassword : data.DbPassword, QStringLiteral("later"));
}

void TestConfig::passwordFileProblems_data()
{
    QTest::addColumn<QString>("file");   // "missing", "folder", "none" or the rights in octal
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("warned"); // a part of the warning, empty for none
    QTest::addColumn<QString>("error");  // a part of the error, empty for none
    QTest::addRow("missing: an error naming it") << "missing" << "installed" << "" << "не прочитан";
    QTest::addRow("a folder: an error") << "folder" << "installed" << "" << "не прочитан";
    QTest::addRow("no file named: an error") << "none" << "installed" << "" << "не называет";
    QTest::addRow("readable by everyone: taken, warned of") << "644" << "s3cret" << "могут прочитать все" << "";
    QTest::addRow("readable by its group: taken") << "640" << "s3cret" << "" << "";
}

// An error leaves the earlier password standing and marks the settings as failed; a warning
// accompanies a password that was taken and marks nothing.
void TestConfig::passwordFileProblems()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, warned);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("pw"));
    if (file == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("pw"));
    } else if (file == "none") {
        // With an empty path the line becomes just "PASSWORDFILE=", a key that names no file.
        path.clear();
    } else if (file != "missing") {
#ifdef Q_OS_UNIX
        WriteFile(path, "s3cret\n");
        // The table holds the rights as octal digits: "644" read in base 8 is 420, that is, read
        // and write for the owner and read for the group and all others.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(file.toInt(nullptr, 8))), 0);
#else
        QSKIP("files carry no rights for others here");
#endif
    }
    TAppData data(Variant::Admin);
    data.DbPassword = QStringLiteral("installed");
    data.GetParamConfig("PASSWORDFILE=" + QFile::encodeName(path));
    QCOMPARE(data.DbPassword, password);
    const QStringList warnings = data.TakeSettingsWarnings();
    const QStringList errors = data.TakeSettingsErrors();
    QCOMPARE(warnings.size(), warned.isEmpty() ? 0 : 1);
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    QCOMPARE(data.SettingsFailed(), !error.isEmpty());
    // No row expects both a warning and an error, so the one text that is not empty belongs to
    // whichever message was given.
    for (const QString& said : warnings + errors) {
        QVERIFY2(said.contains(warned.isEmpty() ? error : warned), qPrintable(said));
        QVERIFY2(said.contains("PASSWORDFILE="), qPrintable(said));
        if (!path.isEmpty())
            QVERIFY2(said.contains(QDir::toNativeSeparators(path)), qPrintable(said));
    }
    // Said once: whoever took them said them; the failure stays known.
    QVERIFY(data.TakeSettingsErrors().isEmpty() && data.TakeSettingsWarnings().isEmpty());
    // Taking the messages empties the lists but does not reset the failure, so a caller can still
    // refuse to go on after having shown them.
    QCOMPARE(data.SettingsFailed(), !error.isEmpty());
}

void TestConfig::commandLinePasswordsWarned_data()
{
    QTest::addColumn<QByteArrayList>("params");
    QTest::addColumn<QStringList>("keys"); // what the warning names: the key used, the file's key
    // The brackets matter: "LDAPPASSWORD=" contains "PASSWORD=", so without them a warning that
    // named the wrong key could pass.
    QTest::addRow("PASSWORD=") << QByteArrayList{"PASSWORD=" + TAppData::EnDeCrypt("s3cret")}
                               << QStringList{"(PASSWORD=)", "PASSWORDFILE="};
    QTest::addRow("LDAPPASSWORD=, in any letter case")
        << QByteArrayList{"XLS=a.xls", "ldappassword=" + TAppData::EnDeCrypt("s3cret"), "LOAD"}
        << QStringList{"(LDAPPASSWORD=)", "LDAPPASSWORDFILE="};
    // The length of the value decides, not the mere presence of the key: an empty password reveals
    // nothing and draws no warning.
    QTest::addRow("an empty password shows nothing") << QByteArrayList{"PASSWORD="} << QStringList{};
    QTest::addRow("no password") << QByteArrayList{"SERVER=db", "LOAD"} << QStringList{};
}

// A password among the parameters is taken, and said to be in sight of every local user.
void TestConfig::commandLinePasswordsWarned()
{
    QFETCH(QByteArrayList, params);
    QFETCH(QStringList, keys);
    QTemporaryDir dir;
    // The configuration file's own line is out of sight: no warning for it.
    WriteFile(dir.filePath("VelmAdm.config"), "password=" + TAppData::EnDeCrypt("from-file") + "\r\n");
    TAppData data(Variant::Admin);
    data.DataModuleCreate(dir.filePath("velmadm"), params);
    // DataModuleCreate receives the parameters but applies only the file. They take effect in
    // GetParamsConfig, which has to come second so that they override the file.
    QCOMPARE(data.DbPassword, QStringLiteral("from-file"));
    QVERIFY(data.TakeSettingsWarnings().isEmpty());
    data.GetParamsConfig();
    const QStringList warnings = data.TakeSettingsWarnings();
    QCOMPARE(warnings.size(), keys.isEmpty() ? 0 : 1);
    // Rows that expect no warning have no keys, so the loop does not run and first() is not called
    // on an empty list.
    for (const QString& key : keys)
        QVERIFY2(warnings.first().contains(key), qPrintable(warnings.first()));
    if (!keys.isEmpty())
        QVERIFY2(warnings.first().contains("командной строке"), qPrintable(warnings.first()));
    // "PASSWORD=" is nine characters long, so this picks the row in which a password really
    // follows. There the parameter must have replaced the "from-file" value checked above.
    if (params.first().startsWith("PASSWORD=") && params.first().size() > 9)
        QCOMPARE(data.DbPassword, QStringLiteral("s3cret"));
    QVERIFY(!data.SettingsFailed());
}

// The client's configuration names a password file that is not there: that one error is
// shown, and no connection is tried with a password that was not meant.
void TestConfig::unreadablePasswordFileStopsTheClientStart()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.pw");
    // The address is complete and nothing listens on port 1, so a connection attempt would add an
    // error of its own. A single message that names the password file thus shows that none was
    // made.
    WriteFile(dir.filePath("Velm.config"),
              "server=127.0.0.1:1\r\npasswordfile=" + QFile::encodeName(missing) + "\r\n");
    ScriptedPrompts prompts;
    TAppData data(Variant::Client);
    data.AppDataCreate(dir.filePath("velm"), {});
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().kind, Prompts::Kind::Error);
    QVERIFY2(prompts.asked.first().text.contains(QDir::toNativeSeparators(missing)),
             qPrintable(prompts.asked.first().text));
    QVERIFY(!data.IsConnected());
    QVERIFY(data.SettingsFailed());
}

// Provides a main with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfig)
#include "TestConfig.moc"
