#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// How values are written as text in an export document. Every value in the file is text,
// and numbers use a point as decimal separator whatever the user's locale.

// Decimal digits, a leading minus sign when negative, no separators.
QString integerText(qint64 value);
// A column value: NULL (an invalid or null QVariant) reads as 0.
QString integerText(const QVariant &value);

// The general form rounded to 15 significant digits, without trailing zeros or a bare point
// (2, 2.5, 0, 0.333333333333333). Exponent form only when the magnitude is below 0.00001 (and
// not zero) or needs more than 15 digits before the point; it is written as the mantissa in the
// same form, "E", the sign and the exponent without leading zeros: 1E-6, 1.5E+16, -2.5E-7.
// Negative zero is written "0"; NaN and infinities as "NAN", "INF" and "-INF".
QString numberText(double value);
// The same text as numberText, as ASCII into text (NumberTextSize bytes at least); returns its length.
constexpr int NumberTextSize = 32;
int numberChars(double value, char *text);
// A column value: NULL (an invalid or null QVariant) reads as 0 and is written "0".
QString numberText(const QVariant &value);

// The creation time in the export's header, e.g. "March 5, 2018 at 02:07 PM": the month's
// full name in the locale's language, day without leading zero, four-digit year, "at", hours
// on the 12-hour clock with two digits, minutes, and "AM" or "PM" (always these two marks).
QString createdText(const QDateTime &when, const QLocale &locale = QLocale::system());
