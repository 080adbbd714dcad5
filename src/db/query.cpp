#include "db/query.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/localsql.h"
#include "db/sqlite.h"

#include <QDir>
#include <QRegularExpression>


#include <sqlite3.h>

namespace db {

Param *Params::FindParam(const QString &name)
{
    for (Param &p : m_items) {
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

Param &Params::ParamByName(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    throw Failure(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Params::AssignValues(const Params &other)
{
    for (const Param &p : other.m_items) {
        if (!p.isBound())
            continue;
        if (Param *mine = FindParam(p.Name()))
            mine->setValue(p.Value());
    }
}

Query::Query(Session &session)
    : Dataset(session)
{
}

Query::~Query()
{
    try {
        Close();
    } catch (const Failure &) {
        // Destructors never throw.
    }
}

Params &Query::Parameters()
{
    const QString current = text();
    if (current == m_paramsText && (m_params.Count() > 0 || current.isEmpty()))
        return m_params;
    Params fresh;
    try {
        for (const localsql::Token &t : localsql::tokenize(current)) {
            if (t.kind == localsql::TokenKind::Parameter && !fresh.FindParam(t.text.mid(1)))
                fresh.append(Param(t.text.mid(1)));
        }
    } catch (const Failure &) {
        // A text that does not tokenize has no parameters yet; Open reports the fault.
    }
    fresh.AssignValues(m_params);
    m_params = fresh;
    m_paramsText = current;
    return m_params;
}

QString Query::displayName() const
{
    QString shown = text().simplified();
    if (shown.size() > 80)
        shown = shown.left(77) + QLatin1String("...");
    return shown;
}

QString Query::translatedSQL()
{
    const QString where = folder();
    Engine &e = engine();
    return localsql::translate(text(), [&](const QString &name) { return e.table(where, name)->sqlRef; }).sql;
}

// SQLite refuses a change to a project table when it prepares the statement, naming the
// table by its internal name: the refusal is reported in this program's own words.
sqlite::Statement Query::prepareOver(Engine &e, const QString &sql, bool projectTables) const
{
    try {
        return sqlite::Statement(e.connection(), sql);
    } catch (const Failure &f) {
        if (projectTables && f.message().contains(QLatin1String("may not be modified")))
            throw Failure(QStringLiteral("Cannot modify project tables: %1").arg(displayName()));
        throw;
    }
}

// SQLite names a missing column by the alias it was written with ("no such column:
// T.Link_Loc"): the table file behind the alias is named too, since the likely cause is a
// table whose header lost or garbled its field names. Empty when the message is another one.
QString Query::missingColumnDetail(Engine &e, const QString &folder, const QString &message) const
{
    static const QRegularExpression missing(QStringLiteral("no such column: ([^ .]+)\\.(\\S+)"));
    const QRegularExpressionMatch match = missing.match(message);
    if (!match.hasMatch())
        return QString();
    const QString alias = match.captured(1);
    const QString field = match.captured(2);
    try {
        const localsql::Translation translation = localsql::translate(
            text(), [&](const QString &name) { return e.table(folder, name)->sqlRef; });
        for (qsizetype i = 0; i < translation.aliases.size() && i < translation.tables.size(); ++i) {
            if (translation.aliases.at(i).compare(alias, Qt::CaseInsensitive) != 0)
                continue;
            const auto info = e.table(folder, translation.tables.at(i));
            return QStringLiteral("The table %1 has no field %2; its header may be damaged, or the table is of "
                                  "another version.")
                .arg(QDir::toNativeSeparators(info->fileName), field);
        }
    } catch (const Failure &) {
        // The statement's tables cannot be looked at again: SQLite's message stands alone.
    }
    return QString();
}

QStringList Query::queryPlan()
{
    sqlite::Statement plan(engine().connection(), QStringLiteral("EXPLAIN QUERY PLAN ") + translatedSQL());
    QStringList lines;
    while (plan.next())
        lines.append(plan.text(3));
    return lines;
}

void Query::bindAll(sqlite::Statement &statement, const QVariantList &filterValues)
{
    Params &params = Parameters();
    int filterIndex = 0;
    for (int i = 1; i <= statement.parameterCount(); ++i) {
        const QString name = statement.parameterName(i);
        if (name.isEmpty()) {
            // Positional marks come only from the record filter.
            statement.bind(i, filterValues.value(filterIndex++));
            continue;
        }
        Param *p = params.FindParam(name);
        if (!p || !p->isBound())
            throw Failure(QStringLiteral("No value for parameter '%1'").arg(name));
        statement.bind(i, p->Value());
    }
}

void Query::doOpen()
{
    if (text().trimmed().isEmpty())
        throw Failure(QStringLiteral("No SQL statement given"));
    const QString where = folder();
    Engine &e = engine();
    // The same text over the same tables translates the same: only the tables are looked
    // up again, in case one was read anew or replaced.
    const QString source = text();
    bool fresh = !m_translated.sql.isEmpty() && m_translated.text == source && m_translated.folder == where;
    for (qsizetype i = 0; fresh && i < m_translated.tables.size(); ++i)
        fresh = e.table(where, m_translated.tables.at(i).first)->sqlRef == m_translated.tables.at(i).second;
    if (!fresh) {
        Translated made;
        made.text = source;
        made.folder = where;
        made.sql = localsql::translate(source, [&](const QString &name) {
                       const auto info = e.table(where, name);
                       made.readOnly = made.readOnly || info->readOnly;
                       made.tables.append({name, info->sqlRef});
                       return info->sqlRef;
                   }).sql;
        m_translated = made;
    }
    const bool readOnly = m_translated.readOnly;
    Parameters();

    m_runSql = m_translated.sql;
    m_filterValues.clear();
    std::unique_ptr<sqlite::Statement> inner;
    try {
        inner = statementFor(e, m_runSql, readOnly, m_spare);
    } catch (const Failure &f) {
        const QString detail = missingColumnDetail(e, where, f.message());
        if (detail.isEmpty())
            throw;
        throw Failure(f.message() + QStringLiteral("\r\n") + detail);
    }
    if (inner->columnCount() == 0)
        throw Failure(QStringLiteral("The statement returns no rows; use ExecSQL: %1").arg(displayName()));
    m_columns.clear();
    for (int i = 0; i < inner->columnCount(); ++i) {
        FieldDef def = parseDeclaredType(inner->columnDeclType(i));
        def.name = inner->columnName(i);
        m_columns.append(def);
    }
    if (Filtered() && !Filter().trimmed().isEmpty()) {
        const FilterSql filter = filterSql(m_columns);
        m_runSql = QStringLiteral("SELECT * FROM (%1) WHERE %2").arg(m_runSql, filter.sql);
        m_filterValues = filter.values;
        inner = statementFor(e, m_runSql, readOnly, m_spare);
    }
    bindAll(*inner, m_filterValues);
    m_statement = std::move(inner);
    m_position = -1;
    m_count = -1;
    m_loadedAt = QVector<quint32>(m_columns.size(), 0);
    ++m_generation;
    setFields(m_columns);
}

void Query::doClose()
{
    if (m_statement) {
        // Kept for the next open of the same text; reset, it reads nothing and holds no lock.
        m_statement->reset();
        m_spare = Spare{std::move(m_statement), m_runSql, m_statementGeneration};
    }
    m_position = -1;
    m_count = -1;
}

void Query::releaseStatements()
{
    m_statement.reset();
    m_spare = Spare();
    m_countSpare = Spare();
}

// The kept statement when it was prepared from this very text and no schema has changed
// since (the same text can then mean nothing else), else a newly prepared one.
std::unique_ptr<sqlite::Statement> Query::statementFor(Engine &e, const QString &sql, bool projectTables, Spare &spare)
{
    const quint64 generation = e.connection().schemaGeneration();
    m_statementGeneration = generation;
    if (spare.statement && spare.sql == sql && spare.generation == generation) {
        std::unique_ptr<sqlite::Statement> kept = std::move(spare.statement);
        spare = Spare();
        kept->reset();
        kept->clearBindings();
        return kept;
    }
    spare = Spare();
    auto statement = std::make_unique<sqlite::Statement>(prepareOver(e, sql, projectTables));
    // Preparing a statement that changes a schema moves the count itself.
    m_statementGeneration = e.connection().schemaGeneration();
    return statement;
}

bool Query::step()
{
    if (!m_statement->next()) {
        m_count = m_position + 1;
        return false;
    }
    ++m_position;
    return true;
}

bool Query::doMoveTo(int recNo)
{
    if (recNo < 0)
        return false;
    if (m_count >= 0 && recNo >= m_count)
        return false;
    if (recNo < m_position || (recNo == m_position && values().isEmpty())) {
        m_statement->reset();
        m_position = -1;
    }
    while (m_position < recNo) {
        if (!step()) {
            m_statement->reset();
            m_position = -1;
            return false;
        }
    }
    if (++m_generation == 0) {
        m_generation = 1;
        m_loadedAt.fill(0);
    }
    return true;
}

QVariant Query::fieldValue(int index) const
{
    if (index < 0 || index >= m_columns.size())
        return QVariant();
    if (m_loadedAt.value(index) != m_generation) {
        auto *self = const_cast<Query *>(this);
        if (m_position != RecNo()) {
            // The statement has moved past the end: run it again up to the current record.
            if (!self->doMoveTo(RecNo()))
                return QVariant();
        }
        self->values()[index] = currentValue(index);
        m_loadedAt[index] = m_generation;
    }
    return values().at(index);
}

// The column of the current row typed as its field: the common pairs of storage class
// and field type are converted straight from SQLite (text read as UTF-8, which SQLite
// holds, instead of making it convert to UTF-16); the rest as fromStorage() does.
QVariant Query::currentValue(int index) const
{
    sqlite3_stmt *s = m_statement->handle();
    const FieldType type = m_columns.at(index).type;
    switch (sqlite3_column_type(s, index)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::AutoInc:
            return QVariant(int(sqlite3_column_int64(s, index)));
        case FieldType::Boolean:
            return QVariant(sqlite3_column_int64(s, index) != 0);
        default:
            break;
        }
        break;
    case SQLITE_FLOAT:
        switch (type) {
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd:
            return QVariant(sqlite3_column_double(s, index));
        default:
            break;
        }
        break;
    case SQLITE_TEXT:
        switch (type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::FmtMemo: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, index));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(s, index)));
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    return fromStorage(type, m_statement->value(index));
}

bool Query::doNext()
{
    return doMoveTo(RecNo() + 1);
}

int Query::RecordCount()
{
    checkActive();
    if (m_count < 0) {
        const quint64 openGeneration = m_statementGeneration;
        std::unique_ptr<sqlite::Statement> count =
            statementFor(engine(), QStringLiteral("SELECT count(*) FROM (%1)").arg(m_runSql), false, m_countSpare);
        const quint64 countGeneration = m_statementGeneration;
        m_statementGeneration = openGeneration;
        bindAll(*count, m_filterValues);
        count->next();
        m_count = int(count->int64(0));
        count->reset();
        m_countSpare = Spare{std::move(count), QStringLiteral("SELECT count(*) FROM (%1)").arg(m_runSql), countGeneration};
    }
    return m_count;
}

int Query::ExecSQL()
{
    Close();
    if (text().trimmed().isEmpty())
        throw Failure(QStringLiteral("No SQL statement given"));
    const QString where = folder();
    Engine &e = engine();
    bool readOnly = false;
    const localsql::Translation translation = localsql::translate(text(), [&](const QString &name) {
        const auto info = e.table(where, name);
        readOnly = readOnly || info->readOnly;
        return info->sqlRef;
    });
    sqlite::Statement statement = prepareOver(e, translation.sql, readOnly);
    if (readOnly && statement.columnCount() == 0)
        throw Failure(QStringLiteral("Cannot modify project tables: %1").arg(displayName()));
    bindAll(statement, {});
    e.beginWrite();
    statement.exec();
    return e.connection().changes();
}

} // namespace db
