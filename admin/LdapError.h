#pragma once

#include <QString>
#include <stdexcept>

namespace Ldap {

// Why a read of a directory server failed. The unattended load ends with the status of the
// kind: a server that cannot be reached, refuses, or stops answering is the server's fault
// (2, as for the database server); settings that cannot work and a search the server turns
// down are the source's (1); only a person at the screen cancels.
enum class TFailure {
    Settings,  // the URL, the mapping, the account or the CA file as given cannot work
    Server,    // unreachable, refused the connection, the certificate or the account, silent
    Search,    // the server answered the search with an error: base, filter, limits
    Cancelled, // the person at the screen cancelled
};

class TLdapError : public std::runtime_error
{
public:
    TLdapError(TFailure kind, const QString& text)
        : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text)
    {
    }
    TFailure Kind() const { return m_kind; }
    const QString& Text() const { return m_text; }
    // The unattended load's exit status for it.
    int Status() const { return m_kind == TFailure::Server ? 2 : 1; }

private:
    TFailure m_kind;
    QString m_text;
};

} // namespace Ldap
