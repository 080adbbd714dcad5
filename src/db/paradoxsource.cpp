#include "db/paradoxsource.h"

#include "base/failure.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace db {

std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName)
{
    return paradox::Table::open(folder, fileName);
}

namespace {

#ifdef Q_OS_LINUX
constexpr std::size_t LargePage = std::size_t(2) << 20;
// Below this a block is left to the heap: a large page would mostly stay empty.
constexpr std::size_t LargeFrom = std::size_t(1) << 20;

std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + LargePage - 1) / LargePage * LargePage;
}
#endif

} // namespace

void *allocateLarge(std::size_t bytes)
{
#ifdef Q_OS_LINUX
    if (bytes >= LargeFrom) {
        const std::size_t size = mappedSize(bytes);
        // Mapped with a page's worth to spare, then trimmed to a large page's boundary.
        void *mapped = mmap(nullptr, size + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto *start = static_cast<char *>(mapped);
        auto *aligned = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(start) + LargePage - 1) & ~(LargePage - 1));
        if (aligned > start)
            munmap(start, std::size_t(aligned - start));
        if (const std::size_t tail = std::size_t(start + size + LargePage - (aligned + size)))
            munmap(aligned + size, tail);
        // Only advice: where large pages are off, this is ordinary memory.
        madvise(aligned, size, MADV_HUGEPAGE);
        return aligned;
    }
#endif
    if (void *memory = std::malloc(bytes ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}

void freeLarge(void *memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
#ifdef Q_OS_LINUX
    if (bytes >= LargeFrom) {
        munmap(memory, mappedSize(bytes));
        return;
    }
#endif
    std::free(memory);
}

std::size_t shrinkLarge(void *memory, std::size_t bytes, std::size_t size) noexcept
{
#ifdef Q_OS_LINUX
    if (memory && size <= bytes && size >= LargeFrom) {
        const std::size_t kept = mappedSize(size);
        if (kept < mappedSize(bytes))
            munmap(static_cast<char *>(memory) + kept, mappedSize(bytes) - kept);
        return size;
    }
#else
    Q_UNUSED(memory);
    Q_UNUSED(size);
#endif
    return bytes;
}

void LargeBuffer::shrink(std::size_t size)
{
    m_size = shrinkLarge(m_data, m_size, size);
}

namespace {

bool isPlainType(paradox::FieldType type)
{
    switch (type) {
    case paradox::FieldType::Alpha:
    case paradox::FieldType::Short:
    case paradox::FieldType::Long:
    case paradox::FieldType::AutoInc:
    case paradox::FieldType::Number:
    case paradox::FieldType::Money:
    case paradox::FieldType::Logical:
    case paradox::FieldType::Date:
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<paradox::Table> readPlainTable(const paradox::Table &table, LargeBuffer &bytes)
{
    if (table.isEncrypted() || table.recordSize() <= 0 || !table.memoFileName().isEmpty())
        return nullptr;
    const QList<paradox::FieldDef> &fields = table.fields();
    for (const paradox::FieldDef &field : fields) {
        if (!isPlainType(field.type))
            return nullptr;
    }
    QFile file(table.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file.size();
    LargeBuffer buffer{std::size_t(size)};
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(reinterpret_cast<char *>(buffer.data()) + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A file that shrank or grew while it was read is left to the reader, which reads it as it is then.
    char more;
    if (got != size || file.read(&more, 1) != 0)
        return nullptr;
    // The copy goes through the same reader, with every check of the header and the blocks;
    // a file replaced since the table was opened is read as it is now.
    std::unique_ptr<paradox::Table> copy = paradox::Table::fromData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(buffer.data()), qsizetype(size)), QByteArray(),
        table.fileName());
    if (copy->recordSize() != table.recordSize() || copy->fields().size() != fields.size())
        return nullptr;
    for (int i = 0; i < fields.size(); ++i) {
        if (copy->fields().at(i).type != fields.at(i).type || copy->fieldOffset(i) != table.fieldOffset(i)
            || copy->fieldSize(i) != table.fieldSize(i))
            return nullptr;
    }
    bytes = std::move(buffer);
    return copy;
}

} // namespace db
