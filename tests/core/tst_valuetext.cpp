/*
 * Tests the text forms used for export. numberText prints doubles with up to 15 significant digits
 * and no trailing zeros. It uses fixed notation from 1E-5 up to 15 integer digits, E notation
 * outside that range, and upper-case NAN and INF. integerText prints 64-bit integers, and both
 * functions accept QVariant column values. createdText writes a timestamp with locale month names
 * inside a fixed English pattern. cleanup restores both the Qt default locale and the C numeric
 * locale, because some tests change them.
 */
#include "export/valuetext.h"

#include <QTest>

#include <clocale>
#include <limits>

class TstValueText : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void numberTextIgnoresLocale();
    void columnValues();
    void integerText_data();
    void integerText();
    void createdText_data();
    void createdText();
    void cleanup();

private:
    // The LC_NUMERIC name that numberTextIgnoresLocale had before it changed it. Empty means
    // cleanup has nothing to restore.
    QByteArray m_savedNumericLocale;
};

void TstValueText::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole")                 << 2.0                      << "2";
    QTest::newRow("trailing-zero-dropped") << 2.50                     << "2.5";
    QTest::newRow("zero")                  << 0.0                      << "0";
    // Negative zero loses its sign.
    QTest::newRow("negative-zero")         << -0.0                     << "0";
    QTest::newRow("negative-half")         << -0.5                     << "-0.5";
    // Cut to 15 significant digits: 1/3 gives fifteen 3s, and 2/3 rounds its fifteenth digit up to
    // 7.
    QTest::newRow("one-third")             << 1.0 / 3.0                << "0.333333333333333";
    QTest::newRow("two-thirds-rounded")    << 2.0 / 3.0                << "0.666666666666667";
    // 0.1 + 0.2 is stored as 0.30000000000000004, and rounding to 15 significant digits removes
    // the tail.
    QTest::newRow("binary-noise-rounded")  << 0.1 + 0.2                << "0.3";
    QTest::newRow("twelve")                << 12.0                     << "12";
    QTest::newRow("cost")                  << 1234.56                  << "1234.56";
    // 1E-5 is the smallest magnitude still shown in fixed notation, with all its significant
    // digits kept.
    QTest::newRow("small-fixed-limit")     << 0.00001                  << "0.00001";
    QTest::newRow("small-fixed-negative")  << -0.000012345             << "-0.000012345";
    // Below 1E-5 the text switches to E notation. The exponent has no leading zeros and the
    // mantissa has no trailing zeros.
    QTest::newRow("below-limit")           << 0.000001                 << "1E-6";
    QTest::newRow("below-limit-mantissa")  << -0.0000025               << "-2.5E-6";
    QTest::newRow("just-below-limit")      << 0.0000099                << "9.9E-6";
    QTest::newRow("tiny")                  << 1.5e-300                 << "1.5E-300";
    // Fifteen integer digits stay fixed, while the fraction of a longer number is rounded so only
    // 15 significant digits remain.
    QTest::newRow("fifteen-digits")        << 999999999999999.0        << "999999999999999";
    QTest::newRow("fifteen-digits-frac")   << 123456789.123456789      << "123456789.123457";
    // 1E15 has sixteen integer digits, so it switches to E notation with an explicit plus sign.
    QTest::newRow("sixteen-digits")        << 1e15                     << "1E+15";
    // Rounding to 15 significant digits carries this up to 1E15, which then takes the large-number
    // form.
    QTest::newRow("rounds-up-to-sixteen")  << 999999999999999.9        << "1E+15";
    // The 18-digit value keeps 15 significant digits in its mantissa: 1.23456789012346.
    QTest::newRow("eighteen-digits")       << 123456789012345678.0     << "1.23456789012346E+17";
    QTest::newRow("large-mantissa")        << 1.5e16                   << "1.5E+16";
    QTest::newRow("negative-large")        << -2e20                    << "-2E+20";
    // Non-finite values get fixed upper-case names, with a sign only for minus infinity.
    QTest::newRow("not-a-number")          << std::numeric_limits<double>::quiet_NaN() << "NAN";
    QTest::newRow("infinity")              << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("minus-infinity")        << -std::numeric_limits<double>::infinity() << "-INF";
}

void TstValueText::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(::numberText(value), expected);
}

void TstValueText::numberTextIgnoresLocale()
{
    // A comma-decimal locale, set both ways a number formatter might pick it up.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Passing nullptr only queries the current setting. The result is copied into a QByteArray
    // because the next setlocale call may overwrite the returned text.
    m_savedNumericLocale = std::setlocale(LC_NUMERIC, nullptr);
    // If this locale is not installed, setlocale returns null and changes nothing. The QLocale
    // default set above is still under test.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    QCOMPARE(::numberText(1234.5), QStringLiteral("1234.5"));
    QCOMPARE(::numberText(0.000001), QStringLiteral("1E-6"));
}

void TstValueText::columnValues()
{
    // An invalid QVariant and a null double both print as 0.
    QCOMPARE(::numberText(QVariant()), QStringLiteral("0"));
    QCOMPARE(::numberText(QVariant(QMetaType::fromType<double>())), QStringLiteral("0"));
    QCOMPARE(::numberText(QVariant(2.5)), QStringLiteral("2.5"));
    // An int variant is printed through the same number path.
    QCOMPARE(::numberText(QVariant(7)), QStringLiteral("7"));
    QCOMPARE(::integerText(QVariant()), QStringLiteral("0"));
    QCOMPARE(::integerText(QVariant(QMetaType::fromType<int>())), QStringLiteral("0"));
    QCOMPARE(::integerText(QVariant(-42)), QStringLiteral("-42"));
    // The value is above the 32-bit range, so this checks that all 64 bits reach the text.
    QCOMPARE(::integerText(QVariant(qint64(5000000000))), QStringLiteral("5000000000"));
}

void TstValueText::integerText_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero")       << qint64(0)                            << "0";
    QTest::newRow("positive")   << qint64(1234567)                      << "1234567";
    QTest::newRow("negative")   << qint64(-1)                           << "-1";
    QTest::newRow("int32-max")  << qint64(std::numeric_limits<qint32>::max()) << "2147483647";
    // The most negative qint64 cannot be negated inside qint64, so its full text is checked.
    QTest::newRow("int64-min")  << std::numeric_limits<qint64>::min()   << "-9223372036854775808";
}

void TstValueText::integerText()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // no group separators
    QCOMPARE(::integerText(value), expected);
}

void TstValueText::createdText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // The pattern is full month name, unpadded day, year, "at", then a zero-padded 12-hour time
    // with AM or PM.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("afternoon")   << english << QDateTime(QDate(2018, 3, 5), QTime(14, 7))
                                 << "March 5, 2018 at 02:07 PM";
    // The seconds are dropped and hour 0 is shown as 12 AM.
    QTest::newRow("midnight")    << english << QDateTime(QDate(2021, 12, 31), QTime(0, 0, 59))
                                 << "December 31, 2021 at 12:00 AM";
    // Hour 12 stays 12 and takes PM.
    QTest::newRow("noon")        << english << QDateTime(QDate(2020, 1, 15), QTime(12, 30))
                                 << "January 15, 2020 at 12:30 PM";
    QTest::newRow("morning")     << english << QDateTime(QDate(2019, 7, 4), QTime(9, 5))
                                 << "July 4, 2019 at 09:05 AM";
    QTest::newRow("late-evening") << english << QDateTime(QDate(2019, 7, 4), QTime(23, 59))
                                  << "July 4, 2019 at 11:59 PM";
    // Only the month name follows the locale. Word order, "at" and AM/PM stay English.
    QTest::newRow("german-month") << QLocale(QLocale::German, QLocale::Germany)
                                  << QDateTime(QDate(2018, 3, 5), QTime(14, 7))
                                  << QString::fromUtf8("März 5, 2018 at 02:07 PM");
    QTest::newRow("french-month") << QLocale(QLocale::French, QLocale::Canada)
                                  << QDateTime(QDate(2018, 8, 20), QTime(8, 0))
                                  << QString::fromUtf8("août 20, 2018 at 08:00 AM");
}

void TstValueText::createdText()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(::createdText(when, locale), expected);
}

void TstValueText::cleanup()
{
    // Several tests set a German default, so every test ends by going back to the C locale.
    QLocale::setDefault(QLocale::c());
    // The C numeric locale is restored only when a test saved it.
    if (!m_savedNumericLocale.isEmpty()) {
        std::setlocale(LC_NUMERIC, m_savedNumericLocale.constData());
        m_savedNumericLocale.clear();
    }
}

QTEST_GUILESS_MAIN(TstValueText)
#include "tst_valuetext.moc"
