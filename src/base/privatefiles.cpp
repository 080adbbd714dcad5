/*
 * Checks and creates the user's private folders and files. On Unix, lstat, mkdir and open are used
 * directly, so a link is seen rather than followed, and owner and write bits are tested against
 * the effective user. Elsewhere only QFileInfo and Qt's open modes are used. MakePrivateFolder
 * creates the missing folders 0700 and then verifies the result, and CreatePrivateFile opens with
 * O_NOFOLLOW so that a link at the name fails.
 */
#include "base/privatefiles.h"

#include "base/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_UNIX
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why an entry that lstat described is not this user's alone; empty when it is.
QString ownershipProblem(const struct stat &status, const QString &path, const char *kind)
{
    // Only write bits count here: a 0755 entry of this user passes, while 0775 or 0757 does not.
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (user number %2)").arg(shown(path)).arg(status.st_uid);
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 is a %2 other users may write to").arg(shown(path), QLatin1String(kind));
    return QString();
}
#endif

} // namespace

QString PrivateFolderProblem(const QString &folder, bool missingOk)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    // lstat describes a link itself rather than its target, so a link at the folder's name is
    // reported as one.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT && missingOk)
            return QString();
        return QStringLiteral("%1: %2").arg(shown(folder), systemError(error));
    }
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link; the program does not write through links").arg(shown(folder));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(shown(folder));
    return ownershipProblem(status, folder, "folder");
#else
    const QFileInfo info(folder);
    // Off Unix only a link or a non-folder is refused; owner and permissions are not checked.
    if (!info.exists())
        return missingOk ? QString() : QStringLiteral("%1 does not exist").arg(shown(folder));
    if (info.isSymLink() || info.isJunction())
        return QStringLiteral("%1 is a link; the program does not write through links").arg(shown(folder));
    return info.isDir() ? QString() : QStringLiteral("%1 is not a folder").arg(shown(folder));
#endif
}

QString PrivateFileProblem(const QString &fileName)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::lstat(QFile::encodeName(fileName).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(shown(fileName), systemError(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(shown(fileName));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a file").arg(shown(fileName));
    return ownershipProblem(status, fileName, "file");
#else
    const QFileInfo info(fileName);
    if (info.isSymLink() || info.isShortcut())
        return QStringLiteral("%1 is a link").arg(shown(fileName));
    return info.isFile() ? QString() : QStringLiteral("%1 is not a file").arg(shown(fileName));
#endif
}

void MakePrivateFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef Q_OS_UNIX
    // The missing folders, from the first that is missing down to folder itself.
    QStringList missing;
    // Walks up until an existing entry or a link is met. For /a/b/c with only /a present, missing
    // becomes /a/b then /a/b/c. A dangling link stops the walk, so nothing is created over it, and
    // a path equal to its parent (the root) ends it.
    for (QString at = clean; !QFileInfo(at).exists() && !QFileInfo(at).isSymLink(); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &path : std::as_const(missing)) {
        // Each folder is made 0700; EEXIST is let through because the check after the loop still
        // judges the final folder.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throw Failure(QStringLiteral("Cannot create the folder %1: %2.").arg(shown(path), systemError(errno)));
    }
#else
    if (!QDir().mkpath(clean))
        throw Failure(QStringLiteral("Cannot create the folder %1.").arg(shown(clean)));
#endif
    // The final folder is checked even when it was just created, which catches one that already
    // existed as a link, as another user's, or open to others for writing.
    if (const QString problem = PrivateFolderProblem(clean); !problem.isEmpty())
        throw Failure(QStringLiteral("The private folder cannot be used: %1. Remove it (or move it away), or give "
                                     "each user a folder of their own, and try again.")
                          .arg(problem));
}

QString CreatePrivateFile(QFile &file, const QString &fileName, bool exclusive)
{
#ifdef Q_OS_UNIX
    // O_NOFOLLOW makes open fail with ELOOP when the name itself is a link. exclusive adds O_EXCL,
    // so an existing file is refused; otherwise O_APPEND keeps what is already there.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_APPEND);
    const int fd = ::open(QFile::encodeName(fileName).constData(), flags, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return QStringLiteral("%1 is a symbolic link; the program does not write through links").arg(shown(fileName));
        return systemError(error);
    }
    // A file of an earlier version may be open to others: it becomes the user's alone.
    struct stat status {};
    // A file this user owns that has any group or other permission bit is narrowed to 0600.
    if (!exclusive && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077))
        ::fchmod(fd, 0600);
    // AutoCloseHandle gives fd to file, which then closes it. If the open fails, file does not
    // take it, so it is closed here.
    if (!file.open(fd, exclusive ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
#else
    file.setFileName(fileName);
    // NewOnly refuses an existing file, as O_EXCL does on Unix.
    if (!file.open(exclusive ? QIODevice::NewOnly : QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    return QString();
#endif
}
