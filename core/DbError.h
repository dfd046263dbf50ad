#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// Raised by statements that run directly on the connection; carries the server's or the
// driver's text, which the program's general error display shows as it stands.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& text, const QString& code = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_code(code)
    {
    }
    // The server's own words when it gave any, else the driver's.
    static DbError From(const QSqlError& error)
    {
        const QString server = error.databaseText().trimmed();
        return DbError(server.isEmpty() ? error.text().trimmed() : server, error.nativeErrorCode());
    }
    const QString& Text() const { return m_text; }
    // The server's error number as text ("1146"), empty when the driver gave none.
    const QString& Code() const { return m_code; }

private:
    QString m_text;
    QString m_code;
};
