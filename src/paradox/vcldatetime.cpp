#include "paradox/vcldatetime.h"

#include <cmath>

namespace paradox::vcl {

namespace {

const qint64 JulianDayOfEpoch = QDate(1899, 12, 30).toJulianDay();
constexpr qint64 MSecsPerDay = 86400000;

// Splits a value into whole days since the epoch and milliseconds into the day.
bool split(double value, qint64 *days, qint64 *msecs)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return false;
    double whole = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - whole) * MSecsPerDay));
    if (ms >= MSecsPerDay) {
        // Rounded up to midnight of the next calendar day, which is one day later on
        // either side of the epoch.
        ms -= MSecsPerDay;
        whole += 1;
    }
    *days = qint64(whole);
    *msecs = ms;
    return true;
}

} // namespace

double fromDate(const QDate &date)
{
    return date.isValid() ? double(date.toJulianDay() - JulianDayOfEpoch) : 0.0;
}

double fromTime(const QTime &time)
{
    return time.isValid() ? double(time.msecsSinceStartOfDay()) / MSecsPerDay : 0.0;
}

double fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const double days = fromDate(dateTime.date());
    const double fraction = fromTime(dateTime.time());
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime toDateTime(double value)
{
    qint64 days = 0;
    qint64 ms = 0;
    if (!split(value, &days, &ms))
        return QDateTime();
    return QDateTime(QDate::fromJulianDay(JulianDayOfEpoch + days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QDate toDate(double value)
{
    return toDateTime(value).date();
}

QTime toTime(double value)
{
    return toDateTime(value).time();
}

} // namespace paradox::vcl
