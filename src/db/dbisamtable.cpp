/*
 * Implements a table's lookup of its current index fields and the in-place restructuring of its
 * indexes. AlterTable copies the caller's IndexDefs and FieldDefs, then refreshes them from the
 * table. It drops the indexes that vanished or changed through DeleteIndex and adds the missing
 * ones through AddIndex. Afterwards it rereads the definitions.
 */
#include "db/dbisamtable.h"

#include "base/failure.h"
#include "db/engine.h"

namespace db {

namespace {

const IndexDef *findIndex(const QList<IndexDef> &indexes, const QString &name)
{
    for (const IndexDef &def : indexes) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    }
    return nullptr;
}

bool sameIndex(const IndexDef &a, const IndexDef &b)
{
    // The field lists are joined before they are compared, so "A;B" equals "a;b"; options must
    // match exactly.
    return a.name.compare(b.name, Qt::CaseInsensitive) == 0
           && a.fieldList().join(QLatin1Char(';')).compare(b.fieldList().join(QLatin1Char(';')), Qt::CaseInsensitive) == 0
           && a.options == b.options;
}

} // namespace

DBISAMTable::DBISAMTable(Session &session)
    : Table(session)
{
}

QString DBISAMTable::IndexFieldNames()
{
    const QList<IndexDef> indexes = IndexDefs();
    // When IndexName is set but unknown, the result is empty, with no fallback to the primary
    // index.
    if (!IndexName().isEmpty()) {
        if (const IndexDef *def = findIndex(indexes, IndexName()))
            return def->fieldList().join(QLatin1Char(';'));
        return QString();
    }
    for (const IndexDef &def : indexes) {
        if (def.options & ixPrimary)
            return def.fieldList().join(QLatin1Char(';'));
    }
    return QString();
}

void DBISAMTable::AlterTable()
{
    if (Active())
        throw Failure(QStringLiteral("Cannot restructure %1 while it is open").arg(TableName()));
    const QList<FieldDef> wantedFields = FieldDefs();
    const QList<IndexDef> wanted = IndexDefs();
    // The Update calls overwrite FieldDefs and IndexDefs with what the table has, so the caller's
    // wishes are copied first.
    UpdateFieldDefs();
    UpdateIndexDefs();
    const QList<IndexDef> current = IndexDefs();
    // Put the caller's definitions back whatever happens: they are what it asked for.
    const auto restore = [&] {
        FieldDefs() = wantedFields;
        IndexDefs() = wanted;
    };
    if (FieldDefs() != wantedFields) {
        restore();
        throw Failure(QStringLiteral("Cannot restructure %1: only its indexes can change").arg(TableName()));
    }
    try {
        for (const IndexDef &def : current) {
            const IndexDef *kept = findIndex(wanted, def.name);
            // Nameless indexes, such as the primary one, are never touched; a changed index is
            // dropped here and rebuilt below with its new definition.
            if (def.name.isEmpty() || (kept && sameIndex(*kept, def)))
                continue;
            DeleteIndex(def.name);
        }
        UpdateIndexDefs();
        const QList<IndexDef> remaining = IndexDefs();
        for (const IndexDef &def : wanted) {
            if (def.name.isEmpty() || findIndex(remaining, def.name))
                continue;
            AddIndex(def.name, def.fieldList().join(QLatin1Char(';')), def.options);
        }
    } catch (...) {
        // The definitions are reread after a failure so that they show the indexes as the partial
        // change left them.
        UpdateIndexDefs();
        throw;
    }
    UpdateIndexDefs();
}

} // namespace db
