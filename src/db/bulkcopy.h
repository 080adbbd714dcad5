#pragma once

#include "db/fielddefs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace db {

class Session;
namespace sqlite { class Connection; }

// Registers the SQL functions that convert values for working-table fields in a statement,
// as convertForField does for one value:
// - ob_cut(text, size): the text cut to size characters; an empty text is NULL;
// - ob_money(number): rounded to four decimals; a value that is not a finite number fails;
// - ob_trim(text): the text without white space at either end (Unicode's, as QString reads it).
void registerConversionFunctions(sqlite::Connection &db);

// Appends every row of a local-SQL query to a working table in one SQLite statement, so the
// values never leave the engine. Each mapped column is converted for its field as a row
// copy (RowCopy, BatchMove) converts it: texts cut to the field's size, an empty text
// stored as NULL, currency rounded to four decimals; fields no column reaches are NULL or
// computed by an SQL expression over the converted fields. A copy that SQL cannot state
// exactly (a number into a text field, a table that checks its rows, a column missing) is
// refused by prepare(), and the caller copies row by row instead.
//
// The query's database and the table's share the session, so both are read and written on
// its one connection.
class BulkCopy
{
public:
    BulkCopy(Session &session, const QString &queryDatabase, const QStringList &querySql, const QString &tableDatabase,
             const QString &tableName);

    // The field takes the query's column of that name (any case).
    void map(const QString &field, const QString &column);
    // The field takes an SQL expression over the other fields' converted values, named by
    // their field names; the result is stored as it is.
    void compute(const QString &field, const QString &expression);
    // The project table that the query reads through (named as in the query): its scan
    // measures the copy's progress.
    void setProgressTable(const QString &tableName) { m_progressTable = tableName; }

    // Translates the query and checks every mapping; false, with why(), when the copy must
    // go row by row. Throws Failure when the query does not translate or prepare.
    bool prepare();
    QString why() const { return m_why; }
    // The statement prepare() made, for diagnostics.
    QString statement() const { return m_statement; }
    // The fields prepare() found a value for, mapped or computed; the others stay NULL.
    QStringList filledFields() const { return m_filled; }

    // Runs the copy; progress(visited, records) comes several times a second with the
    // progress table's records read so far. An exception thrown by progress stops the copy
    // and comes out of here; a failure throws Failure. Either way no row is added. Returns
    // the rows added.
    qint64 run(const std::function<void(qint64 visited, qint64 records)> &progress);

private:
    Session &m_session;
    QString m_queryDatabase;
    QStringList m_querySql;
    QString m_tableDatabase;
    QString m_tableName;
    QString m_progressTable;
    QList<std::pair<QString, QString>> m_mappings;
    QList<std::pair<QString, QString>> m_computed;
    QString m_statement;
    QString m_why;
    QStringList m_filled;
};

} // namespace db
