#include "testpaths.h"

#include <QHash>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// The headless bench on a small generated project: every figure is printed and reads as a
// number. It takes minutes, so it carries the "bench" label and runs with scripts/test --all.
class TstBench : public QObject
{
    Q_OBJECT
private slots:
    void printsFigures();
};

void TstBench::printsFigures()
{
    QProcess p;
    p.start(testpaths::cli(), {u"bench"_s, u"--lines"_s, u"60"_s});
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitCode(), 0);
    QHash<QString, QString> figures;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u": "_s);
        QVERIFY2(colon > 0, qPrintable(line));
        figures.insert(line.left(colon), line.mid(colon + 2));
    }
    QCOMPARE(figures.value(u"lines"_s), u"60"_s);
    for (const QString &name : {u"floor_s"_s, u"reader_s"_s, u"load_query_s"_s, u"ratio_load"_s,
                                u"build_100k_s"_s, u"build_200k_s"_s, u"ratio_build"_s, u"ratio_linear"_s,
                                u"export_s"_s, u"export_queries_s"_s, u"ratio_export"_s, u"open_usable_s"_s,
                                u"ratio_open_usable"_s, u"phase_change_s"_s, u"writeback_s"_s,
                                u"ratio_writeback_backup"_s}) {
        bool ok = false;
        QVERIFY2(figures.value(name).toDouble(&ok) >= 0 && ok, qPrintable(name));
    }
    QVERIFY(figures.contains(u"pxlib_s"_s));
    // The second project has half the lines; the export wrote the largest phase's products.
    QCOMPARE(figures.value(u"half_lines"_s), u"30"_s);
    QVERIFY(figures.value(u"export_phase_lines"_s).toInt() > 0);
    QVERIFY(figures.value(u"export_products"_s).toInt() > 0);
    QVERIFY(figures.value(u"peak_rss_mb"_s).toDouble() > 0);
    // The write-back marked the lines the export wrote, and kept a backup of the table.
    QCOMPARE(figures.value(u"writeback_lines"_s), figures.value(u"export_products"_s));
    QVERIFY(figures.value(u"ratio_writeback_backup"_s).toDouble() > 0);

    p.start(testpaths::cli(), {u"bench"_s, u"--lines"_s, u"0"_s});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TstBench)
#include "tst_bench.moc"
