/*
 * Checks, through a data-driven QtTest table, how SafeName rewrites text for use in a file name
 * and that YesNoStr turns a boolean into "Yes" or "No". By the table, each run of blanks, listed
 * punctuation or control characters (C0, DEL, C1, the Unicode line and paragraph separators)
 * becomes one underscore, even at either end. Other punctuation and non-ASCII letters stay as they
 * are, and an ASCII digit at the start gets an underscore in front.
 */
#include "base/toolbox/safename.h"

#include <QtTest>

class TstSafeName : public QObject
{
    Q_OBJECT

private slots:
    void cleansName_data();
    void cleansName();
    void yesNo();
};

void TstSafeName::cleansName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // A null string comes back null, so callers can pass empty names through.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("single-digit") << "7" << "_7";
    QTest::newRow("single-letter") << "a" << "a";
    QTest::newRow("single-replaced") << "&" << "_";
    QTest::newRow("ampersand") << "A&B" << "A_B";
    QTest::newRow("underscore-runs") << "x - y" << "x_y";
    QTest::newRow("question-mark-kept") << "Phase?1" << "Phase?1";
    // Worked case: the leading "1" gets "_" in front, each blank becomes "_", and the run ". - "
    // between "St" and "Phase" collapses to a single underscore.
    QTest::newRow("street-and-phase") << "12 Main St. - Phase 1" << "_12_Main_St_Phase_1";
    QTest::newRow("digit-then-blank") << "3 Oaks" << "_3_Oaks";
    QTest::newRow("leading-blanks-shrink") << "  Job" << "_Job";
    QTest::newRow("existing-underscores-shrink") << "a__b" << "a_b";
    QTest::newRow("every-replaced-character") << "a !#$%&'()*+,-./:<=>@^b" << "a_b";
    QTest::newRow("kept-punctuation") << "a\";?[\\]`{|}~b" << "a\";?[\\]`{|}~b";
    QTest::newRow("non-ascii-kept") << QStringLiteral("Caf\u00e9 \u00c4nderung") << QStringLiteral("Caf\u00e9_\u00c4nderung");
    // Only ASCII digits trigger the leading underscore; an Arabic-Indic digit at the start is left
    // alone.
    QTest::newRow("non-ascii-digit-not-leading") << QStringLiteral("\u0663x") << QStringLiteral("\u0663x");
    QTest::newRow("trailing-replaced") << "Phase 1." << "Phase_1_";
    // Control characters would put line breaks or invisible bytes into the file name.
    QTest::newRow("line-break") << "a\nb" << "a_b";
    QTest::newRow("carriage-return-line-feed") << "a\r\nb" << "a_b";
    QTest::newRow("tab") << "a\tb" << "a_b";
    // Builds one string holding every code from U+0001 to U+001F, so the whole run must shrink to
    // one underscore.
    QTest::newRow("every-c0-control") << QString(QLatin1Char('a')
        + [] { QString s; for (char16_t c = 1; c < 0x20; ++c) s += QChar(c); return s; }()
        + QLatin1Char('b')) << "a_b";
    // The literal is split so the hex escape stops after 7f instead of taking "b" as a further hex
    // digit.
    QTest::newRow("delete") << "a\x7f" "b" << "a_b";
    // A trailing C1 control becomes a trailing underscore; nothing is trimmed from the end.
    QTest::newRow("c1-control") << QStringLiteral("a\u0085b\u009b") << "a_b_";
    QTest::newRow("unicode-line-separators") << QStringLiteral("a\u2028b\u2029c") << "a_b_c";
    QTest::newRow("leading-control") << "\x01Job" << "_Job";
}

void TstSafeName::cleansName()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(SafeName(input), expected);
}

void TstSafeName::yesNo()
{
    QCOMPARE(YesNoStr(true), QStringLiteral("Yes"));
    QCOMPARE(YesNoStr(false), QStringLiteral("No"));
}

QTEST_GUILESS_MAIN(TstSafeName)
#include "tst_safename.moc"
