// The local copy of the directory: shown at once after the login, kept after every load that
// brought a changed directory, and opened read-only while the server cannot be reached.

#include "FormMain.h"

#include "Directory.h"
#include "FormLogVelm.h"
#include "LocalCopy.h"
#include "Password.h"
#include "SecretStore.h"
#include "TAppData.h"

#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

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
    // Another server's, another version's or a damaged copy is not shown: loaded anew.
    return ReadLocalCopy(info);
}

bool TFormMain::ReadLocalCopy(LocalCopy::TInfo& info)
{
    m_memTel.DisableControls();
    const LocalCopy::Status status = LocalCopy::Read(
        m_copyPath, info, &m_memTel, LocalCopy::ServerOf(m_appData.Connection()));
    if (status != LocalCopy::Status::Ok) {
        m_memTel.EnableControls();
        return false;
    }
    m_appData.LastBookChange = info.BookChange;
    m_appData.LastBookId = info.BookId;
    m_copySharing = info.Sharing;
    if (!m_sharingWho)
        m_sharingWho = info.Sharing;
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
                   QDateTime::currentDateTimeUtc(), m_sharingWho});
    m_copySharing = m_sharingWho;
    const QString path = m_copyPath;
    QThreadPool::globalInstance()->start([path, copy] { LocalCopy::WriteEncoded(path, copy); });
}

bool TFormMain::StartOffline()
{
    if (m_copyPath.isEmpty())
        return false;
    LocalCopy::TInfo info;
    if (!ReadLocalCopy(info))
        return false;
    // The account that logged in last on this desk, as identified then.
    m_appData.LoginName = info.LoginName;
    m_appData.UserFullName = info.UserFullName;
    m_appData.UserTelIn = info.UserTelIn;
    m_appData.IdentKind = info.IdentKind;
    m_appData.UserBookId = info.UserBookId;

    InitFormMain();
    m_pgCtrl->tabBar()->hide();
    m_pgCtrl->setCurrentWidget(m_pgTel);
    m_pgCtrl->setTabEnabled(1, false);
    m_offline = true;
    m_offlineSince = QDateTime::currentDateTime();
    m_copyTaken = info.Taken;
    // The window's statements fail at once instead of each waiting for the server; the
    // refresher's ticks find out when it is back. No lost-server notice: the banner says it.
    m_serverLost = true;
    m_appData.HoldReconnect(true);
    m_appData.CloseConnection();
    ShowOfflineBanner();
    auto start = [](QTimer& timer, int seconds) {
        if (seconds > 0) {
            timer.setInterval(int(std::min<qint64>(qint64(seconds) * 1000, INT_MAX)));
            timer.start();
        }
    };
    start(m_timer1, m_appData.DirectoryPeriod);
    start(m_timer2, m_appData.StatusPeriod);
    m_foundCount = m_memTel.RecordCount();
    m_editFind->setFocus();
    MemTelAfterScroll();
    return true;
}

void TFormMain::ShowOfflineBanner()
{
    if (!m_offlineBanner) {
        m_offlineBanner = new QLabel(m_pgTel);
        m_offlineBanner->setObjectName(QStringLiteral("OfflineBanner"));
        m_offlineBanner->setWordWrap(true);
        m_offlineBanner->setMargin(4);
        m_offlineBanner->setStyleSheet(
            QStringLiteral("QLabel { background: rgb(255, 236, 160); color: rgb(128, 0, 0); }"));
        if (auto* page = qobject_cast<QVBoxLayout*>(m_pgTel->layout()))
            page->insertWidget(0, m_offlineBanner);
    }
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm");
    m_offlineBanner->setText(
        QStringLiteral("Нет связи с сервером БД с ") + m_offlineSince.toString(format) +
        QStringLiteral(". Показан сохранённый справочник от ") +
        m_copyTaken.toLocalTime().toString(format) +
        QStringLiteral(" (только чтение); присутствие неизвестно, вызовы недоступны. Связь "
                       "восстановится сама, как только сервер ответит."));
    m_offlineBanner->show();
}

void TFormMain::GoLive()
{
    if (!m_offline || m_goingLive || m_liveRefused)
        return;
    m_goingLive = true;
    m_appData.HoldReconnect(false);
    bool identified = false;
    if (m_appData.OpenConnection()) {
        // The account is asked again: with the password of the login, else the remembered
        // one, else the person is asked.
        const QString login = m_appData.LoginName;
        identified = !login.isEmpty() && m_appData.UserInTel(login, m_appData.LoginPassword) > 0;
        // The password typed at the offline start has served whatever the server said.
        Password::Wipe(m_appData.LoginPassword);
        if (!identified && !login.isEmpty()) {
            SecretStore secrets;
            const SecretStore::ReadResult remembered = secrets.Read(login);
            identified = remembered.status == SecretStore::Status::Ok &&
                         m_appData.UserInTel(login, remembered.password) > 0;
        }
        if (!identified) {
            SecretStore secrets;
            TFormLogVelm form(m_appData, m_settings, secrets, this);
            form.exec();
            identified = form.result() == QDialog::Accepted;
            m_appData.LoginCancelled = false; // the window goes on, offline
            m_liveRefused = !identified;
        }
    }
    if (!identified) {
        m_appData.HoldReconnect(true);
        m_goingLive = false;
        return;
    }
    if (m_appData.GetOption(LocalCopy::kForbidOption) == QStringLiteral("1")) {
        m_copyForbidden = true;
        LocalCopy::Remove(m_copyPath);
    }
    m_offline = false;
    m_serverLost = false;
    m_goingLive = false;
    m_btnRing->setVisible(m_appData.MayPlaceCalls()); // identified anew, maybe as another
    if (m_offlineBanner)
        m_offlineBanner->hide();
    // A refresher of the identity as it is now; then the usual check of the copy's stamp.
    ResetRefresher();
    Timer1Timer();
    Timer2Timer();
}
