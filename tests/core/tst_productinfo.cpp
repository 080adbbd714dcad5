/*
 * Checks ProductInfo, which holds named version fields and a build time, and GetProductInfo, which
 * joins them into one line. current() reads the fields built into the program and uses the
 * executable's last-modified time as the compile time. A default-constructed object has no fields
 * at all.
 */
#include "base/productinfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

class TstProductInfo : public QObject
{
    Q_OBJECT

private slots:
    void builtInFields();
    void absentFieldIsEmpty();
    void compiledIsExecutableTime();
    void productInfoLine();
};

void TstProductInfo::builtInFields()
{
    const ProductInfo info = ProductInfo::current();
    QCOMPARE(info.field(QStringLiteral("ProductName")), QStringLiteral("Outbridge"));
    QCOMPARE(info.field(QStringLiteral("FileVersion")), QStringLiteral("1.5.0.0"));
    QVERIFY(!info.field(QStringLiteral("FileDescription")).isEmpty());
    QVERIFY(!info.field(QStringLiteral("LegalCopyright")).isEmpty());
    QVERIFY(!info.field(QStringLiteral("Comments")).isEmpty());
}

void TstProductInfo::absentFieldIsEmpty()
{
    const ProductInfo info = ProductInfo::current();
    QCOMPARE(info.field(QStringLiteral("InternalName")), QString());
    // A default ProductInfo knows no fields, not even ProductName.
    QCOMPARE(ProductInfo().field(QStringLiteral("ProductName")), QString());
}

void TstProductInfo::compiledIsExecutableTime()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // The compile time is the executable file's modification time on disk.
    QCOMPARE(ProductInfo::current().compiled(), QFileInfo(exe).lastModified());
    QVERIFY(!ProductInfo::current().compiledText().isEmpty());
}

void TstProductInfo::productInfoLine()
{
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 12, 44));
    const ProductInfo info({{QStringLiteral("ProductName"), QStringLiteral("Outbridge")},
                            {QStringLiteral("FileVersion"), QStringLiteral("1.5.0.0")}},
                           when);
    // The line is the name, a colon, the version, and then the time in parentheses as formatted by
    // systemDateTimeText.
    QCOMPARE(info.GetProductInfo(),
             QStringLiteral("Outbridge: 1.5.0.0 (") + systemDateTimeText(when) + QLatin1Char(')'));
    // The clock text carries the seconds and no time-zone name.
    QVERIFY(systemDateTimeText(when).contains(QStringLiteral("12:44")));
    QVERIFY(!systemDateTimeText(when).contains(QStringLiteral("UTC")));
    // With no fields and a null time, every part is empty and only the separators remain.
    QCOMPARE(ProductInfo({}, QDateTime()).GetProductInfo(), QStringLiteral(":  ()"));
}

QTEST_GUILESS_MAIN(TstProductInfo)
#include "tst_productinfo.moc"
