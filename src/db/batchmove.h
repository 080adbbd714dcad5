#pragma once

#include <QStringList>

namespace db {

class Dataset;
class Table;

// Copies every record of a source table or query into an open destination table.
class BatchMove
{
public:
    enum class Mode { Append };

    Dataset *Source() const { return m_source; }
    void setSource(Dataset *source) { m_source = source; }
    Table *Destination() const { return m_destination; }
    void setDestination(Table *destination) { m_destination = destination; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    // "DEST" or "DEST=SOURCE"; empty maps the fields by position.
    QStringList &Mappings() { return m_mappings; }

    // Appends every source record; unmapped fields stay NULL, texts are cut to their
    // fields. Throws Failure on the first record that cannot be stored: the records
    // copied before it stay, and MovedCount tells how many they are.
    void Execute();
    int MovedCount() const { return m_movedCount; }

private:
    Dataset *m_source = nullptr;
    Table *m_destination = nullptr;
    Mode m_mode = Mode::Append;
    QStringList m_mappings;
    int m_movedCount = 0;
};

} // namespace db
