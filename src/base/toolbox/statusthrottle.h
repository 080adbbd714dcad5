#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <functional>

// Decides which per-row progress texts of a long loop reach the status bar (and with it
// the diagnostic log): the first, then at most one per interval, and always the last, so
// that a 100 000-row build shows about 20 texts a second and ends on its true count.
class StatusThrottle
{
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // clock is for tests; by default a monotonic timer started here.
    explicit StatusThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(50),
                            Clock clock = {});

    // True when this row's text should be shown. isLast forces it through.
    bool allow(bool isLast = false);
    // Row index (0-based) of rowCount rows: the last row always passes.
    bool allowRow(qint64 row, qint64 rowCount) { return allow(row + 1 >= rowCount); }

    // Starts over: the next call passes.
    void reset();

private:
    std::chrono::milliseconds now() const;

    std::chrono::milliseconds m_interval;
    Clock m_clock;
    QElapsedTimer m_timer;
    std::chrono::milliseconds m_lastShown{0};
    bool m_shownAny = false;
};
