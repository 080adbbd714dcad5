#pragma once

#include "paradox/paradoxtypes.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace paradox {

// A Paradox table (.db with its .mb memo file) opened read-only. Every offset is
// checked against the file size; bad input throws Failure naming the file and the fault.
class Table
{
public:
    // folder and table name; the name may carry ".db" or not and any letter case.
    // codePageOverride > 0 replaces the code page named in the header.
    static std::unique_ptr<Table> open(const QString &folder, const QString &name, int codePageOverride = 0);
    // The same from bytes in memory (db: the .db file, mb: its .mb file or empty); name is
    // used in messages only.
    static std::unique_ptr<Table> fromData(const QByteArray &db, const QByteArray &mb, const QString &name,
                                           int codePageOverride = 0);
    // Resolves a table name to its .db file in folder (any case, with or without ".db"); empty when absent.
    static QString findFile(const QString &folder, const QString &name);

    virtual ~Table() = default;

    virtual QString fileName() const = 0;            // absolute path of the .db file
    virtual const QList<FieldDef> &fields() const = 0;
    virtual int keyFieldCount() const = 0;           // fields of the primary key (the first n)
    virtual int fileVersion() const = 0;             // 30, 35, 40, 50, 70
    virtual int codePage() const = 0;                // in use for text (header, override or 1252)
    virtual bool isEncrypted() const = 0;
    virtual qint64 recordCount() const = 0;          // as the header states it
    virtual int headerCodePage() const { return 0; }  // as the header names it; 0 when it names none
    virtual bool isWriteProtected() const { return false; }
    virtual QString memoFileName() const { return QString(); }  // the .mb file; empty when none
    // Damage found on opening that leaves every record readable (bytes past the data blocks
    // the header counts), one sentence each without the file's name; the caller says it.
    virtual QStringList damageNotes() const { return {}; }

    // Where the bytes of each field lie: a record is recordSize() bytes at the file offset
    // forEachRecordAt() reports, field i at fieldOffset(i) within it.
    virtual int recordSize() const { return 0; }
    virtual int fieldOffset(int field) const { Q_UNUSED(field); return -1; }
    virtual int fieldSize(int field) const { Q_UNUSED(field); return 0; }  // bytes in the record (BCD: 17)

    // Calls visit once per record, in the order of the data-block chain. visit returns false to stop.
    // Throws Failure on a damaged chain or blob, for an encrypted table, and, once the chain
    // is walked to its end, when it held another number of records than the header counts
    // (a broken block link loses records without any other sign).
    virtual void forEachRecord(const std::function<bool(const QVariantList &values)> &visit) = 0;
    // The same, with each record's absolute offset in the .db file (-1 where a source has none).
    virtual void forEachRecordAt(const std::function<bool(qint64 fileOffset, const QVariantList &values)> &visit);
    // The records undecoded, in the same order: visit gets each record's recordSize() bytes,
    // laid out as fieldOffset() and fieldSize() say; the bytes stay valid while the table
    // lives. Throws as forEachRecord does (and for a source that holds no bytes).
    virtual void forEachRecordBytes(const std::function<bool(const uchar *record)> &visit);
    // All records at once.
    QList<QVariantList> readAll();
};

} // namespace paradox
