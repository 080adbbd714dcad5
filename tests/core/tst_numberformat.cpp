/*
 * Data-driven QTest checks for NumberFormat. They cover formatting with a set number of decimals
 * and thousands grouping, and display text for the comma, percent, currency and general formats,
 * with optional brackets for negatives. They also cover the general form's switch to exponent
 * notation, cleaning and parsing of typed text, half-away-from-zero rounding and fraction-digit
 * counting. Each _data slot declares columns and adds rows, and QTest then runs the matching slot
 * once per row, fetching values by column name. The last slot checks that custom separators work
 * without touching the process locale.
 */
#include "base/toolbox/numberformat.h"

#include <QLocale>
#include <QTest>

#include <limits>

class TstNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatsNumber_data();
    void formatsNumber();
    void composesDisplayText_data();
    void composesDisplayText();
    void writesGeneralForm_data();
    void writesGeneralForm();
    void cleansAndParses_data();
    void cleansAndParses();
    void roundsHalvesAwayFromZero_data();
    void roundsHalvesAwayFromZero();
    void countsFractionDigits_data();
    void countsFractionDigits();
    void ownSeparatorsLeaveLocaleAlone();
};

// These rows expect the default separators: a comma between thousands and a point before the
// decimals.
void TstNumberFormat::formatsNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped")               << 1234.5 << 2 << "1,234.50";
    QTest::newRow("half")                  << 0.5 << 2 << "0.50";
    QTest::newRow("zero")                  << 0.0 << 2 << "0.00";
    QTest::newRow("zero-no-decimals")      << 0.0 << 0 << "0";
    // A negative value below one in magnitude loses its leading zero ("-.50"), while the positive
    // half keeps it ("0.50").
    QTest::newRow("minus-half-no-zero")    << -0.5 << 2 << "-.50";
    QTest::newRow("negative-grouped")      << -1234567.891 << 2 << "-1,234,567.89";
    QTest::newRow("whole-number")          << 12.0 << 0 << "12";
    QTest::newRow("rounds-up-at-half")     << 0.125 << 2 << "0.13";
    QTest::newRow("negative-half-away")    << -2.5 << 0 << "-3";
    // The double nearest 1.005 lies just below it, so this row expects rounding to follow the
    // decimal digits as written, giving 1.01 rather than 1.00.
    QTest::newRow("decimal-half-as-shown") << 1.005 << 2 << "1.01";
    // Rounding 999.995 up carries through every digit and opens a new thousands group: 1,000.00.
    QTest::newRow("carry-into-thousands")  << 999.995 << 2 << "1,000.00";
    // A negative value that rounds to zero prints with no minus sign.
    QTest::newRow("tiny-rounds-to-zero")   << -0.001 << 2 << "0.00";
    QTest::newRow("fifteen-decimals")      << 0.1 << 15 << "0.100000000000000";
    // 1e20 is held exactly by a double, so all 21 digits appear, in seven groups of three.
    QTest::newRow("huge")                  << 1e20 << 0 << "100,000,000,000,000,000,000";
    QTest::newRow("small-rounds-to-cent")  << 0.005 << 2 << "0.01";
}

void TstNumberFormat::formatsNumber()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // Each row starts from a default NumberFormat and changes only decimalFigures.
    NumberFormat format;
    format.decimalFigures = decimals;
    QCOMPARE(format.formatNumber(value), expected);
}

void TstNumberFormat::composesDisplayText_data()
{
    QTest::addColumn<int>("numericFormat");
    QTest::addColumn<bool>("brackets");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The enum values travel through an int column and are cast back to TNumericFormat in the test
    // slot.
    const int comma = int(TNumericFormat::nfComma);
    const int percent = int(TNumericFormat::nfPercent);
    const int currency = int(TNumericFormat::nfCurrency);
    const int general = int(TNumericFormat::nfGeneral);
    QTest::newRow("comma")               << comma << false << 1234.5 << "1,234.50";
    // Percent multiplies by 100 before formatting: 0.125 shows as 12.50%.
    QTest::newRow("percent")             << percent << false << 0.125 << "12.50%";
    QTest::newRow("currency")            << currency << false << 3.0 << "$3.00";
    // Without brackets the currency sign comes before the minus: $-3.00.
    QTest::newRow("currency-negative")   << currency << false << -3.0 << "$-3.00";
    // With parenthesisForMinus a negative value is wrapped in brackets and its minus is dropped;
    // the brackets-positive row shows that positive values stay plain.
    QTest::newRow("currency-brackets")   << currency << true << -3.0 << "($3.00)";
    QTest::newRow("comma-brackets")      << comma << true << -1234.5 << "(1,234.50)";
    QTest::newRow("brackets-positive")   << comma << true << 5.0 << "5.00";
    QTest::newRow("percent-brackets")    << percent << true << -0.5 << "(50.00%)";
    // General shows 2.5 without padding it to two decimals the way the comma rows do.
    QTest::newRow("general")             << general << false << 2.5 << "2.5";
    QTest::newRow("general-brackets")    << general << true << -2.5 << "(2.5)";
}

void TstNumberFormat::composesDisplayText()
{
    QFETCH(int, numericFormat);
    QFETCH(bool, brackets);
    QFETCH(double, value);
    QFETCH(QString, expected);
    NumberFormat format;
    format.numericFormat = TNumericFormat(numericFormat);
    format.parenthesisForMinus = brackets;
    QCOMPARE(format.displayText(value), expected);
}

// generalForm keeps up to 15 significant digits, trims trailing zeros and switches to E notation
// outside a fixed range.
void TstNumberFormat::writesGeneralForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole")            << 2.0 << "2";
    QTest::newRow("trailing-zero")    << 2.50 << "2.5";
    QTest::newRow("zero")             << 0.0 << "0";
    // 1/3 prints with exactly 15 significant digits.
    QTest::newRow("third")            << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("negative")         << -12.25 << "-12.25";
    QTest::newRow("smallest-fixed")   << 0.00001 << "0.00001";
    // 0.00001 still prints in fixed form, but 0.000001 switches to exponent form, with a capital E
    // and no plus sign or padding in the exponent.
    QTest::newRow("below-fixed")      << 0.000001 << "1E-6";
    QTest::newRow("fifteen-digits")   << 123456789012345.0 << "123456789012345";
    // Fifteen digits still fit the fixed form; 1e15 would need sixteen, so it is written as 1E15.
    QTest::newRow("sixteen-digits")   << 1e15 << "1E15";
    QTest::newRow("mantissa")         << 1.5e20 << "1.5E20";
}

void TstNumberFormat::writesGeneralForm()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat().generalForm(value), expected);
}

// cleanText drops currency signs, group separators, percent signs, brackets and stray letters, and
// parse then reads the cleaned text, giving no value when it is not a number.
void TstNumberFormat::cleansAndParses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::newRow("currency-grouped")  << "$1,234.50" << "1234.50" << true << 1234.5;
    QTest::newRow("percent")           << "12.50%" << "12.50" << true << 12.5;
    QTest::newRow("brackets")          << "(3.00)" << "3.00" << true << 3.0;
    // A leading decimal separator gets a zero put in front, yet the minus-separator row shows that
    // the text after a minus stays as typed.
    QTest::newRow("leading-separator") << ".5" << "0.5" << true << 0.5;
    QTest::newRow("minus-separator")   << "-.50" << "-.50" << true << -0.5;
    QTest::newRow("exponent")          << "1.5E3" << "1.5E3" << true << 1500.0;
    QTest::newRow("plus-sign")         << "+7" << "+7" << true << 7.0;
    // Text with no digits cleans to an empty string, which does not parse.
    QTest::newRow("words")             << "abc" << "" << false << 0.0;
    QTest::newRow("two-signs")         << "1-2" << "1-2" << false << 0.0;
    QTest::newRow("bare-exponent")     << "12e" << "12e" << false << 0.0;
    // cleanText keeps 1e999, but it overflows a double, so parse gives no value.
    QTest::newRow("overflow")          << "1e999" << "1e999" << false << 0.0;
    // A letter other than an exponent's e is dropped, joining the digits on either side.
    QTest::newRow("letters-between")   << "1x2" << "12" << true << 12.0;
}

void TstNumberFormat::cleansAndParses()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    NumberFormat format;
    QCOMPARE(format.cleanText(text), cleaned);
    // parse takes the cleaned text, not the raw text, so each row checks both steps in that order.
    const std::optional<double> parsed = format.parse(cleaned);
    QCOMPARE(parsed.has_value(), isNumber);
    // The value is compared only when parsing succeeded, because dereferencing an empty optional
    // is undefined.
    if (isNumber)
        QCOMPARE(*parsed, value);
}

// Halves move away from zero in both directions: 2.5 goes to 3 and -2.5 goes to -3.
void TstNumberFormat::roundsHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("half-up")            << 2.5 << 0 << 3.0;
    QTest::newRow("negative-half-down") << -2.5 << 0 << -3.0;
    QTest::newRow("cents")              << 1.005 << 2 << 1.01;
    QTest::newRow("below-half")         << 1.004 << 2 << 1.0;
    // 123456 with 15 places would need 21 significant digits, more than a double holds exactly,
    // and the value must come back unchanged.
    QTest::newRow("large-many-places")  << 123456.0 << 15 << 123456.0;
}

void TstNumberFormat::roundsHalvesAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(NumberFormat::roundHalfAwayFromZero(value, decimals), expected);
}

// Trailing zeros are not counted: 12.0 gives 0 and 1234.5678 gives 4.
void TstNumberFormat::countsFractionDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("whole")          << 12.0 << 0;
    QTest::newRow("four")           << 1234.5678 << 4;
    QTest::newRow("large-value")    << 1234567.891 << 3;
    QTest::newRow("negative")       << -0.25 << 2;
    QTest::newRow("tiny")           << 1e-7 << 7;
    // 1/3 has an endless expansion, and this row expects the count to stop at 12.
    QTest::newRow("third-capped")   << 1.0 / 3 << 12;
    // 1e-20 would need 20 places, and the count stops at 15.
    QTest::newRow("beyond-fifteen") << 1e-20 << 15;
}

void TstNumberFormat::countsFractionDigits()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(NumberFormat::fractionDigits(value), expected);
}

// One NumberFormat object gets its own separators; formatting and a clean-then-parse round trip
// must follow them while process-wide state stays as it was.
void TstNumberFormat::ownSeparatorsLeaveLocaleAlone()
{
    const QLocale before;
    NumberFormat format;
    format.decimalSeparator = QLatin1Char(',');
    format.thousandSeparator = QLatin1Char('.');
    QCOMPARE(format.formatNumber(1234.5), QStringLiteral("1.234,50"));
    QCOMPARE(format.parse(format.cleanText(QStringLiteral("1.234,50"))), std::optional<double>(1234.5));
    // Formatting with custom separators must not have installed a new default QLocale.
    QCOMPARE(QLocale().name(), before.name());
    QCOMPARE(QString::number(1.5), QStringLiteral("1.5"));
}

QTEST_GUILESS_MAIN(TstNumberFormat)
#include "tst_numberformat.moc"
