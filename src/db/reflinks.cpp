/*
 * Keeps the links between tables in two SQLite tables, ref_links and ref_dependents, placed in the
 * schema that holds the table itself. Readers return an empty list for non-working tables or when
 * the link table is absent. Writers create the link table when needed, delete the rows being
 * replaced, then insert the new links. Field lists are stored as one ';'-joined text per side.
 */
#include "db/reflinks.h"

#include "db/engine.h"
#include "db/localsql.h"
#include "db/sqlite.h"

namespace db {

namespace {

const QString dependencyTable = QStringLiteral("ref_links");
const QString dependentTable = QStringLiteral("ref_dependents");

// The schema is whatever precedes the last dot of sqlRef. For example, "w1.Parts" gives "w1", and
// a sqlRef with no dot gives an empty string.
QString schemaOf(const TableInfo &info)
{
    const qsizetype dot = info.sqlRef.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : info.sqlRef.left(dot);
}

bool hasTable(sqlite::Connection &connection, const QString &schema, const QString &table)
{
    sqlite::Statement find(connection, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = ?")
                                           .arg(schema));
    find.bindText(1, table);
    return find.next() && find.int64(0) > 0;
}

QList<RefLink> readLinks(Engine &engine, const TableInfo &info, const QString &table)
{
    QList<RefLink> links;
    // Only working tables carry link tables, so any other kind reads as having no links.
    if (info.kind != TableInfo::Kind::Working)
        return links;
    sqlite::Connection &connection = engine.connection();
    const QString schema = schemaOf(info);
    // A schema that has never had links written has no such table; checking first returns no links
    // instead of a "no such table" failure.
    if (!hasTable(connection, schema, table))
        return links;
    sqlite::Statement select(connection, QStringLiteral("SELECT name, master_table, detail_table, cascade_modify, "
                                                        "cascade_delete, master_fields, detail_fields FROM %1.%2")
                                             .arg(schema, localsql::quoteIdentifier(table)));
    while (select.next()) {
        RefLink link;
        link.name = select.text(0);
        link.masterTable = select.text(1);
        link.detailTable = select.text(2);
        link.cascadeModify = select.int64(3) != 0;
        link.cascadeDelete = select.int64(4) != 0;
        // SkipEmptyParts turns "A;B" into [A, B] and empty text into an empty list rather than
        // [""].
        link.masterFields = select.text(5).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        link.detailFields = select.text(6).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        links.append(link);
    }
    return links;
}

void writeLinks(Engine &engine, const TableInfo &info, const QString &table, const QString &onlyDetail,
                const QList<RefLink> &links)
{
    sqlite::Connection &connection = engine.connection();
    const QString schema = schemaOf(info);
    const QString t = schema + QLatin1Char('.') + localsql::quoteIdentifier(table);
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT, master_table TEXT, detail_table TEXT, "
                                   "cascade_modify INTEGER, cascade_delete INTEGER, master_fields TEXT, detail_fields TEXT)")
                        .arg(t));
    // An empty onlyDetail replaces every row. Otherwise only the rows of that detail table,
    // matched in any case, are replaced, so links recorded for other detail tables stay.
    if (onlyDetail.isEmpty()) {
        connection.exec(QStringLiteral("DELETE FROM %1").arg(t));
    } else {
        sqlite::Statement remove(connection, QStringLiteral("DELETE FROM %1 WHERE detail_table = ? COLLATE NOCASE").arg(t));
        remove.bindText(1, onlyDetail);
        remove.exec();
    }
    sqlite::Statement insert(connection, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?)").arg(t));
    for (const RefLink &link : links) {
        insert.bindText(1, link.name);
        insert.bindText(2, link.masterTable);
        insert.bindText(3, link.detailTable);
        insert.bindInt(4, link.cascadeModify ? 1 : 0);
        insert.bindInt(5, link.cascadeDelete ? 1 : 0);
        insert.bindText(6, link.masterFields.join(QLatin1Char(';')));
        insert.bindText(7, link.detailFields.join(QLatin1Char(';')));
        insert.exec();
        // The reset lets the single prepared insert be bound and run again for the next link.
        insert.reset();
    }
}

} // namespace

QList<RefLink> dependencies(Engine &engine, const TableInfo &detail)
{
    return readLinks(engine, detail, dependencyTable);
}

QList<RefLink> dependents(Engine &engine, const TableInfo &master)
{
    return readLinks(engine, master, dependentTable);
}

// A detail's links are written as a whole; a master's dependents are replaced one detail table at
// a time.
void setDependencies(Engine &engine, const TableInfo &detail, const QList<RefLink> &links)
{
    writeLinks(engine, detail, dependencyTable, QString(), links);
}

void setDependents(Engine &engine, const TableInfo &master, const QString &detailTable, const QList<RefLink> &links)
{
    writeLinks(engine, master, dependentTable, detailTable, links);
}

} // namespace db
