#pragma once

#include "paradox/paradoxtable.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace db {

// The one place where the engine reaches the Paradox reader.
std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName);

// The records of an open table as bytes, from a copy of the .db file read at open: the
// engine decodes each field straight into what SQLite holds, instead of going through a
// list of variants per record, and the copy stays as it was read whatever happens to
// the file afterwards. Field i of a record lies at table.fieldOffset(i),
// table.fieldSize(i) bytes long.
class RawRecords
{
public:
    // Null where the reader must decode the records itself: encrypted tables, fields of
    // other types than Alpha, Short, Long, AutoInc, Number, Money, Logical and Date (memos
    // and blobs live in the .mb file; the rest are rare), or a file that cannot be read.
    static std::unique_ptr<RawRecords> open(const paradox::Table &table);

    // Calls visit(record) for each record in the order of the data-block chain, as the
    // reader visits them; visit returns false to stop. Throws Failure on a damaged chain.
    template<typename Visit>
    void forEach(Visit &&visit) const
    {
        int block = m_firstBlock;
        std::vector<bool> seen(size_t(m_blocks) + 1, false);
        while (block != 0) {
            const uchar *b = blockAt(block, seen);
            const int records = recordsIn(block, b);
            const uchar *record = b + headerOfBlock;
            for (int r = 0; r < records; ++r, record += m_recordSize) {
                if (!visit(record))
                    return;
            }
            block = int(b[0] | (b[1] << 8));
        }
    }

private:
    RawRecords() = default;
    const uchar *blockAt(int block, std::vector<bool> &seen) const;
    int recordsIn(int block, const uchar *b) const;

    static constexpr int headerOfBlock = 6;
    QByteArray m_bytes;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    int m_firstBlock = 0;
    qint64 m_blocks = 0;
};

} // namespace db
