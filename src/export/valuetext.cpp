#include "export/valuetext.h"

#include <charconv>
#include <cmath>

QString integerText(qint64 value)
{
    return QString::number(value);
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)   // also negative zero, which reads as a stray sign in a quantity
        return QStringLiteral("0");

    constexpr int Precision = 15;
    // to_chars ignores the C locale, unlike printf; it rounds to the 15 digits once, here.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, Precision - 1);
    const QByteArray scientific(buffer, result.ptr - buffer);   // e.g. "-1.23450000000000e+02"

    const qsizetype exponentAt = scientific.indexOf('e');
    const int exponent = scientific.mid(exponentAt + 1).toInt();
    const bool negative = scientific.startsWith('-');
    QString digits;
    for (const char ch : scientific.left(exponentAt)) {
        if (ch >= '0' && ch <= '9')
            digits += QLatin1Char(ch);
    }
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString text;
    if (negative)
        text += QLatin1Char('-');

    // exponent + 1 digits stand before the point: more than 15 of them, or a value below
    // 0.00001 (exponent -6 and lower), take the exponent form.
    if (exponent >= Precision || exponent < -5) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        text += QLatin1Char('E');
        text += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
        text += QString::number(std::abs(exponent));
    } else if (exponent >= 0) {
        const qsizetype wholeDigits = exponent + 1;
        if (digits.size() <= wholeDigits) {
            text += digits + QString(wholeDigits - digits.size(), QLatin1Char('0'));
        } else {
            text += digits.left(wholeDigits) + QLatin1Char('.') + digits.mid(wholeDigits);
        }
    } else {
        text += QLatin1String("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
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
