/*
 * Checks ShadeColor and BlendColor against tables of expected RGB colours, each data function
 * feeding its test through QFETCH columns. The rows pin rounding to round-half-to-even, clamping
 * to 0..255, and rows outside the range taking the end colours.
 */
#include "base/colors.h"

#include <QTest>

class TstColors : public QObject
{
    Q_OBJECT

private slots:
    void shadeColor_data();
    void shadeColor();
    void blendColor_data();
    void blendColor();
};

void TstColors::shadeColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("white-toolbar-shade") << QColor(255, 255, 255) << 0.65 << QColor(166, 166, 166);
    QTest::newRow("menu-grey-exact")     << QColor(240, 240, 240) << 0.65 << QColor(156, 156, 156);
    // 5*0.5=2.5 becomes 2 and 9*0.5=4.5 becomes 4, so halves go to the even neighbour.
    QTest::newRow("half-rounds-down-to-even") << QColor(5, 1, 9) << 0.5 << QColor(2, 0, 4);
    QTest::newRow("half-rounds-up-to-even")   << QColor(7, 3, 11) << 0.5 << QColor(4, 2, 6);
    // 200*2.0=400 is capped at 255 while the other channels double.
    QTest::newRow("capped-at-255")       << QColor(200, 100, 10) << 2.0 << QColor(255, 200, 20);
    QTest::newRow("factor-one-keeps")    << QColor(12, 34, 56) << 1.0 << QColor(12, 34, 56);
    QTest::newRow("factor-zero-black")   << QColor(12, 34, 56) << 0.0 << QColor(0, 0, 0);
    QTest::newRow("negative-factor-black") << QColor(255, 255, 255) << -0.5 << QColor(0, 0, 0);
    // Hue 0 at full saturation and value is red 255,0,0; 255*0.5=127.5 rounds to the even 128.
    QTest::newRow("non-rgb-spec-resolved") << QColor::fromHsv(0, 255, 255) << 0.5 << QColor(128, 0, 0);
}

void TstColors::shadeColor()
{
    QFETCH(QColor, color);
    QFETCH(double, factor);
    QFETCH(QColor, expected);
    QCOMPARE(ShadeColor(color, factor), expected);
}

void TstColors::blendColor_data()
{
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<QColor>("expected");

    const QColor white(255, 255, 255);
    const QColor shade(166, 166, 166);
    QTest::newRow("top-row-is-from")      << white << shade << 0 << 0 << 28 << white;
    QTest::newRow("bottom-row-is-to")     << white << shade << 28 << 0 << 28 << shade;
    QTest::newRow("above-top-is-from")    << white << shade << -5 << 0 << 28 << white;
    QTest::newRow("below-bottom-is-to")   << white << shade << 40 << 0 << 28 << shade;
    // Row 24 is 14 of the 28 rows below top 10, so it is halfway: 255+(155-255)*14/28=205.
    QTest::newRow("offset-range-middle")  << white << QColor(155, 155, 155) << 24 << 10 << 38
                                          << QColor(205, 205, 205);
    QTest::newRow("half-to-even-up")      << QColor(0, 0, 0) << QColor(255, 255, 255) << 1 << 0 << 2
                                          << QColor(128, 128, 128);
    QTest::newRow("half-to-even-down")    << QColor(0, 0, 0) << QColor(10, 10, 10) << 1 << 0 << 4
                                          << QColor(2, 2, 2);
    // A quarter of the way from 10 to 0 is 7.5, rounding to 8; green 200 to 100 gives 175 and blue
    // 0 to 40 gives 10.
    QTest::newRow("falling-component")    << QColor(10, 200, 0) << QColor(0, 100, 40) << 1 << 0 << 4
                                          << QColor(8, 175, 10);
    // With top equal to bottom the range is empty, and the result is the from colour.
    QTest::newRow("empty-range-is-from")  << white << shade << 5 << 5 << 5 << white;
}

void TstColors::blendColor()
{
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QFETCH(int, row);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(QColor, expected);
    QCOMPARE(BlendColor(from, to, row, top, bottom), expected);
}

QTEST_GUILESS_MAIN(TstColors)
#include "tst_colors.moc"
