// The configuration file beside the executable, and the installation file beside it, read
// from the fuzzer's bytes by both programs.

#include "FuzzSupport.h"
#include "TAppData.h"

#include <QCoreApplication>

namespace {

// One data module per program, made once (a connection of the driver each), its values set
// back to those of a new one before each read.
void ReadAs(TAppData::Variant variant, const QString& exe)
{
    static TAppData client(TAppData::Variant::Client);
    static TAppData admin(TAppData::Variant::Admin);
    TAppData& data = variant == TAppData::Variant::Client ? client : admin;
    data.ExePath = exe;
    data.ServerAddress.clear();
    data.DbUserName = TAppData::kDatabase;
    data.DbPassword.clear();
    data.XlsFileName.clear();
    data.LdapUrl.clear();
    data.LdapUser.clear();
    data.LdapPassword.clear();
    data.LdapMap.clear();
    data.LdapCaFile.clear();
    data.LdapTimeout = 30;
    data.LoadSource = TAppData::DirectorySource::Workbook;
    data.DirectoryPeriod = 60;
    data.StatusPeriod = 5;
    data.AdminMark = false;
    data.AdminPlusMark = false;
    try {
        data.GetFromConfigFile();
    } catch (const std::exception&) {
        // A file that cannot be read is reported to the user; not a fault here.
    }
    // Outside their ranges the periods read as 0, which switches the timer off.
    FUZZ_CHECK(data.DirectoryPeriod == 0 ||
               (data.DirectoryPeriod >= 60 && data.DirectoryPeriod <= 3600));
    FUZZ_CHECK(data.StatusPeriod == 0 || data.StatusPeriod == 5 ||
               (data.StatusPeriod >= 10 && data.StatusPeriod <= 3600));
    FUZZ_CHECK(!data.AdminPlusMark || data.AdminMark);
    FUZZ_CHECK(data.LdapTimeout >= 1 && data.LdapTimeout <= 3600);
    // The directory server is the source only with an address to read.
    FUZZ_CHECK(data.LoadSource != TAppData::DirectorySource::Ldap || !data.LdapUrl.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    qunsetenv("VELM_DEFAULT_DB_PASSWORD");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    // Client and administration program name their files differently; both are written.
    Fuzz::WriteFile(QStringLiteral("VELM.config"), bytes);
    Fuzz::WriteFile(QStringLiteral("VELMADM.CONFIG"), bytes);
    Fuzz::WriteFile(QStringLiteral("velm-install.conf"), bytes);
    const QDir dir(Fuzz::Folder().path());
    ReadAs(TAppData::Variant::Client, dir.filePath(QStringLiteral("velm")));
    ReadAs(TAppData::Variant::Admin, dir.filePath(QStringLiteral("velmadm")));
    TAppData::ReadDefaultDbPassword(dir.path());
    return 0;
}
