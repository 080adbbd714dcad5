#pragma once

#include "db/dataset.h"
#include "db/reflinks.h"
#include "db/session.h"

#include <QHash>
#include <QVector>

#include <memory>

namespace db {

struct TableInfo;
namespace sqlite { class Statement; }

// A table of a database folder: a project's Paradox table (read-only) or a working
// table that this program creates. Without IndexName a working table runs in the
// order of its primary index, a Paradox table in the order of its file.
class Table : public Dataset
{
public:
    explicit Table(Session &session);
    ~Table() override;

    QString TableName() const { return m_tableName; }
    void setTableName(const QString &name);       // with or without ".db", any case; closes the table
    QString IndexName() const { return m_indexName; }
    void setIndexName(const QString &name);       // repositions an open table at its first record
    bool Exclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive);            // takes effect at the next Open

    // The structure used by CreateTable; filled from the table by Open and the Update calls.
    QList<FieldDef> &FieldDefs() { return m_fieldDefs; }
    QList<IndexDef> &IndexDefs() { return m_indexDefs; }
    void UpdateFieldDefs();
    void UpdateIndexDefs();

    bool Exists() const;
    // Creates the table from FieldDefs and IndexDefs, replacing any table of that name.
    void CreateTable();
    void DeleteTable();
    // On the closed table; throws EngineError(TableBusy) while a dataset holds it open.
    void AddIndex(const QString &name, const QString &fields, int options);
    void DeleteIndex(const QString &name);

    // "PARADOX" and the table level (working tables: 7).
    QString TableType();
    int TableLevel();

    // Finds the first record whose current index key (IndexName, else the primary
    // index) starts with the given value(s); positions there and returns true, or stays.
    bool FindKey(const QVariantList &keyValues);
    bool FindKey(const QVariant &keyValue) { return FindKey(QVariantList{keyValue}); }

    int RecordCount() override;
    void Append() override;                       // the new record starts with the fields' defaults
    void Post() override;
    void Delete();
    // Re-reads the record list (after rows were added behind the table's back).
    void Refresh();

    // Appends one record of stored-form values without touching the cursor; for batch moves.
    void appendRecord(const QVariantList &values);

protected:
    void doOpen() override;
    void doClose() override;
    bool doMoveTo(int recNo) override;
    bool isReadOnly() const override;
    QString displayName() const override;

private:
    std::shared_ptr<const TableInfo> resolve();
    QStringList orderFields(bool *descending = nullptr) const;
    const IndexDef *currentIndex() const;
    QString orderClause() const;
    void loadRecordIds();
    void validate(const QVariantList &values) const;
    void checkMasters(const QVariantList &values) const;
    // Carries a master row's delete (newValues null) or key change to its details, or refuses it.
    void applyToDetails(const QVariantList &oldValues, const QVariantList *newValues);
    QVariantList storedRow(qint64 id) const;
    QVariantList defaultValues() const;
    qint64 insertRow(const QVariantList &values);
    // The prepared INSERT of a whole row, and running it with the bindings set.
    sqlite::Statement &insertStatement();
    qint64 execInsert();
    // Whether a row needs none of the per-row checks of insertRow.
    bool takesRowsUnchecked() const;
    friend class RowCopy;

    QString m_tableName;
    QString m_indexName;
    bool m_exclusive = false;
    bool m_acquiredExclusive = false;
    QList<FieldDef> m_fieldDefs;
    QList<IndexDef> m_indexDefs;

    std::shared_ptr<const TableInfo> m_info;
    QVector<qint64> m_ids;
    QHash<qint64, int> m_positions;
    std::unique_ptr<sqlite::Statement> m_fetch;
    std::unique_ptr<sqlite::Statement> m_insert;
    QString m_acquired;
    QList<RefLink> m_dependencies;
    QList<RefLink> m_dependents;
};

} // namespace db
