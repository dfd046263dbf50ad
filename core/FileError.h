#pragma once

#include <QString>
#include <stdexcept>

// Raised when a file cannot be read or written (the configuration file, the call directory's
// requests); carries the system's text and the path, which the program's general error display shows as they stand.
class FileError : public std::runtime_error
{
public:
    explicit FileError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};
