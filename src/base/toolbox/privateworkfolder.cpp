#include "base/toolbox/privateworkfolder.h"

#include "base/nolink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <QTemporaryDir>
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QRegularExpression namePattern(const QString &baseName)
{
    return QRegularExpression(QStringLiteral("^%1-(\\d+)-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(baseName)));
}

#ifdef Q_OS_WIN

// Deletes what lies in folder, then nothing else: a link, junction or other name reparse point
// inside is removed as an entry and never entered (QDir::removeRecursively enters junctions).
// A link that cannot be removed without entering it stays, and makes the result false.
bool removeContents(const QString &folder)
{
    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        const bool folderEntry = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (IsLinkEntry(path)) {
            if (!(folderEntry ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str())))
                ok = false;
        } else if (folderEntry) {
            if (!removeContents(path) || !::RemoveDirectoryW(name.c_str()))
                ok = false;
        } else if (!::DeleteFileW(name.c_str())) {
            ok = false;
        }
    }
    return ok;
}

bool processRuns(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;   // there, but someone else's
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

#else

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Deletes what lies in the folder open as dirFd, then nothing else: entries are looked at
// with lstat semantics, so a link is unlinked and never entered.
bool removeContents(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !removeContents(sub)) {
                ok = false;
                continue;
            }
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

#endif

} // namespace

PrivateWorkFolder::~PrivateWorkFolder()
{
    remove();
}

QString PrivateWorkFolder::defaultRoot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return QDir::tempPath();
}

bool PrivateWorkFolder::create(const QString &root, const QString &baseName)
{
    remove();
    m_error.clear();
    // A temporary folder that is not there yet is made, as the shared one always was.
    QDir().mkpath(root);
    removeStale(root, baseName);
    const QString name = QStringLiteral("%1-%2-XXXXXX").arg(baseName).arg(QCoreApplication::applicationPid());
#ifdef Q_OS_WIN
    // The user's own temporary folder is not shared with other users on Windows.
    QTemporaryDir folder(QDir(root).filePath(name));
    if (!folder.isValid()) {
        m_error = folder.errorString();
        return false;
    }
    folder.setAutoRemove(false);
    m_path = QDir::toNativeSeparators(folder.path());
    return true;
#else
    // mkdtemp creates the folder exclusively (never an existing one, never through a link) with
    // the rights 0700.
    QByteArray path = QFile::encodeName(QDir(root).filePath(name));
    if (!::mkdtemp(path.data())) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_lock = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lock);
        m_lock = -1;
    }
    m_path = QFile::decodeName(path);
    return true;
#endif
}

void PrivateWorkFolder::remove()
{
    if (m_path.isEmpty())
        return;
    removeTree(m_path);
    m_path.clear();
#ifndef Q_OS_WIN
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
#endif
}

QStringList PrivateWorkFolder::removeStale(const QString &root, const QString &baseName)
{
    QStringList removed;
    if (root.isEmpty() || baseName.isEmpty())
        return removed;
    const QRegularExpression pattern = namePattern(baseName);
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry);
        if (!match.hasMatch() || processRuns(match.captured(1).toLongLong()))
            continue;
        const QString folder = QDir(root).filePath(entry);
#ifndef Q_OS_WIN
        // Only a real folder of this user; and a lock still held means a run in another
        // process namespace still uses it.
        const QByteArray path = QFile::encodeName(folder);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const bool cleared = removeContents(::dup(fd));
        ::close(fd);
        if (cleared && ::rmdir(path.constData()) == 0)
            removed << folder;
#else
        if (removeTree(folder))
            removed << folder;
#endif
    }
    return removed;
}

bool PrivateWorkFolder::removeTree(const QString &folder)
{
    if (folder.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(folder).toStdWString();
    if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if (IsLinkEntry(folder))
        return ::RemoveDirectoryW(name.c_str()) || ::DeleteFileW(name.c_str());
    return removeContents(folder) && ::RemoveDirectoryW(name.c_str());
#else
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool cleared = removeContents(fd);
    return cleared && ::rmdir(path.constData()) == 0;
#endif
}
