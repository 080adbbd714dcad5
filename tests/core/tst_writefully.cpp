/*
 * Tests writeFully and copyFileContents through the text they return, which is empty on success
 * and otherwise carries the system's reason. A FillingDevice accepts bytes only up to its
 * capacity, so the data-driven test can check both the reason and exactly which bytes were kept.
 * The copy test copies a small file in a temporary folder, then causes two failures: a write to
 * /dev/full where that device exists, and a read of a file that was never made.
 */
#include "fillingdevice.h"

#include "base/writefully.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

class TstWriteFully : public QObject
{
    Q_OBJECT

private slots:
    void reportsTheSystemsReason_data();
    void reportsTheSystemsReason();
    void copyNamesTheFileThatFailed();
};

void TstWriteFully::reportsTheSystemsReason_data()
{
    // Each row gives a device capacity, the 10000 bytes to write, and whether they all fit.
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    const QByteArray bytes(10000, 'x');
    QTest::newRow("room-for-all") << qint64(20000) << bytes << true;
    // A capacity equal to the data size still fits: filling the device exactly is no error.
    QTest::newRow("exactly-full") << qint64(10000) << bytes << true;
    // The first write is taken in part without an error; only the second one fails.
    QTest::newRow("fills-mid-way") << qint64(4096) << bytes << false;
    // With capacity zero the very first write fails and nothing is kept.
    QTest::newRow("full-already") << qint64(0) << bytes << false;
}

void TstWriteFully::reportsTheSystemsReason()
{
    QFETCH(qint64, capacity);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    FillingDevice device(capacity);
    const QString reason = writeFully(device, bytes);
    if (fits) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(device.written, bytes);
    } else {
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // bytes.left(capacity) is what a full device kept. With capacity 4096 that is the first
        // 4096 of the 10000 bytes; with capacity 0 it is nothing.
        QCOMPARE(device.written, bytes.left(capacity));
    }
}

void TstWriteFully::copyNamesTheFileThatFailed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(u"Outbridge.INI"_s);
    {
        QFile file(from);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[SYSTEM]\r\nSaveLog=1\r\n");
    }
    const QString copy = dir.filePath(u"copy.ini"_s);
    // An empty string means the copy succeeded.
    QCOMPARE(copyFileContents(from, copy), QString());
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("[SYSTEM]\r\nSaveLog=1\r\n"));

    // A full disk: the target is named with the system's reason, the source is not blamed.
    if (QFileInfo::exists(u"/dev/full"_s)) {
        const QString failure = copyFileContents(from, u"/dev/full"_s);
        QCOMPARE(failure, u"Unable to write /dev/full: "_s + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
    const QString missing = dir.filePath(u"none.ini"_s);
    const QString failure = copyFileContents(missing, copy);
    // Only the prefix is checked, with the path in native separators; the reason after the colon
    // is left to the system.
    QVERIFY2(failure.startsWith(u"Unable to read "_s + QDir::toNativeSeparators(missing) + u": "_s), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TstWriteFully)
#include "tst_writefully.moc"
