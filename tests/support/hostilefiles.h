#pragma once

// Helpers for tests of readers facing files that are not what they seem: a pipe that never
// delivers, a link to an endless device, a file far larger than any real one.

#include <QString>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The address sanitizer reserves terabytes of address space: no bound on it can hold there.
#ifndef OUTBRIDGE_ASAN
#if defined(__SANITIZE_ADDRESS__)
#define OUTBRIDGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OUTBRIDGE_ASAN 1
#endif
#endif
#endif

namespace hostile {

#ifdef Q_OS_UNIX
// A named pipe at path; false when it cannot be made.
inline bool makePipe(const QString &path)
{
    return ::mkfifo(path.toLocal8Bit().constData(), 0600) == 0;
}

// While it lives, a reader blocked on the pipe at path is set free after a few seconds (a
// writer comes and goes), and blocked() tells that one was: a test then fails instead of
// hanging.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(const QString &path)
        : m_path(path.toLocal8Bit())
        , m_thread([this] {
            for (int i = 0; i < 50 && !m_done.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_done.load())
                return;
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_blocked.store(true);
                ::close(fd);
            }
        })
    {}
    ~PipeWatchdog()
    {
        m_done.store(true);
        m_thread.join();
    }
    bool blocked() const { return m_blocked.load(); }

private:
    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_blocked{false};
    std::thread m_thread;
};

// While it lives, the process may take at most extraBytes more address space than it has
// now: a reader that eats memory without end throws std::bad_alloc instead of taking the
// machine down. Inactive under the address sanitizer, which reserves far more.
class AddressSpaceBound
{
public:
    explicit AddressSpaceBound(qint64 extraBytes)
    {
#ifndef OUTBRIDGE_ASAN
        FILE *statm = std::fopen("/proc/self/statm", "r");
        long pages = 0;
        if (!statm)
            return;
        const bool read = std::fscanf(statm, "%ld", &pages) == 1;
        std::fclose(statm);
        if (!read || ::getrlimit(RLIMIT_AS, &m_before) != 0)
            return;
        struct rlimit bounded = m_before;
        bounded.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + extraBytes);
        if (m_before.rlim_max != RLIM_INFINITY && bounded.rlim_cur > m_before.rlim_max)
            bounded.rlim_cur = m_before.rlim_max;
        m_active = ::setrlimit(RLIMIT_AS, &bounded) == 0;
#else
        Q_UNUSED(extraBytes);
#endif
    }
    ~AddressSpaceBound()
    {
        if (m_active)
            ::setrlimit(RLIMIT_AS, &m_before);
    }
    AddressSpaceBound(const AddressSpaceBound &) = delete;
    AddressSpaceBound &operator=(const AddressSpaceBound &) = delete;

private:
    struct rlimit m_before {};
    bool m_active = false;
};
#endif

} // namespace hostile
