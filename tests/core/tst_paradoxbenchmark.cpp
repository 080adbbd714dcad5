/*
 * Benchmarks reading one generated table with the Paradox reader and with pxlib. initTestCase
 * writes that table once with TableWriter into a temporary folder. Its size comes from m_records,
 * or from a positive value in the environment variable. Both benchmark slots then read the same
 * big.DB, and after the timed loop each checks that it saw every record.
 */
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "pxlibtable.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace paradox;

// Reading speed of the Paradox reader against pxlib, both decoding every field of every
// record into values. OUTBRIDGE_PARADOX_BENCH_RECORDS sets the table size (20 000 by
// default, so that the suite stays quick; the comparison that matters uses 200 000).
class TstParadoxBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ourReader();
    void pxlibReader();

private:
    QTemporaryDir m_dir;
    // This default is replaced in initTestCase when the environment variable holds a positive
    // number; an unset or non-numeric variable reads as 0 and keeps it.
    int m_records = 20000;
};

void TstParadoxBenchmark::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const int records = qEnvironmentVariableIntValue("OUTBRIDGE_PARADOX_BENCH_RECORDS");
    if (records > 0)
        m_records = records;
    const QList<FieldDef> fields = {
        { QStringLiteral("Id"), FieldType::Long, 4 },        { QStringLiteral("Name"), FieldType::Alpha, 30 },
        { QStringLiteral("Reference"), FieldType::Alpha, 12 }, { QStringLiteral("Quantity"), FieldType::Short, 2 },
        { QStringLiteral("Length"), FieldType::Number, 8 },  { QStringLiteral("Price"), FieldType::Money, 8 },
        { QStringLiteral("Milestone"), FieldType::Logical, 1 }, { QStringLiteral("Entered"), FieldType::Date, 4 },
        { QStringLiteral("Changed"), FieldType::Timestamp, 8 },
    };
    TableWriter writer(m_dir.path(), QStringLiteral("big"), fields);
    const QDateTime changed(QDate(2021, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    for (int i = 0; i < m_records; ++i) {
        // i % 30000 keeps the 2-byte Short field in range, and every other value is derived from
        // i, so no field stays constant across the table.
        writer.append({ i, QStringLiteral("Cabinet base unit %1").arg(i), QStringLiteral("R%1").arg(i % 977), i % 30000,
                        i * 1.5, i * 0.01, i % 2 == 0, QDate(2020, 1, 1).addDays(i % 1000), changed.addSecs(i) });
    }
    writer.close();
}

void TstParadoxBenchmark::ourReader()
{
    qint64 count = 0;
    // count is reset inside the block because QBENCHMARK may run it more than once.
    QBENCHMARK {
        count = 0;
        const auto table = Table::open(m_dir.path(), QStringLiteral("big"));
        table->forEachRecord([&count](const QVariantList &values) {
            count += values.size();
            return true;
        });
    }
    // Each record yields nine values, one for each field defined in initTestCase.
    QCOMPARE(count, qint64(m_records) * 9);
}

void TstParadoxBenchmark::pxlibReader()
{
    if (!pxlib::isAvailable())
        QSKIP("pxlib is not available");
    qsizetype count = 0;
    QBENCHMARK {
        count = pxlib::read(m_dir.filePath(QStringLiteral("big.DB")), 1252).records.size();
    }
    QCOMPARE(count, m_records);
}

QTEST_GUILESS_MAIN(TstParadoxBenchmark)

#include "tst_paradoxbenchmark.moc"
