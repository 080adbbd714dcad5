#pragma once

#include "base/failure.h"
#include "db/fielddefs.h"

#include <QStringList>

#include <functional>

namespace db {
class DBISAMTable;
class Query;
class Table;
}

// Raised when an index for sorting cannot be created or deleted because another
// dataset holds the table open.
class EExclusiveTableOpen : public Failure
{
public:
    EExclusiveTableOpen();
    static QString text();
};

// How the sortable grid sorts its dataset: a query by rewriting the ORDER BY clause of
// its SQL text, a table by switching it to an index on the column (created when needed).
namespace gridsort {

// The SQL lines as tokens, each ending in exactly one blank; a comma is a token of its
// own (", "); runs of blanks disappear; line breaks separate tokens.
QStringList tokenizeSQL(const QStringList &lines);
// Position of the "ORDER" "BY" pair (any case), or -1.
int findOrderBy(const QStringList &tokens);
// Removes every item of the ORDER BY list at orderBy that names field (with its
// direction and one comma); returns how many items it kept.
int removeOrderField(QStringList &tokens, const QString &field, int orderBy);
QString joinTokens(const QStringList &tokens);

// The statement of savedSQL with an ORDER BY clause that begins with field
// (upper-cased) in the given direction; earlier sort columns stay behind it. One line.
QString rewriteOrderBy(const QStringList &savedSQL, const QString &field, bool ascending);

// Rewrites the query's ORDER BY for field and reopens it at its first row. A rewrite
// that fails restores savedSQL and returns false. Throws Failure when the engine
// rejects the reopened statement (the rewritten text stays in the query).
bool sortQuery(db::Query &query, const QString &field, bool ascending, const QStringList &savedSQL);

// "_" and the 1-based position of each field of fields (";"-separated) in the table's
// field list; empty when one is not a field of the table.
QString fieldNumbers(const QList<db::FieldDef> &tableFields, const QString &fields);
// The name of the index a sort uses.
QString sortIndexName(const QList<db::FieldDef> &tableFields, const QString &field, const QString &driver,
                      bool ascending, bool caseSensitive);

struct SortIndexMatch
{
    bool found = false;   // an index of the wanted name, or a usable one, exists
    bool usable = false;  // an index with these fields and options exists
    db::IndexDef index;   // the usable index, else the one of that name
};
SortIndexMatch findSortIndex(const QList<db::IndexDef> &indexDefs, const QString &name, const QString &fields,
                             int options);

// Switches the table to an index on field in the given direction, creating the index
// (and deleting an unusable one of the same name) on the closed table. False without a
// change when the driver cannot sort on it (no primary index on a PARADOX table, an
// ASCIIDRV table, a long DBASE field) or when the unusable index of that name is
// primary or unique. Throws EExclusiveTableOpen when another dataset holds the table,
// Failure on any other engine error; the table is reopened either way.
bool sortTable(db::Table &table, const QString &field, bool ascending, const QString &driver, bool caseSensitive);

// The first fields of the linked table's current index that its master fixes, as many
// as MasterFields names, joined by ";"; empty when the table is not linked.
QString masterIndexFields(db::DBISAMTable &table);
// Whether field is one of the master fields (";"-separated, any case): the master
// link fixes the order of such a column, so a click on it changes nothing.
bool isMasterField(const QString &masterFields, const QString &field);
// The name of the index a sort of the other table format uses: the field itself for a
// plain case-sensitive ascending sort, else "SG", the field and the case and
// direction marks, at most 25 characters.
QString dbisamIndexName(const QString &field, bool ascending, bool caseSensitive, bool linked);

// The table switched to an index on field (behind the master fields when linked) in
// the given direction. A missing index is added to the index definitions and built by
// restructuring the table; a restructure that fails is reported through notify as
// "Trapped an error attempting to sort." with the error, and the sort does not
// succeed. False without a change when an unusable index of that name is primary or
// unique. Throws EExclusiveTableOpen when deleting an index finds the table busy,
// Failure on any other engine error; the table is reopened either way.
bool sortDBISAMTable(db::DBISAMTable &table, const QString &field, bool ascending, bool caseSensitive,
                     const std::function<void(const QString &message)> &notify);

// Whether the grid can sort on a field of this type.
bool isSortableType(db::FieldType type);

} // namespace gridsort
