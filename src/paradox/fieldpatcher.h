#pragma once

#include "base/failure.h"
#include "base/codepage.h"
#include "paradox/paradoxtypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace paradox {

// The file is locked by another program (or another write of this one) and stayed so for as
// long as open() was told to wait.
class TableBusy : public Failure
{
public:
    using Failure::Failure;
};

// Writes new bytes over single fields of an existing .db file, in place: the file is opened
// read-write without truncation and only the given byte ranges are written; records, header,
// index and memo files are never rewritten. The file is held for the whole session: on Windows
// it is opened without sharing, elsewhere a POSIX write lock is taken (which is how Windows
// programs under Wine see each other's byte-range locks).
class FieldPatcher
{
public:
    FieldPatcher();
    ~FieldPatcher();
    FieldPatcher(const FieldPatcher &) = delete;
    FieldPatcher &operator=(const FieldPatcher &) = delete;

    // Throws Failure when the file cannot be opened for writing, and TableBusy when another
    // program holds a lock on any part of it for longer than waitMs milliseconds.
    void open(const QString &fileName, int waitMs = 0);
    bool isOpen() const;
    QByteArray readAll();
    // Writes bytes at offset; the range must lie inside the file (the file never grows).
    void write(qint64 offset, const QByteArray &bytes);
    // Flushes the written bytes to the disk.
    void flush();
    void close();

    // Whether another process holds a POSIX lock on any byte of the file (always false where
    // the platform has none). Throws Failure when the file cannot be opened.
    static bool isLockedByOtherProcess(const QString &fileName);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// The bytes a field of this type and size holds for value, as the Paradox engine stores them.
// Supports the types the write-back needs: Alpha (text in the code page, cut to the field's
// size at a character boundary and padded with zero bytes), Logical, Short, Long and Number.
// *lossless (when given) tells whether every character of a text was representable.
// Throws Failure for another type or a value the field cannot hold.
QByteArray encodeFieldValue(FieldType type, int size, const QVariant &value, const CodePage &codePage,
                            bool *lossless = nullptr);

} // namespace paradox
