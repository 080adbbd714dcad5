#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Display form of a number edit control.
enum class TNumericFormat { nfPercent, nfComma, nfCurrency, nfGeneral };

// The text rules of the number edit control: how a value is shown, how typed or pasted
// text is cleaned and read back. The separators are the control's own; nothing here
// touches the process locale, so other code keeps writing numbers with a point.
class NumberFormat
{
public:
    TNumericFormat numericFormat = TNumericFormat::nfComma;
    int decimalFigures = 2;
    QString currencySign = QStringLiteral("$");
    QChar thousandSeparator = QLatin1Char(',');
    QChar decimalSeparator = QLatin1Char('.');
    bool parenthesisForMinus = false;

    // "#,###" with decimalFigures zeros after the separator. Halves round away from zero.
    // A whole part of 0 gets no digit unless the text would start with the separator:
    // 0.5 gives "0.50", but -0.5 gives "-.50".
    QString formatNumber(double x) const;

    // The plain number: 15 significant digits, no grouping, trailing zeros dropped,
    // exponent form below 0.00001 or from 10^15 on.
    QString generalForm(double x) const;

    // The whole display text for value, without the rounding step: by numericFormat,
    // then the brackets for a negative value when parenthesisForMinus is set.
    QString displayText(double value) const;

    // Removes the currency sign, then every character other than "+", "-", the digits,
    // "E", "e" and the decimal separator; a leading separator gets a "0" in front.
    QString cleanText(const QString &text) const;

    // Reads a cleaned text. Empty when it is not a finite number.
    std::optional<double> parse(const QString &cleaned) const;

    // x rounded to decimals places, halves away from zero (on the 15 significant digits
    // the value is shown with, so 1.005 becomes 1.01 as it is displayed).
    static double roundHalfAwayFromZero(double x, int decimals);

    // How many decimals x actually has: its fractional part written with 12 significant
    // digits, trailing zeros dropped; at most 15.
    static int fractionDigits(double x);

    static constexpr int maxDecimalFigures = 15;
};
