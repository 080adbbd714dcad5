/*
 * Implements BatchMove::Execute, which appends each source record to the destination table. A
 * Query source goes through RowCopy; any other source is copied by building and converting one row
 * at a time. Fields are paired by position or by the Mappings lines. The destination is refreshed
 * whether the copy finishes or fails.
 */
#include "db/batchmove.h"

#include "base/failure.h"
#include "db/query.h"
#include "db/rowcopy.h"
#include "db/table.h"

#include <memory>

namespace db {

void BatchMove::Execute()
{
    // Reset first, so MovedCount reads 0 if one of the checks below throws.
    m_movedCount = 0;
    if (!m_source || !m_destination)
        throw Failure(QStringLiteral("Batch move needs a source and a destination"));
    if (!m_destination->Active())
        throw Failure(QStringLiteral("The destination table %1 is not open").arg(m_destination->TableName()));
    if (!m_source->Active())
        m_source->Open();

    struct Pair
    {
        int destination;
        int source;
    };
    QList<Pair> pairs;
    if (m_mappings.isEmpty()) {
        // Without mappings, field i goes to field i for the length of the shorter field list: with
        // 5 source fields and 3 destination fields, only the first 3 are copied.
        for (int i = 0; i < std::min(m_source->FieldCount(), m_destination->FieldCount()); ++i)
            pairs.append(Pair{i, i});
    } else {
        for (const QString &line : std::as_const(m_mappings)) {
            if (line.trimmed().isEmpty())
                continue;
            // For example, " Qty = Amount " gives destination Qty and source Amount; a line
            // without = names the same field on both sides.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString destName = (eq < 0 ? line : line.left(eq)).trimmed();
            const QString sourceName = (eq < 0 ? line : line.mid(eq + 1)).trimmed();
            const Field &dest = m_destination->FieldByName(destName);
            const Field &source = m_source->FieldByName(sourceName);
            pairs.append(Pair{dest.Index(), source.Index()});
        }
    }

    const int fieldCount = m_destination->FieldCount();
    QList<const FieldDef *> defs;
    for (int i = 0; i < fieldCount; ++i)
        defs.append(&m_destination->Fields(i).def());
    try {
        m_source->First();
        std::unique_ptr<RowCopy> copier;
        // A Query source is copied through RowCopy with the same column pairs; any other dataset
        // takes the per-row path below.
        if (auto *query = dynamic_cast<Query *>(m_source)) {
            QList<RowCopy::Column> columns;
            for (const Pair &p : std::as_const(pairs))
                columns.append(RowCopy::Column{p.destination, p.source});
            copier = std::make_unique<RowCopy>(*query, *m_destination, columns);
        }
        while (!m_source->Eof()) {
            if (copier) {
                copier->appendCurrent();
            } else {
                // Destination fields that no pair reaches stay as default-constructed, null
                // QVariants.
                QVariantList row(fieldCount);
                for (const Pair &p : std::as_const(pairs))
                    row[p.destination] = convertForField(*defs.at(p.destination), m_source->Fields(p.source).Value());
                m_destination->appendRecord(row);
            }
            ++m_movedCount;
            m_source->Next();
        }
    } catch (const Failure &) {
        // Records appended before the failure remain in the destination; it is refreshed before
        // the exception is rethrown, and MovedCount holds how many were copied.
        m_destination->Refresh();
        throw;
    }
    m_destination->Refresh();
    m_destination->First();
}

} // namespace db
