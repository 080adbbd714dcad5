/*
 * Runs the command-line program and xmllint as child processes to check that exported XML
 * documents validate against the shipped schema. initTestCase must run first. It finds xmllint,
 * and a QSKIP there skips every test function. It then writes a demo installation to a temporary
 * folder and walks the list-projects and list-phases output of both data folders to collect each
 * phase with takeoff lines into m_phases. referenceExportsValidate checks the golden files and the
 * example cut out of the XML reference in one xmllint call. sampleExportsValidate exports every
 * collected phase under one settings file per data row into a shared inbox, then validates
 * whatever XML lands there.
 */
#include "testpaths.h"

#include "devtools/demo/demoinstallation.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one CLI run; exitCode stays -1 when the process timed out or did not exit normally,
// and err then carries the reason.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the CLI and waits up to five minutes. On timeout it kills the process and returns with
// exitCode -1 and only the error text, so a caller checking exitCode == 0 fails with that text as
// its message. Both output channels pass through printedText before they are stored.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(testpaths::cli(), arguments);
    Run run;
    if (!process.waitForFinished(300000)) {
        run.err = u"did not finish: "_s + process.errorString();
        // The wait after kill lets the child end before the QProcess leaves scope.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash leaves exitCode without meaning, so any exit other than a normal one is reported as
    // -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = printedText(process.readAllStandardOutput());
    run.err = printedText(process.readAllStandardError());
    return run;
}

// The schema sits two levels above the test data; cleanPath folds the .. parts so the path shown
// in failure messages is direct.
QString schemaFile()
{
    return QDir::cleanPath(testpaths::testData(u"../../docs/Outbridge-export.xsd"_s));
}

// xmllint's verdict on files against the schema: empty when every file validates.
QString validate(const QString &xmllint, const QStringList &files)
{
    QProcess lint;
    // All files go to a single xmllint run, so one failure message can name several files.
    lint.start(xmllint, QStringList{u"--noout"_s, u"--schema"_s, schemaFile()} + files);
    if (!lint.waitForFinished(300000))
        return u"xmllint did not finish: "_s + lint.errorString();
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return QString();
    // Only stderr is kept, where xmllint writes its per-file verdicts, and it is cut to 4000
    // characters so a flood of schema errors does not swamp the test log.
    return printedText(lint.readAllStandardError()).left(4000);
}

} // namespace

// Every export the program writes validates against the schema it ships
// (Outbridge-export.xsd): the sample installation's projects and phases exported under
// settings that switch each part of the document on and off, and the reference exports the
// other tests compare against.
class TstExportSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void referenceExportsValidate();
    void sampleExportsValidate_data();
    void sampleExportsValidate();

private:
    // Found by initTestCase; when it is empty the test case is skipped before any test function
    // uses it.
    QString m_xmllint;
    // Holds the demo installation for the whole run; its removal at destruction deletes every data
    // path recorded in m_phases.
    QTemporaryDir m_dir;
    // Result of writing the demo; its dataPath is the current data folder, which
    // sampleExportsValidate compares against each phase's path to tell current phases from archive
    // ones.
    demo::DemoInstallation::Result m_demo;
    // One exportable phase: the data folder it came from, its project title as list-projects
    // printed it, and the integer link list-phases printed in its first field.
    struct Phase
    {
        QString dataPath;
        QString title;
        int link;
    };
    QList<Phase> m_phases;
};

void TstExportSchema::initTestCase()
{
    QVERIFY2(QFile::exists(schemaFile()), qPrintable(schemaFile()));
    m_xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
    if (m_xmllint.isEmpty())
        QSKIP("xmllint (Debian package libxml2-utils, installed by scripts/deps.sh) is missing: the exports are not validated");

    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    // The size set here must yield at least six exportable phases across both folders, which the
    // check at the end enforces.
    options.projects = 4;
    options.lines = 60;
    m_demo = demo::DemoInstallation::write(m_dir.filePath(u"quantra"_s), options);

    // The data folder and the older project space beside it, whose cost table predates the
    // cost-type column.
    const QString archive = QFileInfo(m_demo.dataPath).dir().filePath(u"archive"_s);
    // Both folders are listed the same way; archive phases are only exported later in rows that
    // include every labor line.
    for (const QString &dataPath : {m_demo.dataPath, archive}) {
        const Run projects = runCli({u"list-projects"_s, u"--data-path"_s, dataPath});
        QVERIFY2(projects.exitCode == 0, qPrintable(projects.err));
        // Each line is tab-separated, with the project title in the first field and the project's
        // folder name under Projects in the second.
        for (const QString &line : projects.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QString title = line.section(u'\t', 0, 0);
            // The sample lists a project whose folder is missing.
            if (!QFileInfo(dataPath + u"/Projects/"_s + line.section(u'\t', 1, 1)).isDir())
                continue;
            // Phases are looked up by project title within the same data path the title came from.
            const Run phases = runCli({u"list-phases"_s, u"--project"_s, title, u"--data-path"_s, dataPath});
            QVERIFY2(phases.exitCode == 0, qPrintable(phases.err));
            for (const QString &phase : phases.out.split(u'\n', Qt::SkipEmptyParts)) {
                bool ok = false;
                // A first field that does not parse as an integer sets ok to false and the line is
                // skipped; the fourth field holds the line count tested next.
                const int link = phase.section(u'\t', 0, 0).toInt(&ok);
                // A phase without takeoff lines has nothing to export.
                if (ok && phase.section(u'\t', 3, 3).toInt() > 0)
                    m_phases.append({dataPath, title, link});
            }
        }
    }
    // The phase count is printed as the failure message when fewer than six were found.
    QVERIFY2(m_phases.size() >= 6, qPrintable(QString::number(m_phases.size())));
}

// Validates the three golden exports and the complete example from the XML reference together, so
// the documentation cannot drift from the schema unnoticed.
void TstExportSchema::referenceExportsValidate()
{
    QStringList files;
    for (const QString &name : {u"export-full"_s, u"export-musthave"_s, u"export-plain"_s})
        files << testpaths::testData(name + u"/expected.xml"_s);

    // The complete example of the XML reference, an indented block from the declaration on.
    QFile reference(QDir::cleanPath(testpaths::testData(u"../../docs/xml-reference.md"_s)));
    QVERIFY(reference.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(reference.readAll());
    // The example is located as the indented block from the XML declaration up to the indented
    // closing root tag, searched only after that declaration.
    const qsizetype begin = text.indexOf(u"    <?xml"_s);
    const qsizetype end = text.indexOf(u"    </Root>"_s, begin);
    QVERIFY(begin >= 0 && end > begin);
    QStringList example;
    // The extra 11 is the length of the indented closing tag, so it stays in the cut; mid(4) then
    // strips the four-space indent from every line.
    for (const QString &line : text.mid(begin, end - begin + 11).split(u'\n'))
        example << line.mid(4);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile exampleFile(dir.filePath(u"example.xml"_s));
    QVERIFY(exampleFile.open(QIODevice::WriteOnly));
    // Lines are joined with CRLF and end with one, the line ends the exporter writes; toLatin1
    // maps each character to one byte, so the example must stay within Latin-1.
    exampleFile.write(example.join(u"\r\n"_s).toLatin1() + "\r\n");
    exampleFile.close();
    files << exampleFile.fileName();
    const QString problems = validate(m_xmllint, files);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Each row is the raw content of a settings file; an empty row leaves the file empty so every
// setting keeps its default. The finished-ends row puts quotes, an ampersand, angle brackets and
// bytes outside ASCII into one end name and leaves the other empty, so the export has to escape
// them.
void TstExportSchema::sampleExportsValidate_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("defaults") << QByteArray();
    QTest::newRow("materials-and-labor")
        << QByteArray("[SYSTEM]\r\nIncMaterial=1\r\nIncLabor=1\r\nIncLaborL1=1\r\n");
    QTest::newRow("flat-locations")
        << QByteArray("[SYSTEM]\r\nFlatLocation=1\r\nNodeTrunc=8\r\nContactType=2\r\n");
    QTest::newRow("must-have-export-names")
        << QByteArray("[SYSTEM]\r\nMustHaveExport=1\r\nIncMaterial=1\r\nContactType=3\r\n");
    QTest::newRow("finished-ends")
        << QByteArray("[SYSTEM]\r\nAutoFE=1\r\nIncLabor=1\r\n"
                      "[MICROVELLUM]\r\nFE_Left=Left \"Fin\" & <End> \xc3\xa9\r\nFE_Right=\r\n");
    QTest::newRow("everything")
        << QByteArray("[SYSTEM]\r\nSaveLog=1\r\nShowXml=1\r\nFlatLocation=1\r\nMustHaveExport=1\r\nIncLabor=1\r\n"
                      "IncLaborL1=1\r\nIncMaterial=1\r\nAutoFE=1\r\nContactType=4\r\nNodeTrunc=24\r\n"
                      "[MICROVELLUM]\r\nFE_Left=LH End\r\nFE_Right=RH End\r\n"
                      "[OPTIONS]\r\nINCMILELOG=1\r\nINCREFLOG=1\r\nMILEINDEX=3\r\n");
}

// Exports every collected phase with one settings file into one inbox, then validates all XML
// files found there in a single xmllint call.
void TstExportSchema::sampleExportsValidate()
{
    QFETCH(QByteArray, settings);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString settingsFile = work.filePath(u"Outbridge.INI"_s);
    {
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // Every phase of the row exports into this one inbox, so the file count below spans the whole
    // row.
    const QString inbox = work.filePath(u"inbox"_s);

    QStringList files;
    // A cost table without the cost-type column is read with every labor line only.
    const bool allLabor = settings.contains("IncLaborL1=1");
    for (const auto &[dataPath, title, link] : std::as_const(m_phases)) {
        // Without IncLaborL1 only phases of the current data folder are exported.
        if (dataPath != m_demo.dataPath && !allLabor)
            continue;
        const Run run = runCli({u"export"_s, u"--data-path"_s, dataPath, u"--project"_s, title,
                                u"--phase-link"_s, QString::number(link), u"--settings"_s, settingsFile,
                                u"--inbox"_s, inbox});
        // 0: saved; 3: saved, with warnings (the sample has a job contact missing from Client.db);
        // 2: the phase had nothing to export under these settings (no file).
        QVERIFY2(run.exitCode == 0 || run.exitCode == 2 || run.exitCode == 3,
                 qPrintable(u"%1 phase %2: exit %3\n%4"_s.arg(title).arg(link).arg(run.exitCode).arg(run.err)));
    }
    // Exit code 2 writes no file, so the documents are counted from what landed in the inbox
    // rather than from the number of runs.
    for (const QString &name : QDir(inbox).entryList({u"*.xml"_s}, QDir::Files))
        files << QDir(inbox).filePath(name);
    // At least four documents must come out per row, so a row whose settings suppress most exports
    // still validates something.
    QVERIFY2(files.size() >= 4, qPrintable(u"only %1 files exported"_s.arg(files.size())));

    const QString problems = validate(m_xmllint, files);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TstExportSchema)
#include "tst_exportschema.moc"
