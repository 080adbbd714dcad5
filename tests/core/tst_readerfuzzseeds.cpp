#include "../../fuzz/registryfuzzentry.h"
#include "../../fuzz/settingsfuzzentry.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays the seeds of the settings and registry-file fuzz targets through their entry points,
// so that the entries keep compiling and every seed keeps passing without clang.
class TstReaderFuzzSeeds : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TstReaderFuzzSeeds::replay_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("registry");
    for (const QString &folder : {QStringLiteral("corpus-settings"), QStringLiteral("corpus-registry")}) {
        const QString path = QFINDTESTDATA(QStringLiteral("../../fuzz/") + folder);
        QVERIFY2(!path.isEmpty(), qPrintable(folder));
        const QDir dir(path);
        for (const QString &entry : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + entry))
                << dir.filePath(entry) << (folder == QLatin1String("corpus-registry"));
    }
}

void TstReaderFuzzSeeds::replay()
{
    QFETCH(QString, fileName);
    QFETCH(bool, registry);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const auto *data = reinterpret_cast<const uint8_t *>(input.constData());
    if (registry) {
        QCOMPARE(registryFuzzOneInput(data, size_t(input.size())), 0);
        // The seeds are sound files: they read without a Failure.
        MemoryRegistryStore store;
        if (input.at(0) & 1)
            WineRegistryStore::parse(input.mid(1), TRegRoots::LOCAL_MACHINE, store, fileName);
        else
            RegeditFileStore::parse(input.mid(1), store, fileName);
    } else {
        QCOMPARE(settingsFuzzOneInput(data, size_t(input.size())), 0);
        QVERIFY(!IniFile(fileName, input).sections().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstReaderFuzzSeeds)

#include "tst_readerfuzzseeds.moc"
