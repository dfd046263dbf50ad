// The remembered passwords on Windows: the user's Credential Manager, as generic credentials
// kept on this machine (not roaming with the profile). The calls answer at once, so the time
// limit has nothing to bound here.

#include "SecretStore.h"

#include <windows.h>
#include <wincred.h>

#include <vector>

namespace {
// Windows compares target names without regard to letter case, while the store's key is the
// user name as typed: the name's UTF-8 bytes in hex keep "ivanov" and "IVANOV" apart. The
// readable name goes first for whoever looks into the Credential Manager.
std::wstring TargetName(const QString& service, const QString& userName)
{
    const QString target = service + QLatin1Char('/') + userName + QStringLiteral(" [") +
                           QString::fromLatin1(userName.toUtf8().toHex()) + QLatin1Char(']');
    return target.toStdWString();
}

// Overwrites a copy of a password before its memory is given back.
void Wipe(void* data, size_t size)
{
    SecureZeroMemory(data, size);
}
} // namespace

SecretStore::SecretStore(const QString& service, std::chrono::milliseconds timeout)
    : m_service(service), m_timeout(timeout)
{
}

SecretStore::ReadResult SecretStore::Read(const QString& userName) const
{
    ReadResult result;
    PCREDENTIALW credential = nullptr;
    const std::wstring target = TargetName(m_service, userName);
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        result.status =
            GetLastError() == ERROR_NOT_FOUND ? Status::NotFound : Status::Unavailable;
        return result;
    }
    // The password is kept as UTF-16, as Windows' own tools keep it.
    const DWORD size = credential->CredentialBlobSize;
    if (size % sizeof(char16_t) == 0) {
        result.status = Status::Ok;
        result.password = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(credential->CredentialBlob), size / 2);
    }
    if (credential->CredentialBlob)
        Wipe(credential->CredentialBlob, size);
    CredFree(credential);
    return result;
}

SecretStore::Status SecretStore::Write(const QString& userName, const QString& password) const
{
    std::wstring target = TargetName(m_service, userName);
    std::wstring user = userName.toStdWString();
    std::vector<char16_t> blob(password.utf16(), password.utf16() + password.size());
    const DWORD blobSize = DWORD(blob.size() * sizeof(char16_t));
    if (blobSize > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return Status::Unavailable; // longer than the store takes: not kept at all

    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = blobSize;
    credential.CredentialBlob = blobSize ? reinterpret_cast<LPBYTE>(blob.data()) : nullptr;
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    Wipe(blob.data(), blobSize);
    return written ? Status::Ok : Status::Unavailable;
}

SecretStore::Status SecretStore::Remove(const QString& userName) const
{
    const std::wstring target = TargetName(m_service, userName);
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
        return Status::Ok;
    return Status::Unavailable;
}
