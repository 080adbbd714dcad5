#pragma once

#include "paradox/paradoxtypes.h"

#include <QVariant>

// pxlib as an independent second reader and writer of Paradox tables in tests. Only the
// field types pxlib handles correctly are compared: alpha, short, long (not NULL), number,
// money, logical, date and timestamp. Other fields read as an invalid QVariant.
namespace pxlib {

bool isAvailable();

struct Table
{
    QList<paradox::FieldDef> fields;
    int fileVersion = 0;
    int codePage = 0;
    QList<QVariantList> records;
};

// Opens the file itself read-only (pxlib's own open asks for write access) and reads every
// record; text is decoded with codePage. Throws Failure when pxlib cannot read the file.
Table read(const QString &dbFile, int codePage);

// Writes an unkeyed table (file version 7) with pxlib; text is encoded with codePage.
void write(const QString &dbFile, const QList<paradox::FieldDef> &fields, const QList<QVariantList> &records,
           int codePage);

} // namespace pxlib
