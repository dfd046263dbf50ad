#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace Platform {

void NoMemoryDumps()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#ifdef Q_OS_UNIX
    // Also for the programs this one starts, which inherit the limit.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
#ifdef Q_OS_WIN
    // Windows Error Reporting keeps the crash report of a program without its heap, where the
    // passwords are. WerSetFlags is kernel32's since Vista; looked up so that the build needs
    // no header of its own for it.
    using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD kNoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
        if (FARPROC found = GetProcAddress(kernel, "WerSetFlags"))
            reinterpret_cast<WerSetFlagsFn>(reinterpret_cast<void*>(found))(kNoHeap);
#endif
}

QString StartedExecutablePath(const char* argv0)
{
#ifdef Q_OS_WIN
    // Windows starts a program found beside the caller or in the current folder before PATH,
    // and argv[0] is whatever the caller typed: the module's own path is the one to trust. A
    // copy of the program called velmadm.exe is still found by that name.
    Q_UNUSED(argv0);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            break;
        if (n < path.size())
            return QDir::cleanPath(QDir::fromNativeSeparators(
                QString::fromWCharArray(path.data(), int(n))));
        path.resize(path.size() * 2);
    }
    return {};
#else
    const QString started = QString::fromLocal8Bit(argv0 ? argv0 : "");
    if (started.contains(QLatin1Char('/')) || started.contains(QLatin1Char('\\')))
        return QDir::cleanPath(QFileInfo(started).absoluteFilePath());
    const QString found = QStandardPaths::findExecutable(started);
    return found.isEmpty() ? started : QDir::cleanPath(found);
#endif
}

QString ProgramFolder(const QString& exePath)
{
    const QFileInfo started(exePath);
    const QString real = started.canonicalFilePath();
    return real.isEmpty() ? started.absolutePath() : QFileInfo(real).absolutePath();
}

namespace {
QString FindIgnoringCase(const QString& folder, const QString& name, QDir::Filters kinds)
{
    const QDir dir(folder);
#ifndef Q_OS_WIN
    if (dir.exists(name))
        return dir.filePath(name);
#endif
    // Where the file system ignores letter case it answers to any spelling: the entry's own
    // spelling is the one messages name and a rewrite keeps.
    const QStringList entries =
        dir.entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString found;
    for (const QString& entry : entries) {
        if (entry == name)
            return dir.filePath(entry);
        if (found.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
            found = dir.filePath(entry);
    }
    return found;
}
} // namespace

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    return FindIgnoringCase(folder, name, QDir::Files);
}

QString FindEntryIgnoringCase(const QString& folder, const QString& name)
{
    return FindIgnoringCase(folder, name, QDir::Files | QDir::Dirs);
}

namespace {
std::filesystem::path FsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
} // namespace

bool MoveOver(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    // Over an existing file, ReplaceFileW keeps the replaced file's security descriptor and
    // attributes, as the rights an installation gave a configuration file must survive a
    // rewrite; a plain move would give the file the folder's inherited rights instead.
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr))
        return true;
#endif
    // QFile::rename refuses an existing target; the standard library's rename replaces it
    // (rename(2) on POSIX, MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    std::error_code ec;
    std::filesystem::rename(FsPath(from), FsPath(to), ec);
    if (!ec)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(ec.message());
    return false;
}

bool ReadableByOthers(QFileDevice& file)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return file.handle() >= 0 && ::fstat(file.handle(), &info) == 0 && (info.st_mode & S_IROTH);
#else
    Q_UNUSED(file);
    return false;
#endif
}

namespace {
// Standard output and error both lead to fd, which the caller closes afterwards.
bool LeadOutputTo(int fd)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef Q_OS_WIN
    return _dup2(fd, 1) == 0 && _dup2(fd, 2) == 0;
#else
    return ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
#endif
}
} // namespace

bool AppendOutputToLog(const QString& path, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
#ifdef Q_OS_UNIX
    // A link put in the log's place by whoever may write into its folder would lead a load
    // run by root to any file; a fifo would hold it, a device would take what it writes.
    // O_NONBLOCK keeps the opening of a fifo or device from waiting or acting before the check.
    const QByteArray name = QFile::encodeName(path);
    const QString notAFile = QStringLiteral("это не обычный файл");
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY |
                              O_NONBLOCK,
                          0640);
    if (fd < 0) {
        const int code = errno;
        // Said in words: the system's texts for these (ELOOP, ENXIO, EISDIR) name no cause.
        struct stat info = {};
        if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return fail(QStringLiteral("на его месте символическая ссылка"));
        if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return fail(notAFile);
        return fail(qt_error_string(code));
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(notAFile);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool led = LeadOutputTo(fd);
    const int code = errno;
    ::close(fd);
    return led || fail(qt_error_string(code));
#elif defined(Q_OS_WIN)
    // Opened as what it is: a reparse point (a link) is not followed but refused.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()),
                                      FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(qt_error_string(int(GetLastError())));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        return fail(QStringLiteral("это не обычный файл"));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return fail(qt_error_string(errno));
    }
    const bool led = LeadOutputTo(fd);
    _close(fd);
    return led || fail(QStringLiteral("не удалось направить вывод в файл"));
#else
    Q_UNUSED(path);
    return fail(QStringLiteral("не поддерживается"));
#endif
}

void NoDisplayNeededWhenNoneIsThere()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

void ProtectWrittenFile(QFileDevice& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    if (fd < 0)
        return;
    struct stat old = {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0) {
        if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            qWarning("cannot restrict %s to its owner", qUtf8Printable(path));
        return;
    }
    struct stat written = {};
    if (::fstat(fd, &written) == 0 && written.st_dev == old.st_dev && written.st_ino == old.st_ino)
        return; // written in place: the file keeps what it has
    // The writer may not hand the file to another owner (only root may), but may keep a group
    // it belongs to.
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    if (::fchmod(fd, mode) != 0)
        qWarning("cannot give %s the rights it had", qUtf8Printable(path));
#else
    Q_UNUSED(file);
    Q_UNUSED(path);
#endif
}

void PrivateRuntimeFolderWhenNoneIsThere()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // Made readable by this user alone, as the folder must be, and removed when the program
    // ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velm-runtime-XXXXXX"));
    if (folder.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
#endif
}

bool OwnedByCurrentUser(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::geteuid();
#else
    Q_UNUSED(path);
    return true;
#endif
}

void MakePrivateFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0700)
        ::chmod(name.constData(), 0700);
#else
    Q_UNUSED(path);
#endif
}

void SwitchToRussianKeyboard()
{
#ifdef Q_OS_WIN
    // The Russian layout (0x0419), loaded when the user has not installed it, made the active
    // one of this program's windows.
    if (HKL russian = LoadKeyboardLayoutW(L"00000419", KLF_ACTIVATE))
        ActivateKeyboardLayout(russian, 0);
#else
    // Keyboard layouts belong to the desktop session on Linux; there is no call to make.
#endif
}

void AttachToCallersConsole()
{
#ifdef Q_OS_WIN
    const auto leadsSomewhere = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = leadsSomewhere(STD_OUTPUT_HANDLE), err = leadsSomewhere(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return; // led already, or started from no console (Explorer, a shortcut)
    if (!out && freopen("CONOUT$", "w", stdout))
        setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && freopen("CONOUT$", "w", stderr))
        setvbuf(stderr, nullptr, _IONBF, 0);
#endif
}

} // namespace Platform
