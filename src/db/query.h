#pragma once

#include "db/dataset.h"
#include "db/session.h"

#include <QVector>

#include <memory>

namespace db {

class Engine;
namespace sqlite { class Statement; }

// A named parameter of a query (:Phs), set before Open.
class Param
{
public:
    explicit Param(const QString &name = QString()) : m_name(name) {}

    QString Name() const { return m_name; }
    QVariant Value() const { return m_value; }
    bool IsNull() const { return !m_value.isValid() || m_value.isNull(); }
    bool isBound() const { return m_bound; }
    void setValue(const QVariant &value) { m_value = value; m_bound = true; }
    void setAsInteger(int value) { setValue(QVariant(value)); }
    void setAsFloat(double value) { setValue(QVariant(value)); }
    void setAsString(const QString &value) { setValue(QVariant(value)); }
    void Clear() { setValue(QVariant()); }
    int AsInteger() const { return m_value.toInt(); }
    QString AsString() const { return m_value.toString(); }

private:
    QString m_name;
    QVariant m_value;
    bool m_bound = false;
};

class Params
{
public:
    int Count() const { return int(m_items.size()); }
    Param &Items(int index) { return m_items[index]; }
    const Param &Items(int index) const { return m_items.at(index); }
    Param *FindParam(const QString &name);
    Param &ParamByName(const QString &name);       // any case; throws Failure when absent
    void AssignValues(const Params &other);        // values of same-named parameters
    void clear() { m_items.clear(); }
    void append(const Param &param) { m_items.append(param); }

private:
    QList<Param> m_items;
};

// A statement of the local SQL (see localsql.h) over the tables of one database folder.
// Results are read-only; rows are read as the cursor moves, and RecordCount counts
// them exactly on first request.
class Query : public Dataset
{
public:
    explicit Query(Session &session);
    ~Query() override;

    // The statement's lines; changing them takes effect at the next Open.
    QStringList &SQL() { return m_sql; }
    void setSQL(const QStringList &lines) { Close(); m_sql = lines; }
    // Derived from the text: one per distinct :Name, keeping values already set.
    Params &Parameters();
    Param &ParamByName(const QString &name) { return Parameters().ParamByName(name); }

    int RecordCount() override;
    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE on working tables); returns the rows changed.
    int ExecSQL();
    // The SQLite text that Open runs, and SQLite's plan for it; for diagnostics.
    QString translatedSQL();
    QStringList queryPlan();

protected:
    void doOpen() override;
    void doClose() override;
    bool doMoveTo(int recNo) override;
    bool doNext() override;
    QString displayName() const override;
    QVariant fieldValue(int index) const override;
    void releaseStatements() override;

private:
    QString text() const { return m_sql.join(QLatin1Char('\n')); }
    std::unique_ptr<sqlite::Statement> prepare(const QString &sql, const QStringList &names, const QVariantList &filterValues);
    void bindAll(sqlite::Statement &statement, const QVariantList &filterValues);
    bool step();
    sqlite::Statement prepareOver(Engine &engine, const QString &sql, bool projectTables) const;
    QVariant currentValue(int index) const;
    friend class RowCopy;

    QStringList m_sql;
    Params m_params;
    QString m_paramsText;
    QString m_runSql;
    QVariantList m_filterValues;
    std::unique_ptr<sqlite::Statement> m_statement;
    // A query opened again and again with new parameter values (one per exported product)
    // runs the same SQLite text: the statement of the last open, and that of the last
    // record count, are kept for it while no schema has changed since they were prepared.
    struct Spare
    {
        std::unique_ptr<sqlite::Statement> statement;
        QString sql;
        quint64 generation = 0;
    };
    std::unique_ptr<sqlite::Statement> statementFor(Engine &engine, const QString &sql, bool projectTables, Spare &spare);
    quint64 m_statementGeneration = 0;
    Spare m_spare;
    Spare m_countSpare;
    // The last translation, with the tables it named and what they stood for.
    QString missingColumnDetail(Engine &e, const QString &folder, const QString &message) const;
    struct Translated
    {
        QString text;
        QString folder;
        QList<std::pair<QString, QString>> tables;
        bool readOnly = false;
        QString sql;
    };
    Translated m_translated;
    QList<FieldDef> m_columns;
    int m_position = -1;          // row the statement stands on
    // Columns are converted when read: m_loadedAt[i] == m_generation when values()[i] holds the current row's.
    mutable QVector<quint32> m_loadedAt;
    quint32 m_generation = 1;
    int m_count = -1;
};

} // namespace db
