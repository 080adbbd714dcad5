/*
 * Opens and reads files that must be regular files, refusing folders, pipes, sockets and devices
 * before any read. openRegularFile does the check and the open and reports a failure as a sentence
 * instead of throwing. readRegularFile builds on it: it turns that sentence into a Failure and
 * reads the contents in steps under a byte cap. On Unix the check is made on the descriptor
 * already open, so the file checked is the file read; elsewhere it rests on QFileInfo before the
 * open.
 */
#include "base/regularfile.h"

#include "base/failure.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Paths in messages use the platform's separators, e.g. backslashes on Windows.
QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

#ifdef Q_OS_UNIX
// Names the kind of a file that is not regular, for the refusal message; any kind not matched gets
// the generic text.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}
#endif

} // namespace

QString openRegularFile(QFile &file, const QString &fileName)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a pipe with no writer would otherwise wait for one.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, before building the message can change it.
        const int error = errno;
        return QStringLiteral("Unable to read %1: %2").arg(shown(fileName), QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat status {};
    // fstat on the open descriptor checks the very file that will be read, not a name that could
    // point elsewhere by then.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("Unable to read %1: it is %2, not a file.")
            .arg(shown(fileName), kindOf(status.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is back in blocking mode here, so reads wait for data as usual;
    // AutoCloseHandle hands its closing to file once the open succeeds.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("Unable to read %1: %2").arg(shown(fileName), file.errorString());
    }
    return QString();
#else
    const QFileInfo info(fileName);
    // A missing file passes this check, so the open below reports why it cannot be read.
    if (info.exists() && !info.isFile())
        return QStringLiteral("Unable to read %1: it is %2, not a file.")
            .arg(shown(fileName), info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a device"));
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to read %1: %2").arg(shown(fileName), file.errorString());
    return QString();
#endif
}

QByteArray readRegularFile(const QString &fileName, qint64 maxBytes)
{
    QFile file;
    if (const QString problem = openRegularFile(file, fileName); !problem.isEmpty())
        throw Failure(problem);
    const qint64 size = file.size();
    if (size > maxBytes)
        throw Failure(QStringLiteral("Unable to read %1: the file holds %2 bytes, more than the %3 such a file may "
                                     "have; it is not the file it should be.")
                          .arg(shown(fileName))
                          .arg(size)
                          .arg(maxBytes));
    // Read to the end in steps, never past the cap: a file still growing is not read without end.
    QByteArray bytes;
    // Reserving the reported size spares reallocations for a file that does not change while it is
    // read.
    bytes.reserve(qsizetype(size));
    constexpr qint64 Step = 1 << 20;
    for (;;) {
        const qint64 at = bytes.size();
        // Each step asks for at most one byte more than the cap allows, so a file longer than
        // maxBytes shows itself. Example with maxBytes 2,500,000: steps of 1,048,576 and
        // 1,048,576, then want is 2,500,001 − 2,097,152 = 402,849.
        const qint64 want = qMin(Step, maxBytes + 1 - at);
        bytes.resize(qsizetype(at + want));
        const qint64 got = file.read(bytes.data() + at, want);
        if (got < 0)
            throw Failure(QStringLiteral("Unable to read %1: %2").arg(shown(fileName), file.errorString()));
        // The buffer is cut back to what was read; a short read is normal near the end.
        bytes.resize(qsizetype(at + got));
        if (bytes.size() > maxBytes)
            throw Failure(QStringLiteral("Unable to read %1: the file grew past the %2 bytes such a file may have "
                                         "while it was read.")
                              .arg(shown(fileName))
                              .arg(maxBytes));
        // want is at least 1 after the check above, so a read of zero means the end of the file.
        if (got == 0)
            break;
    }
    return bytes;
}
