#pragma once

#include "LdapError.h"
#include "LdapMapping.h"
#include "LoadReport.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

class TAppData;
class TMemData;

// The directory read from an LDAP server or Active Directory, the second source beside the
// workbooks (OpenLDAP's client library). The connection is always encrypted: ldaps://, or
// ldap:// with StartTLS, and the server's certificate must verify against the system's
// authorities or the given CA file; a certificate that does not is refused and explained,
// never passed over. Referrals are not followed; every step waits at most the timeout.
namespace Ldap {

struct TSettings
{
    // ldap[s]://host[:port]/base[?attributes[?scope[?filter]]]: the search base and the
    // filter come from it; the scope is the whole subtree unless it says "one" or "base";
    // without a filter the mapping's people are searched, without a base the server's
    // naming context.
    QString Url;
    QString User;     // bind DN, or user@domain for Active Directory; empty: anonymous
    QString Password;
    QString Map;      // LDAPMAP= (TMapping)
    QString CaFile;   // PEM file of the authorities to trust; empty: the system's
    int TimeoutSeconds = 30; // the connection, StartTLS, the bind, each page of the search
    int PageSize = 1000;     // entries a page asks for (Active Directory's limit)
};

// The settings of the configuration's lines LDAP=, LDAPUSER=, LDAPPASSWORD=, LDAPMAP=,
// LDAPCA=, LDAPTIMEOUT=.
TSettings SettingsOf(const TAppData& app);

// One person as the directory table would store it: the twelve fields in the workbook's
// column order (XlsImport::BookColumns()), each within its column.
struct TPerson
{
    QString Cells[kFields];
};

struct TResult
{
    QString Url;
    std::vector<TPerson> People;
    int Entries = 0;  // entries the search returned
    int Disabled = 0; // disabled Active Directory accounts left out
    int Pages = 0;
    QList<TLoadReport::Note> PassedOver; // entries with neither a name nor an internal number
    QList<TLoadReport::Note> Cut;        // values longer than their column, cut to it
};

// Entries read so far; called after every page, on the reading thread.
using Progress = std::function<void(int entries)>;

// Connects, binds, and reads every page of the search. Raises TLdapError; cancel, when given,
// is looked at while the server is waited for. Nothing but the result is touched, so the
// read may run on a thread of its own.
TResult Read(const TSettings& settings, const Progress& progress = {},
             const std::atomic<bool>* cancel = nullptr);

// Appends the people of result to memTel in one step, ids going on from its rows, and adds
// the result's figures and notes to report.
void Append(const TResult& result, TMemData& memTel, TLoadReport* report);

} // namespace Ldap
