// The unattended load from a directory server end to end: a private slapd holding the demo
// directory as inetOrgPerson entries (pages of at most 1 000 entries, as Active Directory
// gives them), read over StartTLS through the paged search, mapped, taken into the buffer and
// saved into VELM_BOOK by the administration panel's save as the database administrator.
// Goal: 100 000 people within 5 s.
//
//   ldap_bench [people]   (default 100000)
//   environment: VELM_DB_HOST, VELM_DB_PORT, VELM_DB_ROOT_PASSWORD

#include "AdminPanel.h"
#include "BenchSupport.h"
#include "DemoDirectory.h"
#include "LdapSource.h"
#include "MemData.h"
#include "TAppData.h"
#include "TestLdap.h"
#include "XlsImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {
// Processor time of this process (user and system), in milliseconds.
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The demo people as a directory server holds them: the inetOrgPerson preset maps each
// attribute back to the field it came from.
QList<TestDirectory::Entry> Entries(const QList<DemoPerson>& people)
{
    QList<TestDirectory::Entry> entries = TestDirectory::Base();
    entries.reserve(entries.size() + people.size());
    for (int i = 0; i < people.size(); ++i) {
        const DemoPerson& p = people[i];
        const QString uid = u"b%1"_s.arg(i + 1);
        TestDirectory::Entry e{u"uid=%1,ou=people,dc=example,dc=org"_s.arg(uid),
                               {{"objectClass", u"inetOrgPerson"_s},
                                {"uid", uid},
                                {"cn", p.name},
                                {"sn", p.name.section(u' ', 0, 0)}}};
        auto add = [&e](const char* attribute, const QString& value) {
            if (!value.trimmed().isEmpty())
                e.Attributes.append({QByteArray(attribute), value});
        };
        add("title", p.title);
        add("departmentNumber", p.dept1);
        add("physicalDeliveryOfficeName", p.address);
        add("mobile", p.tel_m);
        add("mail", p.email);
        add("telephoneNumber", p.tel_in.isEmpty() ? p.tel_g : p.tel_g + u" доб. "_s + p.tel_in);
        add("roomNumber", p.room);
        add("ou", p.dept2);
        add("o", p.dept3);
        entries << e;
    }
    return entries;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int people = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString server = qEnvironmentVariable("VELM_DB_HOST") + u':' + qEnvironmentVariable("VELM_DB_PORT");

    QElapsedTimer t;
    t.start();
    TTestLdap ldap;
    if (!ldap.Start(TestDirectory::Ldif(Entries(DemoDirectory::Generate(people))), 1000)) {
        std::fprintf(stderr, "slapd: %s\n", ldap.Error().toLocal8Bit().constData());
        return 1;
    }
    std::printf("slapd with %d inetOrgPerson entries started in %.1f s (slapadd included)\n", people,
                t.elapsed() / 1000.0);

    TAppData root(TAppData::Variant::Admin);
    root.DefaultDbPassword = u"bench"_s;
    root.DoMySQLConnect(u"root"_s, qEnvironmentVariable("VELM_DB_ROOT_PASSWORD"), server);
    root.Exec(u"DROP DATABASE IF EXISTS VELM_V2"_s);
    root.CreateVELM();

    Ldap::TSettings settings;
    settings.Url = ldap.Url(u"ou=people,dc=example,dc=org"_s);
    settings.CaFile = ldap.CaFile();
    settings.Map = u"inetOrgPerson"_s;

    // Each run replaces the directory the run before stored, as a nightly load does.
    std::vector<double> total, read, readCpu, take, save;
    int pages = 0, stored = 0;
    for (int run = 0; run < 3; ++run) {
        TMemData memTel, memDBTel;
        memTel.SetFields(XlsImport::AdminBookFields());
        TAdminPanel panel(root, memTel, memDBTel);
        QElapsedTimer step;
        step.start();
        const double cpu = CpuMs();
        const Ldap::TResult result = Ldap::Read(settings);
        read.push_back(step.nsecsElapsed() / 1e6);
        readCpu.push_back(CpuMs() - cpu);
        step.restart();
        panel.TakeLdap(result);
        take.push_back(step.nsecsElapsed() / 1e6);
        step.restart();
        panel.StoreDirectory(true, -1);
        save.push_back(step.nsecsElapsed() / 1e6);
        total.push_back(read.back() + take.back() + save.back());
        pages = result.Pages;
        stored = root.GetMySQLQ(u"SELECT COUNT(*) FROM "_s + TAppData::kBook).toInt();
    }
    std::printf("LDAP load of %d people (%d pages over StartTLS) end to end: median %.0f ms "
                "(runs %.0f, %.0f, %.0f); read %.0f ms (this program's processor time %.0f ms, "
                "the rest is the server's), into the buffer %.0f ms, save %.0f ms (medians); "
                "%d rows stored; goal 5000 ms\n",
                people, pages, Median(total), total[0], total[1], total[2], Median(read),
                Median(readCpu), Median(take), Median(save), stored);
    ldap.Stop();
    return Median(total) <= 5000 ? 0 : 2;
}
