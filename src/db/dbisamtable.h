#pragma once

#include "db/table.h"

namespace db {

// A table of the other desktop table format the sortable grid knows. It keeps its own
// index definitions: an index is added by listing it in IndexDefs and restructuring
// the closed table in place (AlterTable), not by an index call of its own. It can be
// the detail of a master link: MasterFields names the leading fields of the current
// index that the master source fixes.
class DBISAMTable : public Table
{
public:
    explicit DBISAMTable(Session &session);

    // Master field names joined by ";"; empty when the table is not linked.
    QString MasterFields() const { return m_masterFields; }
    void setMasterFields(const QString &fields) { m_masterFields = fields; }
    Dataset *MasterSource() const { return m_masterSource; }
    void setMasterSource(Dataset *master) { m_masterSource = master; }

    // The fields of the current index (IndexName, else the primary index), joined by
    // ";"; empty when the table has neither.
    QString IndexFieldNames();

    // Restructures the closed table in place so that its indexes are those of
    // IndexDefs: indexes no longer listed are dropped, new ones are built. The fields
    // must be those the table has. Throws EngineError(TableBusy) while another dataset
    // holds the table open, Failure on any other error; the indexes that were changed
    // before an error stay changed.
    void AlterTable();

private:
    QString m_masterFields;
    Dataset *m_masterSource = nullptr;
};

} // namespace db
