#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files the program reads as a whole (settings, registry files, its own records) are opened
// as regular files only: a pipe would block the read for ever and a device (or a link to
// /dev/zero) never ends. A size cap keeps a huge file from taking all memory.

// Opens fileName read-only into file when it is a regular file (links are followed). Never
// blocks on a pipe. Returns an empty text on success, else a sentence naming the file and why.
QString openRegularFile(QFile &file, const QString &fileName);

// The whole of a regular file of at most maxBytes. Throws Failure naming the file when it is
// missing, not a regular file, larger than maxBytes or unreadable.
QByteArray readRegularFile(const QString &fileName, qint64 maxBytes);

// The size caps of the files read as a whole: far beyond any real one.
constexpr qint64 MaxSettingsFileBytes = qint64(1) << 20;
constexpr qint64 MaxRegistryFileBytes = qint64(256) << 20;
