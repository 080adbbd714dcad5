#pragma once

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QString>

// Writes all of bytes to device. A device may take only part of a write without an error
// (a file on a disk that fills up mid-way): the rest is offered again, so that the failing
// attempt leaves the system's own reason ("No space left on device") in errorString().
// Returns an empty text on success, else that reason.
inline QString writeFully(QIODevice &device, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = device.errorString();
            // QIODevice's own default text says nothing; a device that stopped taking bytes
            // without giving a reason is then described by what happened.
            if (written < 0 && !reason.isEmpty() && reason != QLatin1String("Unknown error"))
                return reason;
            return QStringLiteral("only %1 of %2 bytes could be written").arg(done).arg(bytes.size());
        }
        done += written;
    }
    return QString();
}

// Copies the file from into a new file to (replacing it). Returns an empty text on success,
// else a sentence that says which of the two files failed and the system's reason.
inline QString copyFileContents(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString());
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QStringLiteral("Unable to read %1: %2").arg(QDir::toNativeSeparators(from), source.errorString());
    QFile target(to);
    QString reason;
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        reason = target.errorString();
    else
        reason = writeFully(target, bytes);
    if (reason.isEmpty() && !target.flush())
        reason = target.errorString();
    if (reason.isEmpty())
        return QString();
    target.close();
    return QStringLiteral("Unable to write %1: %2").arg(QDir::toNativeSeparators(to), reason);
}
