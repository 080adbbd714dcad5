#include "db/paradoxvtab.h"

#include "base/failure.h"
#include "base/codepage.h"
#include "paradox/paradoxformat.h"
#include "paradox/paradoxtable.h"
#include "db/fielddefs.h"
#include "db/localsql.h"
#include "db/paradoxsource.h"
#include "db/sqlite.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

namespace {

using namespace paradox::format;

struct Column
{
    paradox::FieldType type;
    int offset;
    int size;
};

// How a column's values are looked up: by their integer, their number or their text.
enum class KeyKind { None, Integer, Real, Text };

KeyKind keyKind(paradox::FieldType type)
{
    switch (type) {
    case paradox::FieldType::Short:
    case paradox::FieldType::Long:
    case paradox::FieldType::AutoInc:
        return KeyKind::Integer;
    case paradox::FieldType::Number:
    case paradox::FieldType::Money:
        return KeyKind::Real;
    case paradox::FieldType::Alpha:
        return KeyKind::Text;
    default:
        return KeyKind::None;
    }
}

bool isAscii(const uchar *p, qsizetype length)
{
    uchar any = 0;
    for (qsizetype i = 0; i < length; ++i)
        any |= p[i];
    return !(any & 0x80);
}

quint64 realKey(double d)
{
    if (d == 0)
        d = 0;   // one key for 0 and -0
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

quint64 textKey(std::string_view text)
{
    return quint64(std::hash<std::string_view>{}(text));
}

// The records' positions grouped by one column's value, in record order within a value.
// Texts are grouped by a hash of their bytes: SQLite checks every row it is given
// against the condition again, so a shared hash costs a comparison, never a wrong row.
struct Lookup
{
    // Integers that lie close together (keys and the links to them) are found without a
    // search: the records of value base + i are positions[starts[i]] .. positions[starts[i + 1]] - 1.
    bool dense = false;
    qint64 base = 0;
    std::vector<quint32> starts;
    // Other values: sorted keys with the positions parallel to them.
    std::vector<quint64> keys;
    std::vector<quint32> positions;
    std::vector<quint32> nulls;       // records where the field is empty
    size_t distinct = 0;              // values that occur

    // The records whose key is key: count entries from the pointer returned.
    const quint32 *find(quint64 key, size_t &count) const
    {
        if (dense) {
            // Unsigned: a key below base wraps to past the end (starts holds at least two).
            const quint64 i = key - quint64(base);
            if (i >= quint64(starts.size() - 1)) {
                count = 0;
                return nullptr;
            }
            count = starts[i + 1] - starts[i];
            return positions.data() + starts[i];
        }
        const auto [from, to] = std::equal_range(keys.begin(), keys.end(), key);
        count = size_t(to - from);
        return positions.data() + (from - keys.begin());
    }
};

// A value decoded by the reader, in the form SQLite receives it.
struct Cell
{
    enum Kind : quint8 { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;   // UTF-8 for texts
};

QByteArray isoDate(const QDate &d)
{
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QByteArray(buffer, length);
}

Cell textCell(const QString &text)
{
    Cell c;
    if (!text.isEmpty()) {
        c.kind = Cell::Text;
        c.bytes = text.toUtf8();
    }
    return c;
}

// A field value as the engine stores it: empty texts and blobs are NULL, dates are
// "yyyy-MM-dd", logicals 0 and 1, times and timestamps their stored text.
Cell storedCell(FieldType type, const QVariant &value)
{
    Cell c;
    if (!value.isValid() || value.isNull())
        return c;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FmtMemo:
        return textCell(value.toString());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
        c.kind = Cell::Integer;
        c.integer = value.toLongLong();
        return c;
    case FieldType::Boolean:
        c.kind = Cell::Integer;
        c.integer = value.toBool() ? 1 : 0;
        return c;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        c.kind = Cell::Real;
        c.real = value.toDouble();
        return c;
    case FieldType::Date:
        c.kind = Cell::Text;
        c.bytes = isoDate(value.toDate());
        return c;
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Bytes:
        c.bytes = value.toByteArray();
        c.kind = c.bytes.isEmpty() ? Cell::Null : Cell::Blob;
        return c;
    default:
        break;
    }
    const QVariant stored = toStorage(type, value);
    switch (stored.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        c.kind = Cell::Integer;
        c.integer = stored.toLongLong();
        return c;
    case QMetaType::Double:
        c.kind = Cell::Real;
        c.real = stored.toDouble();
        return c;
    case QMetaType::QByteArray:
        c.kind = Cell::Blob;
        c.bytes = stored.toByteArray();
        return c;
    default:
        c.kind = Cell::Text;
        c.bytes = stored.toString().toUtf8();
        return c;
    }
}

// What a table's files looked like when a copy was read: a copy is shared only while they
// are unchanged.
struct FileStamp
{
    struct Times
    {
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        // Where the system tells them: the times to the nanosecond and the file's identity,
        // so that a file rewritten within a millisecond, or replaced, reads as changed.
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const Times &) const = default;
    };
    QString fileName;
    Times file;
    Times memo;

    bool operator==(const FileStamp &) const = default;
};

FileStamp::Times timesOf(const QString &fileName)
{
    FileStamp::Times times;
    if (fileName.isEmpty())
        return times;
    const QFileInfo info(fileName);
    times.size = info.size();
    times.modified = info.lastModified();
    times.changed = info.metadataChangeTime();
#ifdef Q_OS_LINUX
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) == 0) {
        times.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        times.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        times.inode = quint64(status.st_ino);
    }
#endif
    return times;
}

FileStamp stampOf(const paradox::Table &source)
{
    FileStamp stamp;
    stamp.fileName = QFileInfo(source.fileName()).absoluteFilePath();
    stamp.file = timesOf(stamp.fileName);
    stamp.memo = timesOf(source.memoFileName());
    return stamp;
}

} // namespace

struct ParadoxSnapshot
{
    // Either the records as bytes (tables of the plain field types) or every value
    // decoded by the reader (the rest).
    std::vector<std::vector<Cell>> rows;
    bool decoded = false;
    LargeBuffer bytes;   // the records
    // Where the file's blocks follow each other (as good as always), the records are moved
    // together in their order at packed, recordSize bytes each; else records lists where
    // each lies in the file's bytes.
    const uchar *packed = nullptr;
    size_t recordSize = 0;
    std::vector<const uchar *, LargeAllocator<const uchar *>> records;
    size_t count = 0;
    std::vector<Column> columns;
    CodePage codePage;
    QByteArray schema;
    int uniqueColumn = -1;   // the single key field of a keyed table
    QStringList fieldNames;  // by column, for messages
    int keyFieldCount = 0;
    // What the copy was made from: a connection that loads the same file unchanged
    // shares it (see SnapshotCache).
    FileStamp stamp;
    QList<FieldType> types;   // the engine's field types a decoded copy was made with

    // One snapshot serves the connections of several threads at once: everything above is
    // fixed once it is made; the lookups are made once, on first use, whichever thread
    // asks first, and the estimates under a lock.
    struct LookupSlot
    {
        // Not std::call_once: where the C++ library builds it on pthread_once (MinGW's), a
        // call that throws leaves the flag "in progress", and the next use waits forever.
        std::mutex making;
        std::atomic<const Lookup *> ready{nullptr};
        std::unique_ptr<Lookup> made;
    };
    std::unique_ptr<LookupSlot[]> lookups;
    mutable std::mutex estimating;
    std::vector<double> rowsPerValue;   // estimates by column, 0 until made

    size_t size() const { return decoded ? rows.size() : count; }
    const uchar *record(size_t position) const { return packed ? packed + position * recordSize : records[position]; }

    bool hasLookup(int column) const { return lookups[size_t(column)].ready.load(std::memory_order_acquire) != nullptr; }

    // How many records one value of the column finds, on average: counted in the
    // column's lookup once made, else estimated from a sample of runs of neighbouring
    // records (neighbours, because the lines of one item tend to lie together).
    double valueRows(int column)
    {
        const std::lock_guard<std::mutex> lock(estimating);
        double &estimate = rowsPerValue[size_t(column)];
        if (estimate > 0)
            return estimate;
        const size_t n = size();
        if (const Lookup *made = lookups[size_t(column)].ready.load(std::memory_order_acquire)) {
            const size_t found = n - made->nulls.size();
            estimate = made->distinct == 0 ? 1 : double(found) / double(made->distinct);   // counted, not sampled
            return estimate;
        }
        std::vector<quint64> keys;
        {
            constexpr size_t runs = 128;
            constexpr size_t runLength = 16;
            QByteArray buffer;
            const size_t step = n <= runs * runLength ? runLength : n / runs;
            for (size_t start = 0; start < n; start += step) {
                for (size_t i = start; i < std::min(n, start + runLength); ++i) {
                    quint64 key;
                    if (recordKey(column, i, key, buffer))
                        keys.push_back(key);
                }
            }
            std::sort(keys.begin(), keys.end());
        }
        const double sampled = double(keys.size());
        double distinct = 0;
        double once = 0;
        for (size_t i = 0; i < keys.size();) {
            size_t j = i + 1;
            while (j < keys.size() && keys[j] == keys[i])
                ++j;
            ++distinct;
            if (j - i == 1)
                ++once;
            i = j;
        }
        if (distinct == 0) {
            estimate = 1;
        } else if (sampled >= double(n)) {
            estimate = sampled / distinct;   // counted, not sampled
        } else if (once == distinct) {
            estimate = 1;                    // no value seen twice: a key in all but name
        } else {
            // Values seen once stand for many unseen ones (the GEE estimate of the number
            // of distinct values); those seen repeatedly are likely all there are.
            const double all = std::sqrt(double(n) / sampled) * once + (distinct - once);
            estimate = std::max(1.0, double(n) / all);
        }
        return estimate;
    }

    // The text of an Alpha field in UTF-8: in place when it is ASCII, else decoded into
    // buffer. Empty for an empty field.
    std::string_view text(const Column &c, const uchar *record, QByteArray &buffer) const
    {
        const uchar *p = record + c.offset;
        const auto *end = static_cast<const uchar *>(std::memchr(p, 0, size_t(c.size)));
        const qsizetype length = end ? end - p : c.size;
        if (length == 0)
            return {};
        if (isAscii(p, length))
            return {reinterpret_cast<const char *>(p), size_t(length)};
        buffer = codePage.decode(reinterpret_cast<const char *>(p), length).toUtf8();
        return {buffer.constData(), size_t(buffer.size())};
    }

    // The key of a record's field; false when the field is empty.
    bool recordKey(int column, size_t position, quint64 &key, QByteArray &buffer) const
    {
        const Column &c = columns[size_t(column)];
        if (decoded) {
            const Cell &cell = rows[position][size_t(column)];
            switch (cell.kind) {
            case Cell::Integer:
                key = keyKind(c.type) == KeyKind::Real ? realKey(double(cell.integer)) : quint64(cell.integer);
                return true;
            case Cell::Real:
                key = realKey(cell.real);
                return true;
            case Cell::Text:
                key = textKey(std::string_view(cell.bytes.constData(), size_t(cell.bytes.size())));
                return true;
            default:
                return false;
            }
        }
        const uchar *record = this->record(position);
        const uchar *p = record + c.offset;
        switch (c.type) {
        case paradox::FieldType::Short:
            if (p[0] == 0 && p[1] == 0)
                return false;
            key = quint64(qint64(decodeShort(p)));
            return true;
        case paradox::FieldType::Long:
        case paradox::FieldType::AutoInc:
            if (isAllZero(p, 4))
                return false;
            key = quint64(qint64(decodeLong(p)));
            return true;
        case paradox::FieldType::Number:
        case paradox::FieldType::Money:
            if (isAllZero(p, 8))
                return false;
            key = realKey(decodeDouble(p));
            return true;
        case paradox::FieldType::Alpha: {
            const std::string_view t = text(c, record, buffer);
            if (t.empty())
                return false;
            key = textKey(t);
            return true;
        }
        default:
            return false;
        }
    }

    // The column's lookup, made on first use. A failure (out of memory) leaves none made,
    // and the next use tries again.
    const Lookup &lookup(int column)
    {
        LookupSlot &slot = lookups[size_t(column)];
        if (const Lookup *ready = slot.ready.load(std::memory_order_acquire))
            return *ready;
        const std::lock_guard<std::mutex> lock(slot.making);
        if (!slot.made) {
            slot.made = makeLookup(column);
            slot.ready.store(slot.made.get(), std::memory_order_release);
        }
        return *slot.made;
    }

    std::unique_ptr<Lookup> makeLookup(int column) const
    {
        auto made = std::make_unique<Lookup>();
        const size_t n = size();
        QByteArray buffer;
        if (keyKind(columns[size_t(column)].type) == KeyKind::Integer) {
            // Integers spread over no more than about twice their count: sorted by counting.
            qint64 low = std::numeric_limits<qint64>::max();
            qint64 high = std::numeric_limits<qint64>::min();
            size_t found = 0;
            for (size_t i = 0; i < n; ++i) {
                quint64 key;
                if (recordKey(column, i, key, buffer)) {
                    low = std::min(low, qint64(key));
                    high = std::max(high, qint64(key));
                    ++found;
                } else {
                    made->nulls.push_back(quint32(i));
                }
            }
            // Field values are 32-bit: the span cannot overflow.
            const quint64 span = found ? quint64(high - low) + 1 : 0;
            if (found && span <= 2 * quint64(found) + 1024) {
                made->dense = true;
                made->base = low;
                made->starts.assign(size_t(span) + 1, 0);
                for (size_t i = 0; i < n; ++i) {
                    quint64 key;
                    if (recordKey(column, i, key, buffer))
                        ++made->starts[size_t(key - quint64(low)) + 1];
                }
                for (size_t v = 1; v < made->starts.size(); ++v) {
                    if (made->starts[v])
                        ++made->distinct;
                    made->starts[v] += made->starts[v - 1];
                }
                made->positions.resize(found);
                std::vector<quint32> next(made->starts.begin(), made->starts.end() - 1);
                for (size_t i = 0; i < n; ++i) {
                    quint64 key;
                    if (recordKey(column, i, key, buffer))
                        made->positions[next[size_t(key - quint64(low))]++] = quint32(i);
                }
                return made;
            }
            made->nulls.clear();
        }
        std::vector<std::pair<quint64, quint32>> pairs;
        pairs.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            quint64 key;
            if (recordKey(column, i, key, buffer))
                pairs.emplace_back(key, quint32(i));
            else
                made->nulls.push_back(quint32(i));
        }
        std::sort(pairs.begin(), pairs.end());
        made->keys.reserve(pairs.size());
        made->positions.reserve(pairs.size());
        for (const auto &[key, position] : pairs) {
            if (made->keys.empty() || made->keys.back() != key)
                ++made->distinct;
            made->keys.push_back(key);
            made->positions.push_back(position);
        }
        return made;
    }

    // The message for a number field holding NaN or an infinity: the file, the record by its
    // key fields (or its place), the field and the value.
    QString notFiniteText(int column, size_t position, double value) const
    {
        QStringList key;
        QByteArray buffer;
        for (int i = 0; i < keyFieldCount && i < int(columns.size()) && i < 3; ++i) {
            QString shown;
            if (decoded) {
                const Cell &cell = rows[position][size_t(i)];
                if (cell.kind == Cell::Integer)
                    shown = QString::number(cell.integer);
                else if (cell.kind == Cell::Real)
                    shown = QString::number(cell.real);
                else if (cell.kind == Cell::Text)
                    shown = QStringLiteral("\"%1\"").arg(QString::fromUtf8(cell.bytes));
            } else {
                const uchar *record = this->record(position);
                const Column &c = columns[size_t(i)];
                const uchar *p = record + c.offset;
                if (c.type == paradox::FieldType::Alpha) {
                    const std::string_view t = text(c, record, buffer);
                    shown = QStringLiteral("\"%1\"").arg(QString::fromUtf8(t.data(), qsizetype(t.size())));
                } else if (c.type == paradox::FieldType::Short && !isAllZero(p, 2)) {
                    shown = QString::number(decodeShort(p));
                } else if ((c.type == paradox::FieldType::Long || c.type == paradox::FieldType::AutoInc) && !isAllZero(p, 4)) {
                    shown = QString::number(decodeLong(p));
                } else if ((c.type == paradox::FieldType::Number || c.type == paradox::FieldType::Money) && !isAllZero(p, 8)) {
                    shown = QString::number(decodeDouble(p));
                }
            }
            if (!shown.isEmpty())
                key << QStringLiteral("%1 %2").arg(fieldNames.value(i), shown);
        }
        const QString record = key.isEmpty() ? QStringLiteral("record %1").arg(position + 1)
                                             : QStringLiteral("record %1 (%2)").arg(position + 1).arg(key.join(QStringLiteral(", ")));
        const QString what = std::isnan(value) ? QStringLiteral("NaN, not a number")
                                               : value < 0 ? QStringLiteral("minus infinity") : QStringLiteral("infinity");
        return QStringLiteral("%1: %2: the field %3 holds %4; the table is damaged. Correct the value in Quantra.")
            .arg(QDir::toNativeSeparators(stamp.fileName), record, fieldNames.value(column), what);
    }

    // A field's value as SQLite receives it.
    void result(sqlite3_context *context, int column, size_t position, QByteArray &buffer) const
    {
        if (decoded) {
            const Cell &cell = rows[position][size_t(column)];
            switch (cell.kind) {
            case Cell::Null: sqlite3_result_null(context); return;
            case Cell::Integer: sqlite3_result_int64(context, cell.integer); return;
            case Cell::Real:
                if (!std::isfinite(cell.real))
                    throw Failure(notFiniteText(column, position, cell.real));
                sqlite3_result_double(context, cell.real);
                return;
            case Cell::Text:
                sqlite3_result_text(context, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT);
                return;
            case Cell::Blob:
                sqlite3_result_blob(context, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_TRANSIENT);
                return;
            }
            return;
        }
        const uchar *record = this->record(position);
        const Column &c = columns[size_t(column)];
        const uchar *p = record + c.offset;
        switch (c.type) {
        case paradox::FieldType::Alpha: {
            const std::string_view t = text(c, record, buffer);
            if (t.empty())
                sqlite3_result_null(context);
            else
                // A text read in place lives as long as the snapshot, which outlives every
                // statement over it: SQLite need not copy it.
                sqlite3_result_text(context, t.data(), int(t.size()),
                                    t.data() == buffer.constData() ? SQLITE_TRANSIENT : SQLITE_STATIC);
            return;
        }
        case paradox::FieldType::Short:
            if (p[0] == 0 && p[1] == 0)
                sqlite3_result_null(context);
            else
                sqlite3_result_int(context, decodeShort(p));
            return;
        case paradox::FieldType::Long:
        case paradox::FieldType::AutoInc:
            if (isAllZero(p, 4))
                sqlite3_result_null(context);
            else
                sqlite3_result_int(context, decodeLong(p));
            return;
        case paradox::FieldType::Number:
        case paradox::FieldType::Money:
            if (isAllZero(p, 8)) {
                sqlite3_result_null(context);
            } else {
                // SQLite would store NaN as NULL, which reads as 0: a damaged quantity would go
                // out as nothing. NaN and the infinities are refused here, where the file,
                // the record and the field are known.
                const double value = decodeDouble(p);
                if (!std::isfinite(value))
                    throw Failure(notFiniteText(column, position, value));
                sqlite3_result_double(context, value);
            }
            return;
        case paradox::FieldType::Logical:
            if (p[0] == 0)
                sqlite3_result_null(context);
            else
                sqlite3_result_int(context, (p[0] & 0x7F) != 0 ? 1 : 0);
            return;
        case paradox::FieldType::Date: {
            const qint32 days = isAllZero(p, 4) ? 0 : decodeLong(p);
            const QDate date = days > 0 ? QDate::fromJulianDay(days + JulianDayOfDayZero) : QDate();
            if (!date.isValid()) {
                sqlite3_result_null(context);
                return;
            }
            char text[16];
            const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
            sqlite3_result_text(context, text, length, SQLITE_TRANSIENT);
            return;
        }
        default:
            // readPlainTable offers no table with other types.
            sqlite3_result_null(context);
            return;
        }
    }
};

// A table as one connection has it: the snapshot, which connections may share, and how
// far this connection's full scans of it have come.
struct RegisteredTable
{
    std::shared_ptr<ParadoxSnapshot> snapshot;
    // Records visited by full scans so far: how far a long statement that reads the whole
    // table has come. Written by the connection's own thread only.
    std::atomic<quint64> scanned{0};
};

struct ParadoxVirtualTables
{
    QHash<QByteArray, std::shared_ptr<RegisteredTable>> tables;   // by the table's own name
};

namespace {

// The copies of project tables in memory, one per file for the whole process: the
// connections of the working-table build, each on its own thread, read the same tables.
// Holds them weakly: a copy goes when the last connection drops its table.
class SnapshotCache
{
public:
    struct Slot
    {
        std::mutex loading;   // one thread reads a file while another waits for its copy
        std::weak_ptr<ParadoxSnapshot> snapshot;   // under the cache's lock (see copyIn, keep)
    };

    static SnapshotCache &instance()
    {
        static SnapshotCache cache;
        return cache;
    }

    int copies()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count_if(m_slots.begin(), m_slots.end(), [](const auto &slot) {
            return !slot.second->snapshot.expired();
        }));
    }

    std::shared_ptr<ParadoxSnapshot> copyIn(Slot &slot)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return slot.snapshot.lock();
    }

    void keep(Slot &slot, const std::shared_ptr<ParadoxSnapshot> &snapshot)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        slot.snapshot = snapshot;
    }

    std::shared_ptr<Slot> slot(const QString &fileName)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_slots.begin(); it != m_slots.end();) {
            if (it->second.use_count() == 1 && it->second->snapshot.expired())
                it = m_slots.erase(it);
            else
                ++it;
        }
        std::shared_ptr<Slot> &slot = m_slots[fileName];
        if (!slot)
            slot = std::make_shared<Slot>();
        return slot;
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<Slot>> m_slots;
};

struct VTab
{
    sqlite3_vtab base;   // first: SQLite hands this pointer around
    std::shared_ptr<RegisteredTable> table;
    ParadoxVirtualTables *tables;
    QByteArray name;
};

struct Cursor
{
    sqlite3_vtab_cursor base;   // first
    ParadoxSnapshot *snapshot = nullptr;
    std::atomic<quint64> *scanned = nullptr;
    // The rows to visit: positions first..first+count-1, or the count entries of list.
    const quint32 *list = nullptr;
    size_t first = 0;
    size_t count = 0;
    size_t index = 0;
    bool fullScan = false;
    // A full scan that passes over the records whose text in filterColumn is not filterText.
    int filterColumn = -1;
    QByteArray filterText;
    QByteArray buffer;

    quint32 position() const { return list ? list[index] : quint32(first + index); }

    // Moves on to the first record from index on that the filter lets through, counting the
    // records passed over as scanned.
    void skipFiltered()
    {
        if (filterColumn < 0)
            return;
        const Column &c = snapshot->columns[size_t(filterColumn)];
        const std::string_view wanted(filterText.constData(), size_t(filterText.size()));
        size_t skipped = 0;
        while (index < count && snapshot->text(c, snapshot->record(index), buffer) != wanted) {
            ++index;
            ++skipped;
        }
        if (skipped)
            scanned->store(scanned->load(std::memory_order_relaxed) + skipped, std::memory_order_relaxed);
    }
};

// Plans: 0 reads every record, 1 one record by rowid, 2 + 2 * column (+ 1 for IS)
// the records whose column equals the value, planFilter + column every record, passing
// over those whose text in column is not the value.
constexpr int planScan = 0;
constexpr int planRowid = 1;
constexpr int planColumn = 2;
constexpr int planFilter = 1 << 24;
constexpr double scanSetup = 1e6;

int connectTable(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **result, char **error);

// SQLite is C: no exception may unwind through its frames. Every callback runs its body
// through this, which turns an exception into SQLite's error code and hands the message on
// (through *error, which SQLite frees).
template<typename Body>
int guarded(char **error, Body &&body) noexcept
{
    const auto fail = [error](const char *message) {
        if (error) {
            sqlite3_free(*error);
            *error = sqlite3_mprintf("%s", message);
        }
        return SQLITE_ERROR;
    };
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (const Failure &f) {
        return fail(f.message().toUtf8().constData());
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (...) {
        return fail("an error of unknown kind in the Paradox table reader");
    }
}

template<typename Body>
int guarded(sqlite3_vtab *table, Body &&body) noexcept
{
    return guarded(table ? &table->zErrMsg : nullptr, std::forward<Body>(body));
}

template<typename Body>
int guarded(sqlite3_vtab_cursor *cursor, Body &&body) noexcept
{
    return guarded(cursor ? cursor->pVtab : nullptr, std::forward<Body>(body));
}

int connect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **result, char **error)
{
    return guarded(error, [&] { return connectTable(db, aux, argc, argv, result, error); });
}

int connectTable(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **result, char **error)
{
    auto *tables = static_cast<ParadoxVirtualTables *>(aux);
    const QByteArray name = argc > 3 ? QByteArray(argv[3]).trimmed() : QByteArray();
    const auto it = tables->tables.constFind(name);
    if (it == tables->tables.constEnd()) {
        *error = sqlite3_mprintf("no Paradox table is registered as %s", name.constData());
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, (*it)->snapshot->schema.constData());
    if (rc != SQLITE_OK)
        return rc;
    auto *table = new VTab{};
    table->table = *it;
    table->tables = tables;
    table->name = name;
    *result = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *base)
{
    return guarded(base, [&] {
        delete reinterpret_cast<VTab *>(base);
        return SQLITE_OK;
    });
}

int destroy(sqlite3_vtab *base)
{
    return guarded(base, [&] {
        auto *table = reinterpret_cast<VTab *>(base);
        table->tables->tables.remove(table->name);
        delete table;
        return SQLITE_OK;
    });
}

int bestIndexOf(sqlite3_vtab *base, sqlite3_index_info *info);

int bestIndex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    return guarded(base, [&] { return bestIndexOf(base, info); });
}

int bestIndexOf(sqlite3_vtab *base, sqlite3_index_info *info)
{
    ParadoxSnapshot &s = *reinterpret_cast<VTab *>(base)->table->snapshot;
    const double n = double(std::max<size_t>(1, s.size()));
    int chosen = -1;
    int plan = planScan;
    double rows = n;
    // A full scan of any table, however small, is priced as a large fixed sum on top of
    // its rows: a join then reads one table in full and finds the others' records by key,
    // not a small table over and over. Without it SQLite, which lists join orders step by
    // step and drops the dearer partial ones, starts with the small tables and reads the
    // large one once for each of their rows.
    double cost = 3 * n + scanSetup;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || (c.op != SQLITE_INDEX_CONSTRAINT_EQ && c.op != SQLITE_INDEX_CONSTRAINT_IS))
            continue;
        const bool is = c.op == SQLITE_INDEX_CONSTRAINT_IS;
        if (c.iColumn < 0) {
            chosen = i;
            plan = planRowid;
            rows = 1;
            cost = 1;
            break;
        }
        const KeyKind kind = keyKind(s.columns[size_t(c.iColumn)].type);
        if (kind == KeyKind::None)
            continue;
        if (kind == KeyKind::Text) {
            // Texts are grouped by their bytes: only a comparison by bytes can use that.
            const char *collation = sqlite3_vtab_collation(info, i);
            if (collation && sqlite3_stricmp(collation, "BINARY") != 0)
                continue;
        }
        // The key field of a keyed table finds one record, any other column as many as
        // its values repeat. A lookup not made yet costs a pass over the table first
        // (as SQLite weighs its own automatic indexes): a join then reads its large
        // table once, in file order, and looks the small ones up by their keys, while
        // a search in one table makes the lookup once and keeps it.
        const bool key = c.iColumn == s.uniqueColumn;
        const bool made = s.hasLookup(c.iColumn);
        const double expected = key ? 1 : s.valueRows(c.iColumn);
        const double price = key ? 1 : std::log2(n) + expected + (made ? 0 : n);
        if (price < cost) {
            chosen = i;
            plan = planColumn + 2 * c.iColumn + (is ? 1 : 0);
            rows = expected;
            cost = price;
        }
        // A text that many records hold, given as a constant (GrpType = 'C'): a lookup
        // would cost a pass and memory for every record to pick out a large share of them,
        // so the scan passes over the others itself instead, priced a little below making
        // the lookup (the join order stays as it was).
        sqlite3_value *constant = nullptr;
        if (kind == KeyKind::Text && !is && !key && !made && !s.decoded && expected * 16 >= n
            && sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK && constant
            && sqlite3_value_type(constant) == SQLITE_TEXT && n + expected < cost) {
            chosen = i;
            plan = planFilter + c.iColumn;
            rows = expected;
            cost = n + expected;
        }
    }
    if (chosen >= 0) {
        info->aConstraintUsage[chosen].argvIndex = 1;
        // Numbers are found exactly, so SQLite need not compare again; texts are found by
        // a hash of their bytes, so it must.
        const int column = info->aConstraint[chosen].iColumn;
        info->aConstraintUsage[chosen].omit = column < 0 || keyKind(s.columns[size_t(column)].type) != KeyKind::Text;
    }
    info->idxNum = plan;
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = cost;
    if (rows <= 1)
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    // Every plan visits records in their file order, which is the rowid order.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int open(sqlite3_vtab *base, sqlite3_vtab_cursor **result)
{
    return guarded(base, [&] {
        auto *cursor = new Cursor;
        RegisteredTable &table = *reinterpret_cast<VTab *>(base)->table;
        cursor->snapshot = table.snapshot.get();
        cursor->scanned = &table.scanned;
        *result = &cursor->base;
        return SQLITE_OK;
    });
}

int close(sqlite3_vtab_cursor *base)
{
    return guarded(base, [&] {
        delete reinterpret_cast<Cursor *>(base);
        return SQLITE_OK;
    });
}

// What a value looks up in a column: records with a key, the empty records, nothing, or
// (for a value that SQLite would convert before comparing) every record.
enum class Probe { Key, Nulls, Nothing, Everything };

// A value compared with a numeric column is read as a number when it looks like one, as
// SQLite's comparison does (numeric affinity); other texts and blobs equal no number.
struct Numeric
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
};

Numeric numeric(sqlite3_value *value)
{
    Numeric n;
    n.type = sqlite3_value_type(value);
    if (n.type == SQLITE_TEXT) {
        sqlite3_value *copy = sqlite3_value_dup(value);
        if (!copy)
            return n;
        n.type = sqlite3_value_numeric_type(copy);
        n.integer = sqlite3_value_int64(copy);
        n.real = sqlite3_value_double(copy);
        sqlite3_value_free(copy);
        return n;
    }
    n.integer = sqlite3_value_int64(value);
    n.real = sqlite3_value_double(value);
    return n;
}

Probe probe(KeyKind kind, bool is, sqlite3_value *value, quint64 &key)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return is ? Probe::Nulls : Probe::Nothing;
    if (kind == KeyKind::Integer || kind == KeyKind::Real) {
        const Numeric n = numeric(value);
        if (n.type == SQLITE_INTEGER) {
            key = kind == KeyKind::Integer ? quint64(n.integer) : realKey(double(n.integer));
            return Probe::Key;
        }
        if (n.type != SQLITE_FLOAT || std::isnan(n.real))
            return Probe::Nothing;
        if (kind == KeyKind::Real) {
            key = realKey(n.real);
            return Probe::Key;
        }
        if (!(n.real >= -2147483648.0 && n.real <= 2147483647.0) || std::floor(n.real) != n.real)
            return Probe::Nothing;   // no 32-bit integer equals it
        key = quint64(qint64(n.real));
        return Probe::Key;
    }
    switch (kind) {
    case KeyKind::Text:
        if (type == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            key = textKey(std::string_view(text, size_t(sqlite3_value_bytes(value))));
            return Probe::Key;
        }
        return Probe::Everything;
    default:
        break;
    }
    return Probe::Everything;
}

int filterRows(sqlite3_vtab_cursor *base, int plan, int argc, sqlite3_value **argv);

int filter(sqlite3_vtab_cursor *base, int plan, const char *, int argc, sqlite3_value **argv)
{
    return guarded(base, [&] { return filterRows(base, plan, argc, argv); });
}

int filterRows(sqlite3_vtab_cursor *base, int plan, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    ParadoxSnapshot &s = *cursor->snapshot;
    cursor->list = nullptr;
    cursor->first = 0;
    cursor->count = s.size();
    cursor->index = 0;
    cursor->fullScan = true;
    cursor->filterColumn = -1;
    if (plan == planScan || argc < 1)
        return SQLITE_OK;
    sqlite3_value *value = argv[0];
    if (plan >= planFilter) {
        // Whatever cannot be told here SQLite checks again: the filter only passes over
        // records that cannot equal the value.
        const int column = plan - planFilter;
        if (column < int(s.columns.size()) && !s.decoded && s.columns[size_t(column)].type == paradox::FieldType::Alpha
            && sqlite3_value_type(value) == SQLITE_TEXT) {
            cursor->filterColumn = column;
            cursor->filterText = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                            sqlite3_value_bytes(value));
            cursor->skipFiltered();
        }
        return SQLITE_OK;
    }
    cursor->fullScan = false;
    if (plan == planRowid) {
        const Numeric n = numeric(value);
        qint64 rowid = 0;
        bool found = false;
        if (n.type == SQLITE_INTEGER) {
            rowid = n.integer;
            found = true;
        } else if (n.type == SQLITE_FLOAT && n.real >= 1 && n.real <= double(s.size()) && std::floor(n.real) == n.real) {
            rowid = qint64(n.real);
            found = true;
        }
        found = found && rowid >= 1 && quint64(rowid) <= s.size();
        cursor->first = found ? size_t(rowid - 1) : 0;
        cursor->count = found ? 1 : 0;
        return SQLITE_OK;
    }
    const int column = (plan - planColumn) / 2;
    const bool is = (plan - planColumn) % 2 == 1;
    if (column < 0 || size_t(column) >= s.columns.size())
        return SQLITE_OK;
    quint64 key = 0;
    switch (probe(keyKind(s.columns[size_t(column)].type), is, value, key)) {
    case Probe::Everything:
        cursor->fullScan = true;
        return SQLITE_OK;
    case Probe::Nothing:
        cursor->count = 0;
        return SQLITE_OK;
    case Probe::Nulls: {
        const Lookup &l = s.lookup(column);
        cursor->list = l.nulls.data();
        cursor->count = l.nulls.size();
        return SQLITE_OK;
    }
    case Probe::Key: {
        cursor->list = s.lookup(column).find(key, cursor->count);
        return SQLITE_OK;
    }
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    ++cursor->index;
    if (cursor->fullScan) {
        cursor->scanned->store(cursor->scanned->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        cursor->skipFiltered();
    }
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    return cursor->index >= cursor->count ? 1 : 0;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int index)
{
    return guarded(base, [&] {
        auto *cursor = reinterpret_cast<Cursor *>(base);
        const ParadoxSnapshot &s = *cursor->snapshot;
        if (index < 0 || size_t(index) >= s.columns.size()) {
            sqlite3_result_null(context);
            return SQLITE_OK;
        }
        s.result(context, index, cursor->position(), cursor->buffer);
        return SQLITE_OK;
    });
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *result)
{
    *result = sqlite3_int64(reinterpret_cast<Cursor *>(base)->position()) + 1;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = destroy;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

const sqlite3_module paradoxModule = makeModule();

} // namespace

ParadoxTables::ParadoxTables(sqlite::Connection &db)
    : m_db(db)
    , m_tables(new ParadoxVirtualTables)
{
    const int rc = sqlite3_create_module_v2(db.handle(), "paradox", &paradoxModule, m_tables,
                                            [](void *tables) { delete static_cast<ParadoxVirtualTables *>(tables); });
    if (rc != SQLITE_OK)
        throw Failure(db.lastError());   // SQLite has freed the registry already
}

void ParadoxTables::load(const QString &sqlName, paradox::Table &source, const QList<FieldType> &types,
                         const QStringList &columnDeclarations)
{
    const QByteArray schema = QStringLiteral("CREATE TABLE x(%1)").arg(columnDeclarations.join(QLatin1String(", "))).toUtf8();
    // Taken before the file is read: a file changed after this reads as changed next time.
    const FileStamp stamp = stampOf(source);
    SnapshotCache &cache = SnapshotCache::instance();
    const std::shared_ptr<SnapshotCache::Slot> slot = cache.slot(stamp.fileName);
    std::shared_ptr<ParadoxSnapshot> snapshot;
    {
        const std::lock_guard<std::mutex> lock(slot->loading);
        snapshot = cache.copyIn(*slot);
        const bool same = snapshot && snapshot->stamp == stamp && snapshot->schema == schema
            && snapshot->codePage.number() == source.codePage() && (!snapshot->decoded || snapshot->types == types);
        if (!same) {
            snapshot = makeSnapshot(source, types);
            snapshot->stamp = stamp;
            snapshot->schema = schema;
            cache.keep(*slot, snapshot);
        }
    }
    install(sqlName, snapshot);
}

std::shared_ptr<ParadoxSnapshot> ParadoxTables::makeSnapshot(paradox::Table &source, const QList<FieldType> &types)
{
    auto snapshot = std::make_shared<ParadoxSnapshot>();
    // Statements read the records where they lie (a copy of the file taken now); tables
    // with fields that only the reader decodes keep their decoded values.
    std::unique_ptr<paradox::Table> copy = readPlainTable(source, snapshot->bytes);
    const paradox::Table *layout = &source;
    if (copy) {
        layout = copy.get();
        // The reader checks the chain of blocks; are they in the file's order?
        size_t count = 0;
        bool ascending = true;
        std::uintptr_t last = 0;
        copy->forEachRecordBytes([&](const uchar *record) {
            const auto at = reinterpret_cast<std::uintptr_t>(record);
            ascending = ascending && at > last;
            last = at;
            ++count;
            return true;
        });
        snapshot->count = count;
        snapshot->recordSize = size_t(copy->recordSize());
        if (ascending) {
            // Each record moves down to its place, never past one not yet visited, nor past
            // the header of a block still to come.
            uchar *to = snapshot->bytes.data();
            copy->forEachRecordBytes([&](const uchar *record) {
                std::memmove(to, record, snapshot->recordSize);
                to += snapshot->recordSize;
                return true;
            });
            snapshot->packed = snapshot->bytes.data();
            snapshot->bytes.shrink(count * snapshot->recordSize);
        } else {
            snapshot->records.reserve(count);
            copy->forEachRecordBytes([&](const uchar *record) {
                snapshot->records.push_back(record);
                return true;
            });
        }
    } else {
        snapshot->decoded = true;
        snapshot->types = types;
        // The reader's records; a source opened from a file reads it again from its start.
        source.forEachRecord([&](const QVariantList &values) {
            std::vector<Cell> row;
            row.reserve(size_t(types.size()));
            for (int i = 0; i < types.size(); ++i)
                row.push_back(storedCell(types.at(i), i < values.size() ? values.at(i) : QVariant()));
            snapshot->rows.push_back(std::move(row));
            return true;
        });
    }
    const QList<paradox::FieldDef> &fields = layout->fields();
    for (int i = 0; i < fields.size(); ++i) {
        snapshot->columns.push_back(Column{fields.at(i).type, layout->fieldOffset(i), layout->fieldSize(i)});
        snapshot->fieldNames.append(fields.at(i).name);
    }
    snapshot->keyFieldCount = layout->keyFieldCount();
    snapshot->codePage = CodePage(layout->codePage());
    if (snapshot->size() >= size_t(std::numeric_limits<quint32>::max()))
        throw Failure(QStringLiteral("the table holds too many records"));
    snapshot->lookups = std::make_unique<ParadoxSnapshot::LookupSlot[]>(snapshot->columns.size());
    snapshot->rowsPerValue.resize(snapshot->columns.size(), 0);
    if (layout->keyFieldCount() == 1 && !snapshot->columns.empty() && keyKind(snapshot->columns.front().type) != KeyKind::None)
        snapshot->uniqueColumn = 0;
    return snapshot;
}

void ParadoxTables::install(const QString &sqlName, const std::shared_ptr<ParadoxSnapshot> &snapshot)
{
    auto table = std::make_shared<RegisteredTable>();
    table->snapshot = snapshot;
    const QByteArray name = sqlName.toUtf8();
    m_tables->tables.insert(name, table);
    try {
        m_db.exec(QStringLiteral("CREATE VIRTUAL TABLE main.%1 USING paradox(%2)")
                      .arg(localsql::quoteIdentifier(sqlName), sqlName));
    } catch (const Failure &) {
        m_tables->tables.remove(name);
        throw;
    }
}

int ParadoxTables::copiesInMemory()
{
    return SnapshotCache::instance().copies();
}

ParadoxTables::ScanProgress ParadoxTables::scanProgress(const QString &sqlName) const
{
    const auto it = m_tables->tables.constFind(sqlName.toUtf8());
    if (it == m_tables->tables.constEnd())
        return {};
    return {(*it)->scanned.load(std::memory_order_relaxed), quint64((*it)->snapshot->size())};
}

} // namespace db
