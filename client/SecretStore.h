#pragma once

#include <QString>

#include <chrono>

// The remembered login passwords, one per user name, in the platform's protected per-user
// storage (Secret Service on Linux, Credential Manager on Windows, Keychain on macOS).
// Every call waits for the store's answer, at most the time limit. When no protected store
// answers, nothing is kept anywhere: there is deliberately no fallback to a file.
class SecretStore
{
public:
    enum class Status {
        Ok,          // done
        NotFound,    // the store answered and holds nothing under this user name
        Unavailable, // no protected store answered (none installed, locked, refused, too slow)
    };
    struct ReadResult
    {
        Status status = Status::Unavailable;
        QString password; // empty unless status is Ok
    };

    // The name the entries are filed under in the store.
    static inline const QString kService = QStringLiteral("Norvisoft Велм");
    // Long enough for the user to unlock a locked keyring when the store asks.
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(30);

    explicit SecretStore(const QString& service = kService,
                         std::chrono::milliseconds timeout = kDefaultTimeout);

    ReadResult Read(const QString& userName) const;
    // Replaces what was kept for userName.
    Status Write(const QString& userName, const QString& password) const;
    // Ok when nothing is kept any more, also when there was nothing (not every store tells).
    Status Remove(const QString& userName) const;

    const QString& Service() const { return m_service; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
