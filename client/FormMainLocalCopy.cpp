// The local copy of the directory: shown at once after the login, kept after every load that
// brought a changed directory.

#include "FormMain.h"

#include "Directory.h"
#include "LocalCopy.h"
#include "TAppData.h"

#include <QSet>
#include <QThreadPool>

bool TFormMain::ShowLocalCopy()
{
    if (m_copyPath.isEmpty())
        return false;
    // Some organisations must not leave the directory on desks: the option is asked before
    // anything of the copy is shown, and a copy left from before goes.
    if (m_appData.GetOption(LocalCopy::kForbidOption) == QStringLiteral("1")) {
        m_copyForbidden = true;
        LocalCopy::Remove(m_copyPath);
        return false;
    }
    m_copyForbidden = false;
    LocalCopy::TInfo info;
    m_memTel.DisableControls();
    const LocalCopy::Status status = LocalCopy::Read(
        m_copyPath, info, &m_memTel, LocalCopy::ServerOf(m_appData.Connection()));
    if (status != LocalCopy::Status::Ok) {
        m_memTel.EnableControls();
        return false; // another server's, another version's or a damaged copy: loaded anew
    }
    m_appData.LastBookChange = info.BookChange;
    m_appData.LastBookId = info.BookId;
    QStringList depts;
    QSet<QString> seen;
    for (int r = 0; r < m_memTel.StorageCount(); ++r) {
        const QString dept = m_memTel.StoredValue(r, Directory::Dept2).toString();
        if (!seen.contains(dept)) {
            seen.insert(dept);
            depts << dept;
        }
    }
    SetMnuDepts(depts);
    m_memTel.First();
    m_memTel.EnableControls();
    m_quickFilter.Prepare();
    return true;
}

void TFormMain::SaveLocalCopy()
{
    if (m_copyPath.isEmpty() || m_copyForbidden || m_memTel.StorageCount() == 0)
        return;
    // Encoded here, where the rows are; written off the window (the file is flushed to the
    // disk before it replaces the old one).
    const QByteArray copy = LocalCopy::Encode(
        m_memTel, {LocalCopy::ServerOf(m_appData.Connection()), m_appData.LoginName,
                   m_appData.UserFullName, m_appData.UserTelIn, m_appData.IdentKind,
                   m_appData.UserBookId, m_appData.LastBookChange, m_appData.LastBookId,
                   QDateTime::currentDateTimeUtc()});
    const QString path = m_copyPath;
    QThreadPool::globalInstance()->start([path, copy] { LocalCopy::WriteEncoded(path, copy); });
}
