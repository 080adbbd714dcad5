/*
 * Holds an existing Paradox .db file open for exclusive read-write use and writes bytes over parts
 * of it in place, and turns a QVariant into the bytes a field stores. Each platform branch defines
 * FieldPatcher::Private with the file name, kept so every error names the file, and one OS handle,
 * which the shared methods work through. open() comes first: it closes any earlier file, then
 * retries until the file is free or waitMs runs out, throwing TableBusy in that case. write()
 * checks each range against the current size, so the file never grows, and close(), also run by
 * the destructor, gives the file back. encodeFieldValue stands apart from the patcher: it fills a
 * zero-filled buffer of the field's size according to the type.
 */
#include "paradox/fieldpatcher.h"

#include "base/failure.h"
#include "paradox/paradoxformat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstring>

#include <limits>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace paradox {

namespace {

QString nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

#ifdef Q_OS_WIN

class FieldPatcher::Private
{
public:
    QString fileName;
    HANDLE handle = INVALID_HANDLE_VALUE;

    [[noreturn]] void fail(const QString &what) const
    {
        // GetLastError is read while the message is built, so fail has to be called right after
        // the call that failed, before anything else can set a new error code.
        throw Failure(QStringLiteral("%1: %2 (Windows error %3).").arg(nativeName(fileName), what).arg(GetLastError()));
    }

    qint64 size() const
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle, &size))
            fail(QStringLiteral("cannot read the file size"));
        return size.QuadPart;
    }

    void seek(qint64 offset) const
    {
        LARGE_INTEGER pos;
        pos.QuadPart = offset;
        if (!SetFilePointerEx(handle, pos, nullptr, FILE_BEGIN))
            fail(QStringLiteral("cannot seek to offset %1").arg(offset));
    }
};

void FieldPatcher::open(const QString &fileName, int waitMs)
{
    close();
    d->fileName = fileName;
    // A deadline of 0 ms has expired from the start, so waitMs 0, or a negative waitMs clamped to
    // 0, gives exactly one attempt.
    QDeadlineTimer deadline(qMax(waitMs, 0));
    // No sharing for the whole session: nobody else reads a half-written record, and an open
    // table elsewhere makes this fail instead of being written under its feet.
    for (;;) {
        // The link itself is opened, not what it points to, and refused below.
        d->handle = CreateFileW(reinterpret_cast<const wchar_t *>(nativeName(fileName).utf16()),
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // A handle that opened leaves error at 0, which is neither violation, so the loop ends on
        // success as well.
        const DWORD error = d->handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || deadline.hasExpired())
            break;
        // With waitMs 1000 this gives the first attempt plus about ten retries, 100 ms apart.
        QThread::msleep(100);
    }
    if (d->handle == INVALID_HANDLE_VALUE) {
        // The loop breaks before it sleeps, so the error code still belongs to the last
        // CreateFileW.
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            throw TableBusy(QStringLiteral("%1: the file is in use by another program.").arg(nativeName(fileName)));
        if (error == ERROR_ACCESS_DENIED)
            throw Failure(QStringLiteral("%1: the file is read-only or access is denied.").arg(nativeName(fileName)));
        d->fail(QStringLiteral("cannot open the file for writing"));
    }
    // Never through a link at the table's name: it would write wherever the link points.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(d->handle, &information))
        d->fail(QStringLiteral("cannot read the file's attributes"));
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        // The handle is closed before the throw so that a refused file is not left held.
        close();
        throw Failure(QStringLiteral("%1 is a symbolic link; the program does not write through links.").arg(nativeName(fileName)));
    }
}

bool FieldPatcher::isOpen() const
{
    return d->handle != INVALID_HANDLE_VALUE;
}

QByteArray FieldPatcher::readAll()
{
    const qint64 size = d->size();
    QByteArray data(size, Qt::Uninitialized);
    d->seek(0);
    qint64 done = 0;
    while (done < size) {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so a large file is read in pieces of at most 1 << 30
        // bytes: 3 GiB takes three calls.
        const DWORD want = DWORD(qMin<qint64>(size - done, 1 << 30));
        // A read of 0 bytes before size is reached means the file ended early; it fails instead of
        // looping forever.
        if (!ReadFile(d->handle, data.data() + done, want, &got, nullptr) || got == 0)
            d->fail(QStringLiteral("cannot read the file"));
        done += got;
    }
    return data;
}

void FieldPatcher::write(qint64 offset, const QByteArray &bytes)
{
    // The range is checked against the size the file has now: offset 100 with 8 bytes needs a file
    // of at least 108 bytes.
    if (offset < 0 || offset + bytes.size() > d->size())
        throw Failure(QStringLiteral("%1: a write at offset %2 would run past the end of the file.")
                          .arg(nativeName(d->fileName)).arg(offset));
    d->seek(offset);
    DWORD written = 0;
    // One WriteFile call carries the whole range, and a short write counts as a failure.
    if (!WriteFile(d->handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        || written != DWORD(bytes.size()))
        d->fail(QStringLiteral("cannot write at offset %1").arg(offset));
}

void FieldPatcher::flush()
{
    if (!FlushFileBuffers(d->handle))
        d->fail(QStringLiteral("cannot flush the file"));
}

void FieldPatcher::close()
{
    if (d->handle != INVALID_HANDLE_VALUE)
        CloseHandle(d->handle);
    // The handle is reset every time, so close() can run twice, as open() and the destructor do.
    d->handle = INVALID_HANDLE_VALUE;
}

#else

class FieldPatcher::Private
{
public:
    QString fileName;
    int fd = -1;

    // The error number comes in as an argument so that callers can save errno before close() or
    // other calls change it.
    [[noreturn]] void fail(const QString &what, int error) const
    {
        throw Failure(QStringLiteral("%1: %2 (%3).")
                          .arg(nativeName(fileName), what, QString::fromLocal8Bit(std::strerror(error))));
    }

    qint64 size() const
    {
        // Seeking to the end moves the file offset, which does no harm because every read and
        // write goes through pread or pwrite at an explicit offset.
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0)
            fail(QStringLiteral("cannot read the file size"), errno);
        return qint64(end);
    }
};

void FieldPatcher::open(const QString &fileName, int waitMs)
{
    close();
    d->fileName = fileName;
    const QByteArray path = QFile::encodeName(fileName);
    // Never through a link at the table's name: it would write wherever the link points.
    d->fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (d->fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw Failure(QStringLiteral("%1 is a symbolic link; the program does not write through links.").arg(nativeName(fileName)));
        if (error == EACCES || error == EROFS || error == EPERM)
            throw Failure(QStringLiteral("%1: the file is read-only or access is denied.").arg(nativeName(fileName)));
        d->fail(QStringLiteral("cannot open the file for writing"), error);
    }

    // A Windows program under Wine holds its byte-range locks as POSIX locks: any lock on any
    // byte (the engine locks far past the end of the file) means the table is in use. Another
    // write-back may hold it for a moment: that is waited for, up to waitMs.
    QDeadlineTimer deadline(qMax(waitMs, 0));
    for (;;) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        // A length of 0 from byte 0 covers the whole file and every offset past its end. F_GETLK
        // reports F_UNLCK when no other process holds a lock that conflicts.
        probe.l_len = 0;
        if (::fcntl(d->fd, F_GETLK, &probe) != 0) {
            const int error = errno;
            close();
            d->fail(QStringLiteral("cannot test the file for locks"), error);
        }
        if (probe.l_type == F_UNLCK) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0;
            lock.l_len = 0;
            // F_SETLK does not wait: a lock taken between the probe and here makes it fail with
            // EACCES or EAGAIN, which are retried.
            if (::fcntl(d->fd, F_SETLK, &lock) == 0) {
                // Linux programs lock whole files with flock(), which fcntl() does not see.
                if (::flock(d->fd, LOCK_EX | LOCK_NB) == 0)
                    return;
                const int error = errno;
                if (error != EWOULDBLOCK && error != EAGAIN && error != EINTR) {
                    close();
                    d->fail(QStringLiteral("cannot lock the file"), error);
                }
                // When flock is busy (EINTR counts as busy), the fcntl lock just taken is dropped
                // so that this program holds nothing while it waits, and the loop tries again.
                lock.l_type = F_UNLCK;
                ::fcntl(d->fd, F_SETLK, &lock);
            } else {
                const int error = errno;
                if (error != EACCES && error != EAGAIN) {
                    close();
                    d->fail(QStringLiteral("cannot lock the file"), error);
                }
            }
        }
        // The deadline is checked only after an attempt, so even an expired deadline gets one try.
        if (deadline.hasExpired()) {
            close();
            throw TableBusy(QStringLiteral("%1: another program holds a lock on the file.").arg(nativeName(fileName)));
        }
        QThread::msleep(100);
    }
}

bool FieldPatcher::isOpen() const
{
    return d->fd >= 0;
}

QByteArray FieldPatcher::readAll()
{
    // Read through the same descriptor: closing any other descriptor of this file would drop
    // the lock this one holds.
    const qint64 size = d->size();
    QByteArray data(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        // Reads at an explicit offset and retries on EINTR; 0 bytes before size is reached means
        // the file ended early and is reported as EIO.
        const ssize_t got = ::pread(d->fd, data.data() + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            d->fail(QStringLiteral("cannot read the file"), got < 0 ? errno : EIO);
        done += got;
    }
    return data;
}

void FieldPatcher::write(qint64 offset, const QByteArray &bytes)
{
    if (offset < 0 || offset + bytes.size() > d->size())
        throw Failure(QStringLiteral("%1: a write at offset %2 would run past the end of the file.")
                          .arg(nativeName(d->fileName)).arg(offset));
    qint64 done = 0;
    // pwrite may write fewer bytes than asked, so the loop carries on from where the last call
    // stopped.
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(d->fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            d->fail(QStringLiteral("cannot write at offset %1").arg(offset + done), put < 0 ? errno : EIO);
        done += put;
    }
}

void FieldPatcher::flush()
{
    if (::fsync(d->fd) != 0)
        d->fail(QStringLiteral("cannot flush the file"), errno);
}

void FieldPatcher::close()
{
    if (d->fd >= 0)
        ::close(d->fd);   // releases the lock
    d->fd = -1;
}

#endif

FieldPatcher::FieldPatcher()
    : d(std::make_unique<Private>())
{
}

FieldPatcher::~FieldPatcher()
{
    // Closing here lets the file go even when a Failure leaves the patcher without an explicit
    // close().
    close();
}

QByteArray encodeFieldValue(FieldType type, int size, const QVariant &value, const CodePage &codePage, bool *lossless)
{
    if (lossless)
        *lossless = true;
    // The buffer starts zero-filled: a value that is not valid leaves every byte 0, and a text
    // shorter than the field is padded with zeros.
    QByteArray bytes(size, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    // Every type but Alpha has a fixed width, and a field of any other size throws rather than
    // write outside its bytes.
    const auto needSize = [&](int expected) {
        if (size != expected)
            throw Failure(QStringLiteral("a %1 field of %2 bytes (the type has %3)").arg(fieldTypeName(type)).arg(size).arg(expected));
    };
    const auto outOfRange = [&] {
        return Failure(QStringLiteral("the value %1 does not fit a %2 field").arg(value.toString(), fieldTypeName(type)));
    };

    switch (type) {
    case FieldType::Alpha: {
        if (size <= 0)
            throw Failure(QStringLiteral("an Alpha field of %1 bytes cannot hold text").arg(size));
        QString text = value.toString();
        bool whole = true;
        QByteArray encoded = codePage.encode(text, &whole);
        // Cut at a character, never inside a double-byte character or a surrogate pair.
        while (encoded.size() > size) {
            // Chops one QChar, or two when the last is a low surrogate, and encodes again until
            // the bytes fit: size 3 with "abcd" (4 bytes) keeps "abc".
            text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
            encoded = codePage.encode(text, &whole);
        }
        if (lossless)
            *lossless = whole;
        std::memcpy(p, encoded.constData(), size_t(encoded.size()));
        return bytes;
    }
    case FieldType::Logical:
        needSize(1);
        // 0x81 for true and 0x80 for false; an invalid value stays 0.
        if (value.isValid())
            p[0] = value.toBool() ? 0x81 : 0x80;
        return bytes;
    case FieldType::Short: {
        needSize(2);
        if (!value.isValid())
            return bytes;
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // -32768 would read back as NULL.
        if (!ok || v < -32767 || v > 32767)
            throw outOfRange();
        format::encodeShort(p, qint16(v));
        return bytes;
    }
    case FieldType::Long: {
        needSize(4);
        if (!value.isValid())
            return bytes;
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // Refuses qint32's minimum just as Short refuses -32768, along with any value toLongLong
        // cannot convert.
        if (!ok || v <= std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw outOfRange();
        format::encodeLong(p, qint32(v));
        return bytes;
    }
    case FieldType::Number: {
        needSize(8);
        if (!value.isValid())
            return bytes;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            throw outOfRange();
        format::encodeDouble(p, v);
        return bytes;
    }
    default:
        throw Failure(QStringLiteral("values of %1 fields cannot be written").arg(fieldTypeName(type)));
    }
}

} // namespace paradox
