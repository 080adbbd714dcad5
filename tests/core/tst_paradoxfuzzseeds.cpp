#include "../../fuzz/paradoxfilefuzzentry.h"
#include "../../fuzz/paradoxfuzzentry.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays the fuzz corpus through the fuzz target's entry point, so that the entry keeps
// compiling and every seed (and every input the fuzzer once crashed on) keeps passing
// without clang.
class TstParadoxFuzzSeeds : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TstParadoxFuzzSeeds::replay_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isValidTable");

    for (const QString &folder : { QStringLiteral("corpus"), QStringLiteral("corpus-paradoxfile"), QStringLiteral("regressions") }) {
        const QString path = QFINDTESTDATA(QStringLiteral("../../fuzz/") + folder);
        if (path.isEmpty())
            continue;
        const QDir dir(path);
        for (const QString &entry : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + entry)) << dir.filePath(entry) << folder.startsWith(QLatin1String("corpus"));
    }
}

void TstParadoxFuzzSeeds::replay()
{
    QFETCH(QString, fileName);
    QFETCH(bool, isValidTable);

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    QCOMPARE(paradoxFuzzOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
    QCOMPARE(paradoxFileFuzzOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);

    if (isValidTable) {
        // The seeds are sound tables: they read without a Failure.
        QVERIFY(input.size() >= 4);
        const quint32 dbSize = quint32(uchar(input[0])) | quint32(uchar(input[1])) << 8 | quint32(uchar(input[2])) << 16
                               | quint32(uchar(input[3])) << 24;
        const auto table = paradox::Table::fromData(input.mid(4, dbSize), input.mid(4 + dbSize), fileName);
        QCOMPARE(table->readAll().size(), table->recordCount());
        // The engine's byte-level walk is the same walk: the same records, in the same
        // order, each inside the table's bytes.
        QList<qint64> offsets;
        table->forEachRecordAt([&offsets](qint64 offset, const QVariantList &) {
            offsets.append(offset);
            return true;
        });
        QList<const uchar *> records;
        table->forEachRecordBytes([&records](const uchar *record) {
            records.append(record);
            return true;
        });
        QCOMPARE(records.size(), offsets.size());
        for (qsizetype i = 1; i < records.size(); ++i)
            QCOMPARE(qint64(records.at(i) - records.at(0)), offsets.at(i) - offsets.at(0));
    }
}

QTEST_GUILESS_MAIN(TstParadoxFuzzSeeds)

#include "tst_paradoxfuzzseeds.moc"
