#include "widgets/controls/splashpanel.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

// Returns null when no QLabel child has that object name.
QLabel *line(TSplashPanel &panel, const char *name)
{
    return panel.findChild<QLabel *>(QLatin1String(name));
}

QWidget *image(TSplashPanel &panel)
{
    return panel.findChild<QWidget *>(QStringLiteral("imgLogo"));
}

// A red logo with a blue 10 × 10 square in its top-left corner.
QPixmap markedLogo(QSize size)
{
    QPixmap logo(size);
    logo.fill(Qt::red);
    QPainter painter(&logo);
    // The blue corner shows, in a grab, which part of a larger logo is on screen.
    painter.fillRect(0, 0, 10, 10, Qt::blue);
    return logo;
}

} // namespace

class TstSplashPanel : public QObject
{
    Q_OBJECT

private slots:
    void startsLaidOut();
    void placesLogoAndTitle_data();
    void placesLogoAndTitle();
    void cropsLargeLogoAtTopLeft();
    void alignsVersionWithCopyright();
    void relaysOnlyWhenAsked();
    void copiesTheLogo();
};

void TstSplashPanel::startsLaidOut()
{
    TSplashPanel panel;
    QCOMPARE(panel.size(), QSize(200, 200));
    QCOMPARE(panel.myTitle(), QStringLiteral("Title"));
    QCOMPARE(panel.myCopyright(), QStringLiteral("Copyright"));
    QCOMPARE(panel.myVersion(), QStringLiteral("Version"));
    QCOMPARE(panel.myLogo().size(), QSize(64, 64));
    QCOMPARE(line(panel, "lblTitle")->text(), QStringLiteral("Title"));
    QCOMPARE(line(panel, "lblTitle")->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(line(panel, "lblTitle")->font().pointSize(), 17);
    QCOMPARE(line(panel, "lblCopyright")->font(), panel.font());
    // The construction ends with a layout pass: the 64 × 64 logo sits in the middle.
    QCOMPARE(image(panel)->geometry(), QRect(68, 68, 64, 64));
    QCOMPARE(line(panel, "lblTitle")->y(), 132);

    const QImage shot = panel.grab().toImage();
    QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::white));
}

void TstSplashPanel::placesLogoAndTitle_data()
{
    QTest::addColumn<QSize>("panelSize");
    QTest::addColumn<QSize>("logoSize");
    QTest::addColumn<QRect>("expected");
    // Centred per axis: (300−64)/2 = 118 and (200−64)/2 = 68.
    QTest::newRow("smaller-centred")       << QSize(300, 200) << QSize(64, 64) << QRect(118, 68, 64, 64);
    // Integer halving drops the odd pixel: (101−50)/2 = 25.
    QTest::newRow("odd-difference-halved") << QSize(101, 101) << QSize(50, 50) << QRect(25, 25, 50, 50);
    // Each axis is checked on its own. A logo larger than the panel is placed at 0 and cut to the
    // panel's size.
    QTest::newRow("larger-cropped")        << QSize(100, 80) << QSize(300, 200) << QRect(0, 0, 100, 80);
    // Each axis is handled on its own: the 200 wide logo is cut to 100 at x 0, while its 50 height
    // is centred as (300−50)/2 = 125.
    QTest::newRow("wide-logo-tall-panel")  << QSize(100, 300) << QSize(200, 50) << QRect(0, 125, 100, 50);
}

void TstSplashPanel::placesLogoAndTitle()
{
    QFETCH(QSize, panelSize);
    QFETCH(QSize, logoSize);
    QFETCH(QRect, expected);
    TSplashPanel panel;
    panel.resize(panelSize);
    panel.setMyLogo(markedLogo(logoSize));
    QCOMPARE(image(panel)->geometry(), expected);
    QLabel *title = line(panel, "lblTitle");
    // QRect::bottom() is y + height − 1, so with y 68 and height 64 the bottom is 131 and the
    // title starts at 132.
    QCOMPARE(title->y(), expected.bottom() + 1);
    QCOMPARE(title->x(), (panelSize.width() - title->width()) / 2);
}

void TstSplashPanel::cropsLargeLogoAtTopLeft()
{
    TSplashPanel panel;
    panel.resize(100, 80);
    panel.setMyLogo(markedLogo(QSize(300, 200)));
    const QImage shot = panel.grab().toImage();
    // The logo's own top-left corner is what shows at the panel's corner.
    QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::blue));
    // The point (50, 40) lies outside the 10 × 10 square.
    QCOMPARE(shot.pixelColor(50, 40), QColor(Qt::red));
}

void TstSplashPanel::alignsVersionWithCopyright()
{
    TSplashPanel panel;
    panel.resize(400, 300);
    panel.setMyTitle(QStringLiteral("Outbridge - Quantra to MicroManager"));
    panel.setMyCopyright(QStringLiteral("Copyright (c) 2026 Outbridge developers"));
    panel.setMyVersion(QStringLiteral("1.5.0.0"));
    // The setters alone do not move the labels, so the positions are measured only after this.
    panel.relayout();
    QLabel *title = line(panel, "lblTitle");
    QLabel *copyright = line(panel, "lblCopyright");
    QLabel *version = line(panel, "lblVersion");
    QCOMPARE(copyright->x(), (400 - copyright->width()) / 2);
    QCOMPARE(copyright->y(), title->y() + title->height() + 4);
    QCOMPARE(version->x(), copyright->x());
    QCOMPARE(version->y(), copyright->y() + 20);
    QVERIFY(version->x() != (400 - version->width()) / 2);
}

void TstSplashPanel::relaysOnlyWhenAsked()
{
    TSplashPanel panel;
    QLabel *title = line(panel, "lblTitle");
    const int before = title->x();
    panel.setMyTitle(QStringLiteral("A much longer title than the default one"));
    QCOMPARE(title->text(), panel.myTitle());
    // The text changes at once, but the position waits for a layout.
    QCOMPARE(title->x(), before);
    panel.relayout();
    QCOMPARE(title->x(), (200 - title->width()) / 2);

    // A resize lays the panel out too (a hidden widget gets its resize event when shown).
    panel.show();
    panel.resize(500, 500);
    QCOMPARE(title->x(), (500 - title->width()) / 2);
    // The logo is centred in the larger panel: (500−64)/2 = 218.
    QCOMPARE(image(panel)->geometry(), QRect(218, 218, 64, 64));
}

void TstSplashPanel::copiesTheLogo()
{
    TSplashPanel panel;
    QPixmap logo = markedLogo(QSize(40, 40));
    panel.setMyLogo(logo);
    logo.fill(Qt::green);
    // The point (20, 20) is outside the blue square. Filling the test's own pixmap green leaves
    // the panel's logo red.
    QCOMPARE(panel.myLogo().toImage().pixelColor(20, 20), QColor(Qt::red));
    // (200−40)/2 = 80 on both axes.
    QCOMPARE(image(panel)->geometry(), QRect(80, 80, 40, 40));
}

QTEST_MAIN(TstSplashPanel)
#include "tst_splashpanel.moc"
