#pragma once

#include <QDateTime>

// The date-time form the rest of the program computes with: a double counting days since
// 30 December 1899, the time of day as the fraction. Before that day the integer part
// counts backwards while the fraction still adds the time (-1.25 is 29 December 1899, 06:00).
namespace paradox::vcl {

double fromDateTime(const QDateTime &dateTime);   // its date() and time() as they are; invalid -> 0
double fromDate(const QDate &date);               // invalid -> 0
double fromTime(const QTime &time);               // invalid -> 0; the fraction only
QDateTime toDateTime(double value);               // wall clock in Qt::UTC, as the reader gives timestamps;
                                                  // to the millisecond; NaN/out of range -> invalid
QDate toDate(double value);
QTime toTime(double value);

} // namespace paradox::vcl
