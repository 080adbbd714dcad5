#include "export/valuetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

QString integerText(qint64 value)
{
    return QString::number(value);
}

QString integerText(const QVariant &value)
{
    return integerText(value.isNull() ? qint64(0) : value.toLongLong());
}

QString numberText(const QVariant &value)
{
    return numberText(value.isNull() ? 0.0 : value.toDouble());
}

QString numberText(double value)
{
    char text[NumberTextSize];
    return QString::fromLatin1(text, numberChars(value, text));
}

int numberChars(double value, char *out)
{
    const auto literal = [out](const char *text) {
        int n = 0;
        for (; text[n]; ++n)
            out[n] = text[n];
        return n;
    };
    if (std::isnan(value))
        return literal("NAN");
    if (std::isinf(value))
        return literal(value < 0 ? "-INF" : "INF");
    if (value == 0)   // also negative zero, which reads as a stray sign in a quantity
        return literal("0");
    // A whole number of up to 15 digits is its digits, which most quantities and sizes are.
    if (value > -1e15 && value < 1e15 && value == std::trunc(value))
        return int(std::to_chars(out, out + NumberTextSize, static_cast<long long>(value)).ptr - out);

    constexpr int Precision = 15;
    // to_chars ignores the C locale, unlike printf; it rounds to the 15 digits once, here.
    char scientific[64];   // e.g. "-1.23450000000000e+02"
    const char *end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                    std::chars_format::scientific, Precision - 1).ptr;
    const bool negative = scientific[0] == '-';
    const char *exponentAt = std::find(static_cast<const char *>(scientific), end, 'e');
    int exponent = 0;
    std::from_chars(exponentAt + (exponentAt[1] == '+' ? 2 : 1), end, exponent);

    char digits[Precision];
    int digitCount = 0;
    for (const char *p = scientific; p != exponentAt; ++p) {
        if (*p >= '0' && *p <= '9')
            digits[digitCount++] = *p;
    }
    while (digitCount > 1 && digits[digitCount - 1] == '0')
        --digitCount;

    char *text = out;
    int length = 0;
    auto put = [&](char ch) { text[length++] = ch; };
    if (negative)
        put('-');

    // exponent + 1 digits stand before the point: more than 15 of them, or a value below
    // 0.00001 (exponent -6 and lower), take the exponent form.
    if (exponent >= Precision || exponent < -5) {
        put(digits[0]);
        if (digitCount > 1) {
            put('.');
            for (int i = 1; i < digitCount; ++i)
                put(digits[i]);
        }
        put('E');
        put(exponent < 0 ? '-' : '+');
        length = int(std::to_chars(text + length, text + NumberTextSize, std::abs(exponent)).ptr - text);
    } else if (exponent >= 0) {
        const int wholeDigits = exponent + 1;
        for (int i = 0; i < wholeDigits; ++i)
            put(i < digitCount ? digits[i] : '0');
        if (digitCount > wholeDigits) {
            put('.');
            for (int i = wholeDigits; i < digitCount; ++i)
                put(digits[i]);
        }
    } else {
        put('0');
        put('.');
        for (int i = 0; i < -exponent - 1; ++i)
            put('0');
        for (int i = 0; i < digitCount; ++i)
            put(digits[i]);
    }
    return length;
}

QString createdText(const QDateTime &when, const QLocale &locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    // The stand-alone (nominative) month name: the name heads the text, it does not follow a day.
    return QStringLiteral("%1 %2, %3 at %4:%5 %6")
        .arg(locale.standaloneMonthName(date.month(), QLocale::LongFormat))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}
