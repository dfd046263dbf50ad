#pragma once

#include "TestDb.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// A private OpenLDAP server (slapd) for one test program, started by scripts/ldap-start.sh on
// 127.0.0.1 with a directory the test writes, StartTLS and ldaps:// on a certificate made for
// it. Its files lie in build/tests/ldap-PROGRAM; a server left by a crashed run is stopped at
// the next start. Ports: $VELM_TEST_LDAP_PORT and the one after it when set, else two free ones.
class TTestLdap
{
public:
    TTestLdap();
    ~TTestLdap() { Stop(); }
    TTestLdap(const TTestLdap&) = delete;
    TTestLdap& operator=(const TTestLdap&) = delete;

    // Starts the server (again) holding ldif; maxPage caps the entries of one page. False,
    // with the script's words in Error(), when it did not start.
    bool Start(const QByteArray& ldif, int maxPage = 100);
    void Stop();
    const QString& Error() const { return m_error; }

    // ldap://127.0.0.1:PORT/base (StartTLS) and ldaps://127.0.0.1:TLSPORT/base.
    QString Url(const QString& base = {}) const;
    QString LdapsUrl(const QString& base = {}) const;
    int Port() const { return m_port; }
    // The authority that signed the server's certificate, and one that signed nothing here.
    QString CaFile() const;
    QString OtherCaFile() const;
    qint64 Pid() const;
    // Stops the server (SIGSTOP) until the object ends, and returns once every thread of it
    // has stopped: nothing it was doing goes on answering.
    std::unique_ptr<TestDb::PausedServer> Pause() const;

private:
    QString m_dir;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_error;
};

// The directories the tests and the benchmark load.
namespace TestDirectory {

struct Entry
{
    QString Dn;
    QList<QPair<QByteArray, QString>> Attributes; // in order; a name may repeat
    QString Value(const QByteArray& attribute) const;
};

QByteArray Ldif(const QList<Entry>& entries);

// The suffix dc=example,dc=org with ou=people, ou=ad and an empty ou=nobody, and the service
// account cn=reader,dc=example,dc=org (password kReaderPassword).
QList<Entry> Base();
inline const char kReaderPassword[] = "Читатель-2024";

// count inetOrgPerson people under ou=people: uid=p00001..., names, positions, departments,
// telephone numbers "+7 495 5NN-NN-NN доб. 1NNNN" (the extension is the internal number).
QList<Entry> People(int count);
// count Active Directory user entries under ou=ad (class "user"), every fifth one disabled
// (userAccountControl 514, or 66050), internal numbers in ipPhone; and a computer.
QList<Entry> AdUsers(int count);
// The AD users that are not disabled.
int EnabledAdUsers(int count);

} // namespace TestDirectory
