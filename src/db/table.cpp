/*
 * Presents one table of a database folder as a Dataset backed by SQLite through the engine.
 * Opening resolves the table's TableInfo, acquires its file, loads its master and detail links,
 * and reads the rowids of the filtered, ordered rows into m_ids. Moving to record N fetches rowid
 * m_ids[N] with one prepared SELECT. Post and Delete validate the row, check its masters, carry or
 * refuse key changes and deletes in detail tables, and then write by rowid. m_positions maps rowid
 * to list position; it is built lazily and cleared whenever m_ids is reloaded or shifted.
 */
#include "db/table.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/localsql.h"
#include "db/sqlite.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

#include <optional>

namespace db {

using localsql::quoteIdentifier;

namespace {

// An empty name selects the primary index, or none when the table has no primary index. A name
// that matches neither an index nor a field throws Failure. The IndexDef is returned by value, so
// it stays valid if m_info is replaced.
std::optional<IndexDef> indexFor(const TableInfo &info, const QString &indexName)
{
    if (indexName.isEmpty()) {
        if (const IndexDef *primary = info.primaryIndex())
            return *primary;
        return std::nullopt;
    }
    if (const IndexDef *def = info.index(indexName))
        return *def;
    // The original engine names a single-field secondary index after its field.
    const int field = info.fieldIndex(indexName);
    // A field name that is not a declared index acts as a one-field index with options 0, so it is
    // ascending and compares case-sensitively.
    if (field >= 0)
        return IndexDef{indexName, info.fields.at(field).name, 0};
    throw Failure(QStringLiteral("Index does not exist: %1 in table %2").arg(indexName, info.tableName));
}

// The fields as the table holds them, or throws Failure when a field is missing.
QList<int> columnsOf(const TableInfo &info, const QStringList &fields)
{
    QList<int> columns;
    for (const QString &field : fields) {
        const int column = info.fieldIndex(field);
        if (column < 0)
            throw Failure(QStringLiteral("Table %1 has no field %2").arg(info.tableName, field));
        // The columns keep the order of fields, so bindKey can pair key.at(i) with columns.at(i).
        columns.append(column);
    }
    return columns;
}

// "A IS ? AND B IS ?" over the fields, with the values bound in stored form.
QString keyCondition(const TableInfo &info, const QList<int> &columns)
{
    // IS is used rather than = because IS treats NULL as equal to NULL, where = would match no
    // row.
    QStringList terms;
    for (int column : columns)
        terms.append(quoteIdentifier(info.fields.at(column).name) + QLatin1String(" IS ?"));
    return terms.join(QLatin1String(" AND "));
}

// Binds key.at(i) to parameter first + i; key needs at least as many entries as columns. Each
// value is converted for the field and then put in stored form, which is the form the column
// holds.
void bindKey(sqlite::Statement &statement, int first, const TableInfo &info, const QList<int> &columns,
             const QVariantList &key)
{
    for (int i = 0; i < columns.size(); ++i) {
        const FieldDef &def = info.fields.at(columns.at(i));
        statement.bind(first + i, toStorage(def.type, convertForField(def, key.at(i))));
    }
}

// The values of the fields, or an empty list when one of them is blank: a blank link refers to nothing.
QVariantList keyOf(const TableInfo &info, const QStringList &fields, const QVariantList &row)
{
    QVariantList key;
    for (const QString &field : fields) {
        const int column = info.fieldIndex(field);
        // A field the table lacks reads as an invalid value, so the whole link counts as blank.
        // QList::value also gives an invalid value past the end, which makes an empty row blank.
        const QVariant value = column < 0 ? QVariant() : row.value(column);
        if (!value.isValid() || value.isNull())
            return {};
        key.append(value);
    }
    return key;
}

// Prepares a new statement on every call. Returns true when at least one row of info's table
// carries the key. Throws through columnsOf when a field is missing.
bool hasMatch(sqlite::Connection &connection, const TableInfo &info, const QStringList &fields, const QVariantList &key)
{
    const QList<int> columns = columnsOf(info, fields);
    sqlite::Statement find(connection, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(info.sqlRef, keyCondition(info, columns)));
    bindKey(find, 1, info, columns, key);
    return find.next();
}

QString keyViolation(const Failure &f, const TableInfo &info)
{
    // SQLite's UNIQUE failures become a plain key violation; any other message is kept, with the
    // table name in front.
    if (f.message().contains(QLatin1String("UNIQUE constraint"), Qt::CaseInsensitive))
        return QStringLiteral("Key violation in table %1").arg(info.tableName);
    return QStringLiteral("%1: %2").arg(info.tableName, f.message());
}

} // namespace

Table::Table(Session &session)
    : Dataset(session)
{
}

Table::~Table()
{
    try {
        // Close can commit pending writes through doClose, and that commit can throw.
        Close();
    } catch (const Failure &) {
        // Destructors never throw; the commit error is lost with the object.
    }
}

void Table::setTableName(const QString &name)
{
    // Closing first means the acquired file, prepared statements and TableInfo of an open table
    // all still belong to the old name when they are released.
    Close();
    m_tableName = name;
}

void Table::setIndexName(const QString &name)
{
    // A name that compares equal ignoring case and has the same length counts as unchanged, and
    // the cursor is not moved.
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0 && m_indexName.size() == name.size())
        return;
    const QString previous = m_indexName;
    m_indexName = name;
    // On a closed table the name is only stored; doOpen checks it at the next Open.
    if (!Active())
        return;
    try {
        // The new name is checked before anything moves. On failure the previous name is restored,
        // so the table is left as it was before the exception propagates.
        indexFor(*m_info, name);
    } catch (const Failure &) {
        m_indexName = previous;
        throw;
    }
    // A pending edit is posted in the old order, and then the rowids are reloaded in the new
    // order.
    if (state() == State::Edit || state() == State::Insert)
        Post();
    loadRecordIds();
    First();
}

void Table::setExclusive(bool exclusive)
{
    m_exclusive = exclusive;
}

// An open table answers from its cached info. Otherwise the table is looked up by name, so the
// Update calls, TableType and TableLevel also work on a closed table.
std::shared_ptr<const TableInfo> Table::resolve()
{
    if (Active() && m_info)
        return m_info;
    if (m_tableName.trimmed().isEmpty())
        throw Failure(QStringLiteral("No table name given"));
    return engine().table(folder(), m_tableName);
}

QString Table::displayName() const
{
    return m_info ? m_info->tableName : m_tableName;
}

bool Table::isReadOnly() const
{
    // A closed table counts as read-only.
    return !m_info || m_info->readOnly;
}

void Table::UpdateFieldDefs()
{
    m_fieldDefs = resolve()->fields;
}

void Table::UpdateIndexDefs()
{
    m_indexDefs = resolve()->indexes;
}

bool Table::Exists() const
{
    return !Engine::findTableFile(folder(), m_tableName).isEmpty();
}

void Table::CreateTable()
{
    if (Active())
        throw Failure(QStringLiteral("Cannot create %1 while it is open").arg(m_tableName));
    // Uses FieldDefs and IndexDefs exactly as the caller left them.
    engine().createTable(folder(), m_tableName, m_fieldDefs, m_indexDefs);
}

void Table::DeleteTable()
{
    if (Active())
        throw Failure(QStringLiteral("Cannot delete %1 while it is open").arg(m_tableName));
    engine().deleteTable(folder(), m_tableName);
}

void Table::AddIndex(const QString &name, const QString &fields, int options)
{
    if (Active())
        throw Failure(QStringLiteral("Cannot add an index to %1 while it is open").arg(m_tableName));
    engine().addIndex(folder(), m_tableName, IndexDef{name, fields, options});
    // The definitions are re-read after the engine changes the table, so IndexDefs matches the
    // file.
    UpdateIndexDefs();
}

void Table::DeleteIndex(const QString &name)
{
    if (Active())
        throw Failure(QStringLiteral("Cannot delete an index of %1 while it is open").arg(m_tableName));
    engine().deleteIndex(folder(), m_tableName, name);
    UpdateIndexDefs();
}

QString Table::TableType()
{
    return resolve()->tableType;
}

int Table::TableLevel()
{
    return resolve()->level;
}

void Table::doOpen()
{
    m_info = engine().table(folder(), m_tableName);
    // The file is acquired before the structure is copied. m_acquired and m_acquiredExclusive
    // record what was taken, so doClose releases exactly that even if Exclusive changes while the
    // table is open.
    engine().acquire(m_info->fileName, m_exclusive, m_info->tableName);
    m_acquired = m_info->fileName;
    m_acquiredExclusive = m_exclusive;
    m_fieldDefs = m_info->fields;
    m_indexDefs = m_info->indexes;
    indexFor(*m_info, m_indexName);   // an unknown IndexName fails the open
    m_dependencies = dependencies(engine(), *m_info);
    m_dependents = dependents(engine(), *m_info);
    setFields(m_info->fields);
    // A single prepared fetch serves every move; doMoveTo resets it after each use.
    m_fetch = std::make_unique<sqlite::Statement>(engine().connection(),
                                                  QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(m_info->sqlRef));
    loadRecordIds();
}

void Table::doClose()
{
    // Resetting the unique_ptrs finalizes the prepared statements before the file is released.
    m_fetch.reset();
    m_insert.reset();
    m_ids.clear();
    m_positions.clear();
    // The file is released and the writes committed only while the session is active. m_acquired
    // is cleared before commitWrites, so if the commit throws, a later Close does not release the
    // file a second time.
    if (!m_acquired.isEmpty() && session().Active()) {
        engine().release(m_acquired, m_acquiredExclusive);
        m_acquired.clear();
        engine().commitWrites();
    }
    m_acquired.clear();
    m_info.reset();
    m_dependencies.clear();
    m_dependents.clear();
}

// Builds the index fields, each with LOCALSQL when the index ignores case and DESC when it is
// descending, and always ends with rowid so that equal keys keep a fixed order. For a
// case-insensitive descending index on Name the clause is the quoted Name, COLLATE LOCALSQL DESC,
// then rowid. A Paradox table without an index gives just rowid.
QString Table::orderClause() const
{
    std::optional<IndexDef> index;
    // A project table without an index chosen runs in the order of its file.
    if (!(m_info->kind == TableInfo::Kind::Paradox && m_indexName.isEmpty()))
        index = indexFor(*m_info, m_indexName);
    QStringList terms;
    if (index) {
        for (const QString &field : index->fieldList()) {
            QString term = quoteIdentifier(field);
            if (index->options & ixCaseInsensitive)
                term += QLatin1String(" COLLATE LOCALSQL");
            if (index->options & ixDescending)
                term += QLatin1String(" DESC");
            terms.append(term);
        }
    }
    terms.append(QStringLiteral("rowid"));
    return terms.join(QLatin1String(", "));
}

void Table::loadRecordIds()
{
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(m_info->sqlRef);
    FilterSql filter;
    // The filter applies only while Filtered is on and its text is not blank. Its values are bound
    // in order to parameters 1 to n.
    if (Filtered() && !Filter().trimmed().isEmpty()) {
        filter = filterSql(m_info->fields);
        sql += QLatin1String(" WHERE ") + filter.sql;
    }
    sql += QLatin1String(" ORDER BY ") + orderClause();
    sqlite::Statement select(engine().connection(), sql);
    for (int i = 0; i < filter.values.size(); ++i)
        select.bind(i + 1, filter.values.at(i));
    m_ids.clear();
    // The positions are cleared because each rowid's place may have changed.
    m_positions.clear();
    while (select.next())
        m_ids.append(select.int64(0));
}

void Table::Refresh()
{
    checkActive();
    loadRecordIds();
    // The old record number is clamped to the new list. For example, RecNo 7 with 5 rowids becomes
    // 4. An empty list gives -1, raised to 0, where doMoveTo fails, so setPosition gets true.
    const int recNo = std::min(RecNo(), int(m_ids.size()) - 1);
    setPosition(std::max(recNo, 0), !doMoveTo(std::max(recNo, 0)));
}

bool Table::doMoveTo(int recNo)
{
    // Returns false only when recNo is out of range. A rowid whose row has gone since the list was
    // loaded still returns true, with every field set to an invalid value.
    if (recNo < 0 || recNo >= m_ids.size())
        return false;
    m_fetch->bindInt(1, m_ids.at(recNo));
    QVariantList &row = values();
    if (m_fetch->next()) {
        for (int i = 0; i < m_info->fields.size(); ++i)
            row[i] = fromStorage(m_info->fields.at(i).type, m_fetch->value(i));
    } else {
        for (QVariant &v : row)
            v = QVariant();
    }
    // The reset lets the next move rebind the same statement.
    m_fetch->reset();
    return true;
}

int Table::RecordCount()
{
    checkActive();
    return int(m_ids.size());
}

bool Table::FindKey(const QVariantList &keyValues)
{
    checkActive();
    // A pending edit is posted first, so the search sees the stored data.
    if (state() == State::Edit || state() == State::Insert)
        Post();
    const std::optional<IndexDef> index = indexFor(*m_info, m_indexName);
    if (!index)
        throw Failure(QStringLiteral("Table %1 has no index to search").arg(m_info->tableName));
    const QStringList fields = index->fieldList();
    // A prefix of the index fields is allowed: with a two-field index and one value, only the
    // first field is matched.
    if (keyValues.isEmpty() || keyValues.size() > fields.size())
        throw Failure(QStringLiteral("Wrong number of key values for index %1 of %2").arg(index->name, m_info->tableName));

    QStringList terms;
    QVariantList binds;
    for (int i = 0; i < keyValues.size(); ++i) {
        const int field = m_info->fieldIndex(fields.at(i));
        const FieldDef &def = m_info->fields.at(field);
        QString term = quoteIdentifier(def.name) + QLatin1String(" IS ?");
        if (index->options & ixCaseInsensitive)
            term += QLatin1String(" COLLATE LOCALSQL");
        terms.append(term);
        binds.append(toStorage(def.type, convertForField(def, keyValues.at(i))));
    }
    // The filter is added so that only records the cursor can show are found.
    if (Filtered() && !Filter().trimmed().isEmpty()) {
        const FilterSql filter = filterSql(m_info->fields);
        terms.append(QLatin1Char('(') + filter.sql + QLatin1Char(')'));
        binds.append(filter.values);
    }
    // Ordering by orderClause makes the match the first one in cursor order.
    sqlite::Statement find(engine().connection(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
                                                      .arg(m_info->sqlRef, terms.join(QLatin1String(" AND ")), orderClause()));
    for (int i = 0; i < binds.size(); ++i)
        find.bind(i + 1, binds.at(i));
    if (!find.next())
        return false;
    const qint64 id = find.int64(0);
    // The rowid-to-position map is built here on first use, so it costs nothing until FindKey
    // needs it.
    if (m_positions.isEmpty()) {
        m_positions.reserve(m_ids.size());
        for (int i = 0; i < m_ids.size(); ++i)
            m_positions.insert(m_ids.at(i), i);
    }
    const auto it = m_positions.constFind(id);
    // A row that matches but is not in m_ids, such as one added since the last load, is treated as
    // not found.
    if (it == m_positions.constEnd())
        return false;
    setPosition(*it, !doMoveTo(*it));
    return true;
}

QVariantList Table::defaultValues() const
{
    QVariantList row(m_info->fields.size());
    for (int i = 0; i < m_info->fields.size(); ++i) {
        const FieldDef &def = m_info->fields.at(i);
        const QString text = def.defaultValue.trimmed();
        // A blank default leaves the field as an invalid, null value.
        if (text.isEmpty())
            continue;
        // TODAY and NOW, in any case, take the date or time at the moment the record starts.
        if (text.compare(QLatin1String("TODAY"), Qt::CaseInsensitive) == 0)
            row[i] = convertForField(def, QDate::currentDate());
        else if (text.compare(QLatin1String("NOW"), Qt::CaseInsensitive) == 0)
            row[i] = convertForField(def, QDateTime::currentDateTime());
        else
            row[i] = convertForField(def, def.defaultValue);
    }
    return row;
}

void Table::validate(const QVariantList &row) const
{
    for (int i = 0; i < m_info->fields.size(); ++i) {
        const FieldDef &def = m_info->fields.at(i);
        const QVariant &v = row.at(i);
        const bool isNull = !v.isValid() || v.isNull();
        if (isNull) {
            // AutoInc is exempt because insertRow fills it before validating.
            if (def.required && def.type != FieldType::AutoInc)
                throw Failure(QStringLiteral("Field '%1' must have a value (table %2)").arg(def.name, m_info->tableName));
            continue;
        }
        // TODAY and NOW bounds are worked out again for each row, at the moment of the check.
        auto bound = [&](const QString &limit) {
            const QString t = limit.trimmed().toUpper();
            if (t == QLatin1String("TODAY"))
                return convertForField(def, QDate::currentDate());
            if (t == QLatin1String("NOW"))
                return convertForField(def, QDateTime::currentDateTime());
            return convertForField(def, limit);
        };
        // When QVariant::compare finds the values unordered, the result is neither Less nor
        // Greater, so neither bound check fails.
        if (!def.minValue.isEmpty() && QVariant::compare(v, bound(def.minValue)) == QPartialOrdering::Less)
            throw Failure(QStringLiteral("Field value out of lower bound: %1 (table %2)").arg(def.name, m_info->tableName));
        if (!def.maxValue.isEmpty() && QVariant::compare(v, bound(def.maxValue)) == QPartialOrdering::Greater)
            throw Failure(QStringLiteral("Field value out of upper bound: %1 (table %2)").arg(def.name, m_info->tableName));
    }
    checkMasters(row);
}

void Table::checkMasters(const QVariantList &row) const
{
    // A blank link is skipped. A master table that cannot be resolved counts as a missing master
    // record.
    for (const RefLink &link : m_dependencies) {
        const QVariantList key = keyOf(*m_info, link.detailFields, row);
        if (key.isEmpty())
            continue;
        std::shared_ptr<const TableInfo> master;
        try {
            master = engine().table(folder(), link.masterTable);
        } catch (const Failure &) {
        }
        if (!master || !hasMatch(engine().connection(), *master, link.masterFields, key))
            throw Failure(QStringLiteral("Master record missing: %1 (table %2)").arg(link.masterTable, m_info->tableName));
    }
}

// Reads the row as stored, not from the edit buffer. Returns an empty list when the rowid is gone.
QVariantList Table::storedRow(qint64 id) const
{
    sqlite::Statement select(engine().connection(), QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(m_info->sqlRef));
    select.bindInt(1, id);
    QVariantList row;
    if (select.next()) {
        for (int i = 0; i < m_info->fields.size(); ++i)
            row.append(fromStorage(m_info->fields.at(i).type, select.value(i)));
    }
    return row;
}

// Skips a link whose old key is blank, including when oldValues is empty. On modify it also skips
// when the new key has the same stored form as the old one. A detail table that cannot be
// resolved, or that has no matching rows, is skipped too.
void Table::applyToDetails(const QVariantList &oldValues, const QVariantList *newValues)
{
    for (const RefLink &link : std::as_const(m_dependents)) {
        const QVariantList oldKey = keyOf(*m_info, link.masterFields, oldValues);
        if (oldKey.isEmpty())
            continue;
        QVariantList newKey;
        if (newValues) {
            bool same = true;
            for (const QString &field : link.masterFields) {
                const int column = m_info->fieldIndex(field);
                const FieldDef &def = m_info->fields.at(column);
                const QVariant value = convertForField(def, newValues->value(column));
                same = same && toStorage(def.type, value) == toStorage(def.type, oldValues.value(column));
                newKey.append(value);
            }
            if (same)
                continue;
        }
        std::shared_ptr<const TableInfo> detail;
        try {
            detail = engine().table(folder(), link.detailTable);
        } catch (const Failure &) {
            continue;   // the dependent table is gone, and its link with it
        }
        if (!hasMatch(engine().connection(), *detail, link.detailFields, oldKey))
            continue;
        // The link must allow a cascade for this operation, or the whole change is refused before
        // anything is written.
        if (!(newValues ? link.cascadeModify : link.cascadeDelete))
            throw Failure(QStringLiteral("Master has detail records. Cannot delete or modify. (table %1, details in %2)")
                              .arg(m_info->tableName, detail->tableName));
        const QList<int> columns = columnsOf(*detail, link.detailFields);
        engine().beginWrite();
        if (newValues) {
            QStringList sets;
            for (int column : columns)
                sets.append(quoteIdentifier(detail->fields.at(column).name) + QLatin1String(" = ?"));
            sqlite::Statement update(engine().connection(), QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                                .arg(detail->sqlRef, sets.join(QLatin1String(", ")),
                                                                     keyCondition(*detail, columns)));
            // The new key fills parameters 1 to n in SET and the old key fills n+1 to 2n in WHERE.
            // For a two-field link, ?1 and ?2 are the new values and ?3 and ?4 the old ones.
            bindKey(update, 1, *detail, columns, newKey);
            bindKey(update, int(columns.size()) + 1, *detail, columns, oldKey);
            update.exec();
        } else {
            sqlite::Statement remove(engine().connection(), QStringLiteral("DELETE FROM %1 WHERE %2")
                                                                .arg(detail->sqlRef, keyCondition(*detail, columns)));
            bindKey(remove, 1, *detail, columns, oldKey);
            remove.exec();
        }
    }
}

qint64 Table::insertRow(const QVariantList &row)
{
    if (m_info->readOnly)
        throw Failure(QStringLiteral("Cannot modify a read-only dataset: %1").arg(m_info->tableName));
    QVariantList values = row;
    for (int i = 0; i < m_info->fields.size(); ++i) {
        const FieldDef &def = m_info->fields.at(i);
        // An empty AutoInc gets the column's maximum plus one: 1 in an empty table, 42 after a
        // maximum of 41.
        if (def.type == FieldType::AutoInc && (!values.at(i).isValid() || values.at(i).isNull())) {
            sqlite::Statement next(engine().connection(), QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2")
                                                              .arg(quoteIdentifier(def.name), m_info->sqlRef));
            next.next();
            values[i] = QVariant(int(next.int64(0)));
        }
    }
    // The checks run on the row with its AutoInc values filled.
    validate(values);
    sqlite::Statement &insert = insertStatement();
    for (int i = 0; i < m_info->fields.size(); ++i)
        insert.bind(i + 1, toStorage(m_info->fields.at(i).type, values.at(i)));
    return execInsert();
}

// Prepared once per open and dropped in doClose. The values are positional, so the table's columns
// must follow the order of m_info->fields.
sqlite::Statement &Table::insertStatement()
{
    if (!m_insert) {
        QStringList marks;
        for (int i = 0; i < m_info->fields.size(); ++i)
            marks.append(QStringLiteral("?"));
        m_insert = std::make_unique<sqlite::Statement>(engine().connection(), QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                                                                  .arg(m_info->sqlRef, marks.join(QLatin1Char(','))));
    }
    return *m_insert;
}

qint64 Table::execInsert()
{
    engine().beginWrite();
    try {
        m_insert->exec();
    } catch (const Failure &f) {
        // After a failure the bindings are cleared and the error is reworded through keyViolation.
        m_insert->clearBindings();
        throw Failure(keyViolation(f, *m_info));
    }
    // The connection's last insert rowid is the rowid of the row just written.
    return engine().connection().lastInsertRowId();
}

bool Table::takesRowsUnchecked() const
{
    // True only when no check in insertRow or validate could apply: the table is writable, has no
    // master links, and no field is required, AutoInc or bounded.
    if (!m_info || m_info->readOnly || !m_dependencies.isEmpty())
        return false;
    for (const FieldDef &def : m_info->fields) {
        if (def.required || def.type == FieldType::AutoInc || !def.minValue.isEmpty() || !def.maxValue.isEmpty())
            return false;
    }
    return true;
}

void Table::appendRecord(const QVariantList &row)
{
    checkActive();
    // Runs every check of insertRow but does not add the row to m_ids, so it stays outside the
    // cursor until Refresh.
    insertRow(row);
}

void Table::Post()
{
    checkActive();
    if (state() == State::Browse)
        return;
    QVariantList row = values();
    if (state() == State::Insert) {
        const qint64 id = insertRow(row);
        // The new record is placed last whatever the index order, until the next reload. The map
        // is extended only if it was already built.
        m_ids.append(id);
        if (!m_positions.isEmpty())
            m_positions.insert(id, int(m_ids.size()) - 1);
        setState(State::Browse);
        const int recNo = int(m_ids.size()) - 1;
        setPosition(recNo, !doMoveTo(recNo));
        return;
    }
    validate(row);
    // The detail tables are changed before the master row. The old key comes from the stored row,
    // not from the edited one.
    if (!m_dependents.isEmpty())
        applyToDetails(storedRow(m_ids.at(RecNo())), &row);
    QStringList sets;
    for (const FieldDef &def : m_info->fields)
        sets.append(quoteIdentifier(def.name) + QLatin1String(" = ?"));
    sqlite::Statement update(engine().connection(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                                        .arg(m_info->sqlRef, sets.join(QLatin1String(", "))));
    for (int i = 0; i < m_info->fields.size(); ++i)
        update.bind(i + 1, toStorage(m_info->fields.at(i).type, row.at(i)));
    update.bindInt(int(m_info->fields.size()) + 1, m_ids.at(RecNo()));
    engine().beginWrite();
    try {
        update.exec();
    } catch (const Failure &f) {
        throw Failure(keyViolation(f, *m_info));
    }
    setState(State::Browse);
    // The record is re-read, so the buffer shows the stored form of what was written.
    doMoveTo(RecNo());
}

void Table::Append()
{
    Dataset::Append();
    // Dataset::Append sets the insert state, and then the buffer is replaced with the defaults.
    values() = defaultValues();
}

void Table::Delete()
{
    checkActive();
    if (isReadOnly())
        throw Failure(QStringLiteral("Cannot modify a read-only dataset: %1").arg(displayName()));
    // A record that was never posted is simply discarded.
    if (state() == State::Insert) {
        Cancel();
        return;
    }
    if (m_ids.isEmpty() || RecNo() >= m_ids.size())
        throw Failure(QStringLiteral("Cannot delete: %1 has no current record").arg(displayName()));
    // Any pending edit is dropped before the delete.
    setState(State::Browse);
    if (!m_dependents.isEmpty())
        applyToDetails(storedRow(m_ids.at(RecNo())), nullptr);
    sqlite::Statement remove(engine().connection(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_info->sqlRef));
    remove.bindInt(1, m_ids.at(RecNo()));
    engine().beginWrite();
    remove.exec();
    m_ids.remove(RecNo());
    // Every later record moves down one place, so the map is cleared. Deleting record 2 of 3
    // leaves RecNo clamped to 1.
    m_positions.clear();
    const int recNo = std::min(RecNo(), int(m_ids.size()) - 1);
    setPosition(std::max(recNo, 0), !doMoveTo(std::max(recNo, 0)));
}

} // namespace db
