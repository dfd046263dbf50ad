#pragma once

#include <QString>

// The shared options (VELM_OPTIONS) about taking the directory out of the program: who may
// export and print the list, and the organisation's title printed on its pages. Some
// organisations forbid taking the directory out; the administrator decides for all.
namespace SharingOption {

constexpr int WhoNumber = 20;   // "0" or missing: everyone, "1": administrators, "2": nobody
constexpr int TitleNumber = 21; // the organisation's title for printed lists

enum class Who { Everyone = 0, Administrators = 1, Nobody = 2 };

// An unknown value forbids rather than allows: it was meant to limit something.
inline Who Parse(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v == QLatin1String("0"))
        return Who::Everyone;
    if (v == QLatin1String("1"))
        return Who::Administrators;
    return Who::Nobody;
}

inline bool Allowed(Who who, bool administrator)
{
    return who == Who::Everyone || (who == Who::Administrators && administrator);
}

} // namespace SharingOption
