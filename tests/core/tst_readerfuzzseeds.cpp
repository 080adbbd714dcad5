#include "../../fuzz/registryfuzzentry.h"
#include "../../fuzz/settingsfuzzentry.h"
#include "../../fuzz/sqlfuzzentry.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays the seeds of the settings, registry-file and SQL fuzz targets through their entry points,
// so that the entries keep compiling and every seed keeps passing without clang.
class TstReaderFuzzSeeds : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
    void replaySql();
};

void TstReaderFuzzSeeds::replay_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("registry");
    QTest::addColumn<bool>("sound");
    // The seeds are sound files; a regressions folder (when present) holds inputs that once
    // failed a target, which only have to pass its entry point.
    for (const QString &folder : {QStringLiteral("corpus-settings"), QStringLiteral("corpus-registry"),
                                  QStringLiteral("regressions-settings"), QStringLiteral("regressions-registry")}) {
        const bool seeds = folder.startsWith(QLatin1String("corpus"));
        const QString path = QFINDTESTDATA(QStringLiteral("../../fuzz/") + folder);
        if (path.isEmpty() && !seeds)
            continue;
        QVERIFY2(!path.isEmpty(), qPrintable(folder));
        const QDir dir(path);
        for (const QString &entry : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + entry))
                << dir.filePath(entry) << folder.endsWith(QLatin1String("registry")) << seeds;
    }
}

void TstReaderFuzzSeeds::replay()
{
    QFETCH(QString, fileName);
    QFETCH(bool, registry);
    QFETCH(bool, sound);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(input.constData());
    if (registry) {
        QCOMPARE(registryFuzzOneInput(data, size_t(input.size())), 0);
        if (!sound)
            return;
        // The seeds are sound files: they read without a Failure.
        MemoryRegistryStore store;
        if (input.at(0) & 1)
            WineRegistryStore::parse(input.mid(1), TRegRoots::LOCAL_MACHINE, store, fileName);
        else
            RegeditFileStore::parse(input.mid(1), store, fileName);
    } else {
        QCOMPARE(settingsFuzzOneInput(data, size_t(input.size())), 0);
        if (sound)
            QVERIFY(!IniFile(fileName, input).sections().isEmpty());
    }
}

void TstReaderFuzzSeeds::replaySql()
{
    const QDir dir(QFINDTESTDATA(QStringLiteral("../../fuzz/corpus-sql")));
    QVERIFY(dir.exists());
    const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(!seeds.isEmpty());
    for (const QString &entry : seeds) {
        QFile file(dir.filePath(entry));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        QCOMPARE(sqlFuzzOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
        // The seeds are statements the program runs: they translate.
        const auto translation = db::localsql::translate(QString::fromUtf8(input), [](const QString &table) {
            return db::localsql::quoteIdentifier(table);
        });
        QVERIFY2(!translation.sql.isEmpty(), qPrintable(entry));
    }
}

QTEST_GUILESS_MAIN(TstReaderFuzzSeeds)

#include "tst_readerfuzzseeds.moc"
