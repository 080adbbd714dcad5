#pragma once

#include "db/fielddefs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace db {
class Query;
class Session;
namespace sqlite { class Statement; }
} // namespace db

// One of the export's queries run the way a long export needs it: its text translated and
// prepared once over the working tables, then run again for each parameter value (once per
// product), its rows read to the end without being counted first, and its values taken as
// SQLite holds them instead of one QVariant each. The values read the same as the query's
// fields give them. A fault comes as a Failure with the text opening the query gives.
class ExportRows
{
public:
    ExportRows(db::Query &query, db::Session &session);
    ~ExportRows();
    ExportRows(const ExportRows &) = delete;
    ExportRows &operator=(const ExportRows &) = delete;

    // Runs the statement from its start, with its one parameter set to value when given.
    void run();
    void run(int parameter);
    // Moves to the next row; false at the end.
    bool next();
    // The number of rows the statement gives for the parameter, counted by SQLite.
    qint64 count(int parameter);

    // The statement's columns, preparing it first.
    int columnCount();
    // The index of the column of that name (any case), preparing the statement first; throws
    // Failure when there is none.
    int column(QLatin1StringView name);

    // The value as the query's field gives it (Field::Value).
    QVariant value(int column) const;
    // The text as the field gives it (Field::AsString), in UTF-8: straight from SQLite for a
    // text column, else converted into scratch. NULL reads empty.
    QByteArrayView utf8(int column, QByteArray &scratch) const;
    QString text(int column) const;
    // A number column as a double, when it holds one (NULL reads 0); false when the value
    // must be read through value() (a text, or a type the field converts).
    bool number(int column, double &result) const;
    // An integer column (NULL reads 0), through value() for anything else.
    qint64 integer(int column) const;

private:
    void prepare();

    db::Query &m_query;
    db::Session &m_session;
    std::unique_ptr<db::sqlite::Statement> m_statement;
    std::unique_ptr<db::sqlite::Statement> m_count;
    QList<db::FieldDef> m_columns;
};
