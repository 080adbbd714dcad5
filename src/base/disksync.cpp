/*
 * Forces written data out of the system's cache, for an open file and, on Unix, for a folder's
 * entries. Failures come back as the system's text rather than as exceptions, and an empty text
 * means success.
 */
#include "base/disksync.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

QString SyncToDisk(QFileDevice &file)
{
    // Qt's own buffer has to reach the system first; syncing the descriptor alone would miss bytes
    // still held in the QFileDevice.
    if (!file.flush())
        return file.errorString();
    const int fd = file.handle();
    if (fd < 0)
        return QStringLiteral("the file is not open");
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
        return QStringLiteral("Windows error %1").arg(GetLastError());
#else
    if (::fsync(fd) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#endif
    return QString();
}

QString SyncFolderToDisk(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return QString();
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int result = ::fsync(fd);
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the files in it are synced already.
    if (result != 0 && error != EINVAL && error != EROFS)
        return QString::fromLocal8Bit(std::strerror(error));
    return QString();
#endif
}
