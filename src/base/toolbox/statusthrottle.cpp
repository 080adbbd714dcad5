/*
 * Passes a call when it is forced, when it is the first since reset, or when it comes at least one
 * interval after the last pass.
 */
#include "base/toolbox/statusthrottle.h"

StatusThrottle::StatusThrottle(std::chrono::milliseconds interval, Clock clock)
    : m_interval(interval)
    , m_clock(std::move(clock))
{
    m_timer.start();
}

bool StatusThrottle::allow(bool isLast)
{
    const std::chrono::milliseconds current = now();
    if (isLast || !m_shownAny || current - m_lastShown >= m_interval) {
        // Only a pass moves the mark: with 50 ms, calls at 0, 30 and 60 ms pass, fail, pass.
        m_lastShown = current;
        m_shownAny = true;
        return true;
    }
    return false;
}

void StatusThrottle::reset()
{
    m_shownAny = false;
}

std::chrono::milliseconds StatusThrottle::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::milliseconds(m_timer.elapsed());
}
