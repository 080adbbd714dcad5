/*
 * Shows and reads numbers for the number edit control from the 15 significant decimal digits a
 * double prints with, not from its binary value. decimalDigits extracts those digits and the place
 * of the point. roundedParts rounds them as a string, and formatNumber, roundHalfAwayFromZero and
 * fractionDigits build on its parts. displayText chooses the form by numericFormat, while
 * cleanText and then parse turn typed text back into a double.
 */
#include "base/toolbox/numberformat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1Char zeroChar('0');

// The decimal digits of |x| as printed with 15 significant digits: all significant
// digits without trailing zeros, and where the point goes (value = 0.digits × 10^point).
struct DecimalDigits
{
    QString digits;
    int point = 0;
};

DecimalDigits decimalDigits(double x)
{
    DecimalDigits d;
    const double ax = std::fabs(x);
    if (ax == 0)
        return d;
    // For example, 1234.5 prints as "1.23450000000000e+03", which gives the digits
    // "123450000000000" and point 3+1 = 4, and then "12345" once trailing zeros are dropped.
    const QString e = QString::number(ax, 'e', 14);   // d.dddddddddddddde±xx
    const int ePos = e.indexOf(QLatin1Char('e'));
    d.digits = e.left(1) + e.mid(2, ePos - 2);
    d.point = e.mid(ePos + 1).toInt() + 1;
    while (d.digits.endsWith(zeroChar))
        d.digits.chop(1);
    return d;
}

// |x| rounded to `decimals` places, halves away from zero. `whole` has no leading
// zeros (empty for a whole part of 0); `fraction` has exactly `decimals` digits.
void roundedParts(double x, int decimals, QString &whole, QString &fraction)
{
    DecimalDigits d = decimalDigits(x);
    whole.clear();
    fraction.clear();
    // keep counts the digits left after rounding. For 0.004 with 2 decimals the digits are "4" and
    // the point is -2, so keep is 0 and that "4" rounds down to nothing. A negative keep means the
    // whole value lies past the rounding place.
    const int keep = d.point + decimals;
    if (d.digits.isEmpty() || keep < 0) {
        fraction.fill(zeroChar, decimals);
        return;
    }
    if (keep < d.digits.size()) {
        const bool up = d.digits.at(keep) >= QLatin1Char('5');
        d.digits.truncate(keep);
        // The carry runs back through trailing 9s. For 9.996 to 2 places (digits "9996", point 1,
        // keep 3), the "6" rounds up, "999" becomes "000", a "1" goes in front and the point grows
        // to 2, so whole is "10" and fraction "00".
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d.digits.at(i) == QLatin1Char('9')) {
                d.digits[i] = zeroChar;
                --i;
            }
            if (i >= 0) {
                d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
            } else {
                d.digits.prepend(QLatin1Char('1'));
                ++d.point;
            }
        }
    }
    if (d.point > 0) {
        whole = d.digits.left(d.point);
        // Zeros are padded on when the point lies past the last digit; 1200 has digits "12" and
        // point 4, so whole becomes "1200".
        if (whole.size() < d.point)
            whole += QString(d.point - whole.size(), zeroChar);
        fraction = d.digits.mid(d.point);
    } else {
        // A point at or below 0 puts -point zeros before the digits; 0.05 has point -1, so the
        // fraction is "05".
        fraction = QString(-d.point, zeroChar) + d.digits;
    }
    fraction.truncate(decimals);
    if (fraction.size() < decimals)
        fraction += QString(decimals - fraction.size(), zeroChar);
    int lead = 0;
    while (lead < whole.size() && whole.at(lead) == zeroChar)
        ++lead;
    whole.remove(0, lead);
}

// An empty string counts as all zeros, so with 0 decimals a value that rounds to nothing shows no
// minus.
bool isAllZeros(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c == QLatin1Char('0'); });
}

} // namespace

QString NumberFormat::formatNumber(double x) const
{
    const int decimals = std::clamp(decimalFigures, 0, maxDecimalFigures);
    QString whole;
    QString fraction;
    roundedParts(x, decimals, whole, fraction);

    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it, so
        // "1234567" becomes "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += thousandSeparator;
        grouped += whole.at(i);
    }

    // A value that rounds to nothing shows no sign.
    const bool showMinus = x < 0 && !(whole.isEmpty() && isAllZeros(fraction));
    QString text = showMinus ? QStringLiteral("-") : QString();
    text += grouped;
    if (decimals > 0)
        text += decimalSeparator + fraction;
    if (text.startsWith(decimalSeparator))
        text.prepend(zeroChar);
    // This happens only with 0 decimals, no minus and a whole part of 0, as for 0.4.
    if (text.isEmpty())
        text = QStringLiteral("0");
    return text;
}

QString NumberFormat::generalForm(double x) const
{
    if (!std::isfinite(x))
        return QString::number(x);
    const DecimalDigits d = decimalDigits(x);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    const QString sign = x < 0 ? QStringLiteral("-") : QString();
    const int exponent = d.point - 1;
    // For example, 0.0000012 has point -5 and exponent -6, which gives "1.2E-6".
    if (exponent < -5 || exponent >= 15) {
        QString mantissa = d.digits.left(1);
        if (d.digits.size() > 1)
            mantissa += decimalSeparator + d.digits.mid(1);
        return sign + mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    QString text;
    // 0.012 (point -1) gives "0.012", 1500 (digits "15", point 4) gives "1500", and 12.5 gives
    // "12.5".
    if (d.point <= 0) {
        text = QStringLiteral("0") + decimalSeparator + QString(-d.point, zeroChar) + d.digits;
    } else if (d.point >= d.digits.size()) {
        text = d.digits + QString(d.point - d.digits.size(), zeroChar);
    } else {
        text = d.digits.left(d.point) + decimalSeparator + d.digits.mid(d.point);
    }
    return sign + text;
}

QString NumberFormat::displayText(double value) const
{
    QString text;
    switch (numericFormat) {
    case TNumericFormat::nfComma:
        text = formatNumber(value);
        break;
    case TNumericFormat::nfPercent:
        text = formatNumber(100 * value) + QLatin1Char('%');
        break;
    case TNumericFormat::nfCurrency:
        text = currencySign + formatNumber(value);
        break;
    case TNumericFormat::nfGeneral:
        text = generalForm(value);
        break;
    }
    // The minus put in by the formatting is swapped for brackets, so "-1,234.50" becomes
    // "(1,234.50)". A value that rounded to nothing has no minus but still gets brackets: -0.001
    // shows "(0.00)".
    if (value < 0 && parenthesisForMinus) {
        const int minus = text.indexOf(QLatin1Char('-'));
        if (minus >= 0)
            text.remove(minus, 1);
        text = QLatin1Char('(') + text + QLatin1Char(')');
    }
    return text;
}

QString NumberFormat::cleanText(const QString &text) const
{
    QString source = text;
    if (!currencySign.isEmpty())
        source.remove(currencySign);
    QString cleaned;
    cleaned.reserve(source.size());
    // With the default signs, "$1,234.50" becomes "1234.50"; the group separator is dropped like
    // any other character.
    for (const QChar c : std::as_const(source)) {
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('E')
            || c == QLatin1Char('e') || c == decimalSeparator) {
            // Only ASCII digits make a number; other scripts' digits are dropped like letters.
            if (c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9')))
                continue;
            cleaned += c;
        }
    }
    if (cleaned.startsWith(decimalSeparator))
        cleaned.prepend(zeroChar);
    return cleaned;
}

std::optional<double> NumberFormat::parse(const QString &cleaned) const
{
    QString text = cleaned.trimmed();
    if (decimalSeparator != QLatin1Char('.')) {
        if (text.contains(QLatin1Char('.')))
            return std::nullopt;
        text.replace(decimalSeparator, QLatin1Char('.'));
    }
    // This accepts "5", "5." and ".5", each with an optional exponent, but not a lone "." or "e5".
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // This turns away a text too large for a double, such as "1e999".
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double NumberFormat::roundHalfAwayFromZero(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    QString whole;
    QString fraction;
    // The rounding works on the digit string and the result is read back. For -2.5 with 0 places,
    // the digits are "25" with point 1, the "5" rounds up to whole "3", and the sign is put back
    // to give -3.
    roundedParts(x, std::clamp(decimals, 0, maxDecimalFigures), whole, fraction);
    QString text = whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    const double rounded = text.toDouble();
    return x < 0 ? -rounded : rounded;
}

int NumberFormat::fractionDigits(double x)
{
    if (!std::isfinite(x))
        return 0;
    // The fraction is taken from the 15 digits the value is shown with, so binary noise
    // in the low bits of a large value does not count as decimals.
    const DecimalDigits d = decimalDigits(x);
    // Only the digits after the point are kept; 12.375 (digits "12375", point 2) gives "375".
    QString fractionText;
    if (d.point <= 0)
        fractionText = QString(-d.point, zeroChar) + d.digits;
    else
        fractionText = d.digits.mid(d.point);
    if (fractionText.isEmpty())
        return 0;
    const double fraction = (QStringLiteral("0.") + fractionText).toDouble();
    // The fraction is printed again with 12 significant digits to drop noise below them. "375"
    // gives 0.375 (digits "375", point 0), so 3 decimals; 0.05 (digits "5", point -1) gives 2.
    const DecimalDigits f = decimalDigits(QString::number(fraction, 'e', 11).toDouble());
    if (f.digits.isEmpty())
        return 0;
    const int decimals = f.digits.size() - f.point;
    return std::clamp(decimals, 0, maxDecimalFigures);
}
