#pragma once

#include "paradox/paradoxtable.h"

#include <cstddef>
#include <utility>
#include <memory>
#include <new>

namespace db {

// Memory for the large copies statements jump around in (a table's bytes, its list of
// records): where the system offers them, backed by 2 MiB pages, which are faulted in and
// found by the processor far faster than 4 KiB ones. Small sizes come from the heap.
// Throws std::bad_alloc.
void *allocateLarge(std::size_t bytes);
void freeLarge(void *memory, std::size_t bytes) noexcept;
// The block allocateLarge(bytes) gave, cut to its first size bytes (size <= bytes) where it
// can be; returns the size to free it with from then on.
std::size_t shrinkLarge(void *memory, std::size_t bytes, std::size_t size) noexcept;

// A block of such memory, uninitialised.
class LargeBuffer
{
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t size) : m_data(static_cast<uchar *>(allocateLarge(size))), m_size(size) {}
    ~LargeBuffer() { freeLarge(m_data, m_size); }
    LargeBuffer(LargeBuffer &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    LargeBuffer &operator=(LargeBuffer &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        return *this;
    }
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    uchar *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Gives back what lies past the first size bytes, where it can.
    void shrink(std::size_t size);

private:
    uchar *m_data = nullptr;
    std::size_t m_size = 0;
};

// An allocator of such memory for containers.
template<typename T>
struct LargeAllocator
{
    using value_type = T;
    LargeAllocator() = default;
    template<typename U>
    LargeAllocator(const LargeAllocator<U> &) noexcept {}
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T *>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    template<typename U>
    bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

// The one place where the engine reaches the Paradox reader.
std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName);

// A copy of the table read into memory now (its bytes in bytes, which must outlive it), for the engine to decode each field straight
// into what SQLite holds from the records' bytes (Table::forEachRecordBytes) instead of
// going through a list of variants per record; the copy stays as it was read whatever
// happens to the file afterwards. Null where the reader must decode the records itself:
// encrypted tables, fields of other types than Alpha, Short, Long, AutoInc, Number, Money,
// Logical and Date (memos and blobs live in the .mb file; the rest are rare), or a file that
// cannot be read or no longer has the table's layout. Throws Failure for a damaged copy.
std::unique_ptr<paradox::Table> readPlainTable(const paradox::Table &table, LargeBuffer &bytes);

} // namespace db
