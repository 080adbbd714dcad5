/*
 * Runs a copy of outbridge-cli on generated demo installations and checks list-projects,
 * list-phases, export with its write-back, changes and the write-back recovery commands against
 * the Paradox tables they read and write. initTestCase writes one shared installation with four
 * projects and copies the command into a folder of the test's own, since it looks for its
 * settings, inbox and private folder beside itself. Tests that change a project, or need an empty
 * history or a special settings file beside the command, make their own installation or copy. run
 * starts a copy with HOME, XDG_RUNTIME_DIR, WINEPREFIX and the locale set, and gathers the exit
 * code and both streams; writeIni writes a settings file whose inbox is a fresh folder. snapshot
 * and lineNotes let tests prove what a run did or did not change.
 */
#include "testpaths.h"

#include "devtools/demo/demoinstallation.h"
#include "devtools/demo/quantralayouts.h"
#include "paradox/paradoxformat.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "base/apppaths.h"
#include "base/settings/apprec.h"
#include "testfiles.h"
#include "writeback/writeback.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The demo's first project title; the expected export file name turns it into
// Harbourview_Condominiums_Towers_A_B.
const QString mainTitle = u"Harbourview Condominiums - Towers A & B"_s;

// exitCode stays -1 when the process times out or does not end normally, so any expected code
// fails then; out holds standard output as non-empty lines, err standard error as one text.
struct CliRun
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Every file below folder with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are included and each file's bytes are hashed with SHA-256, so new,
    // removed or altered files all make two snapshots differ; timestamps alone do not.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256));
    }
    return files;
}

// REFERENCE and M1 of the takeoff lines, by LINK_TAKEOFFPRD, with each line's phase.
struct LineNote
{
    int phase = 0;
    QVariant reference;
    QVariant m1;
    // All three fields are compared, so a line counts as untouched only if phase, reference and M1
    // are all as before.
    bool operator==(const LineNote &o) const { return phase == o.phase && reference == o.reference && m1 == o.m1; }
};

QMap<int, LineNote> lineNotes(const QString &projectFolder)
{
    // Keyed by LINK_TAKEOFFPRD; insert replaces, so a repeated link would keep the last record
    // read.
    QMap<int, LineNote> notes;
    const auto table = paradox::Table::open(projectFolder, u"TOFF_PRD"_s);
    int link = -1, phase = -1, reference = -1, m1 = -1;
    const auto fields = table->fields();
    for (int i = 0; i < fields.size(); ++i) {
        // Field names are upper-cased first, so their case in the table does not matter.
        const QString name = fields.at(i).name.toUpper();
        if (name == "LINK_TAKEOFFPRD"_L1) link = i;
        else if (name == "LINK_PHS"_L1) phase = i;
        else if (name == "REFERENCE"_L1) reference = i;
        else if (name == "M1"_L1) m1 = i;
    }
    // The callback returns true to go on, so every record of the table is read.
    table->forEachRecord([&](const QVariantList &values) {
        notes.insert(values.at(link).toInt(), {values.at(phase).toInt(), values.at(reference), values.at(m1)});
        return true;
    });
    return notes;
}

} // namespace

class TstCliExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void listProjects();
    void listPhases();
    void exportsPhase_data();
    void exportsPhase();
    void phaseWithoutLinesExportsNothing();
    void errorsExitOne_data();
    void errorsExitOne();
    void ambiguousPhaseNameListsLinks();
    void givenUserIsWritten();
    void programSettingsFileAndDefaultInbox();
    void writeBackMarksOnlyThePhase();
    void workingFolderIsPrivateAndStaleOnesGo();
    void refusedWriteBackWarnsAndKeepsTheFile();
    void emptiedProjectTablesWarn_data();
    void emptiedProjectTablesWarn();
    void emptyInboxRefused();
    void damagedTakeoffTableIsNeverSilent_data();
    void damagedTakeoffTableIsNeverSilent();
    void programSettingsFileThatIsNoFile();
    void changesSinceTheLastExport();
    void unfinishedWriteBackFromEitherProgram();

private:
    CliRun run(const QStringList &args, const QString &appFolder = QString());
    QString writeIni(const QString &name, const QByteArray &extra = QByteArray());

    // One folder for the whole class: the shared installation, the command copies, settings files
    // and inboxes all live below it.
    QTemporaryDir m_dir;
    QString m_app;           // a folder of its own holding a copy of the command
    // The shared installation's data folder and project folders; tests take the first project
    // folder as the one titled mainTitle.
    demo::DemoInstallation::Result m_demo;
};

void TstCliExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    // 120 lines over 4 projects; listProjects expects exactly four short names.
    options.lines = 120;
    options.projects = 4;
    m_demo = demo::DemoInstallation::write(m_dir.filePath(u"quantra"_s), options);

    // The command reads its settings file, default inbox and private folder beside itself, so
    // it runs from a copy in a folder of the test's own.
    m_app = m_dir.filePath(u"app"_s);
    QVERIFY(QDir().mkpath(m_app));
    QVERIFY(QFile::copy(testpaths::cli(), QDir(m_app).filePath(u"outbridge-cli"_s)));
    // Owner read, write and execute are set on the copy so it can be run whatever permissions it
    // was copied with.
    QFile::setPermissions(QDir(m_app).filePath(u"outbridge-cli"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

CliRun TstCliExport::run(const QStringList &args, const QString &appFolder)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WINEPREFIX names the demo's wine prefix, so a run without --data-path finds the demo's data
    // folder, as listProjects checks.
    env.insert(u"WINEPREFIX"_s, m_dir.filePath(u"quantra/wineprefix"_s));
    // HOME is the test folder, so paths the command takes from the home folder fall inside it.
    env.insert(u"HOME"_s, m_dir.path());
    // A fixed locale keeps messages and the encoding of printed text the same on every machine.
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    QDir().mkpath(m_dir.filePath(u"runtime"_s));
    // The runtime folder is made here and named in XDG_RUNTIME_DIR, where the command keeps its
    // working folders, as workingFolderIsPrivateAndStaleOnesGo checks.
    env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.filePath(u"runtime"_s));
    process.setProcessEnvironment(env);
    process.start(QDir(appFolder.isEmpty() ? m_app : appFolder).filePath(u"outbridge-cli"_s), args);
    CliRun result;
    // After two minutes without an end the result keeps exitCode -1 and empty streams.
    if (!process.waitForFinished(120000))
        return result;
    // A crash gives -1 as well, since its exit code is not the program's.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // SkipEmptyParts drops the empty piece after the last newline, so a single result line gives
    // an out of size 1.
    result.out = printedText(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.err = printedText(process.readAllStandardError());
    return result;
}

// A settings file with a fresh inbox below the test folder.
QString TstCliExport::writeIni(const QString &name, const QByteArray &extra)
{
    const QString inbox = m_dir.filePath(name + u"-inbox"_s);
    const QString fileName = m_dir.filePath(name + u".ini"_s);
    // CRLF line ends as in Windows INI files; extra is appended raw, so callers pass whole
    // sections with their own CRLFs. The inbox folder is named here but not made.
    writeFile(fileName, "[SYSTEM]\r\nIncMaterial=1\r\nIncLabor=1\r\nAutoFe=1\r\nShowXml=1\r\n"
                        "[MICROVELLUM]\r\nInbox=" + inbox.toUtf8() + "\r\n" + extra);
    return fileName;
}

void TstCliExport::listProjects()
{
    const CliRun given = run({u"list-projects"_s, u"--data-path"_s, m_demo.dataPath});
    QCOMPARE(given.exitCode, 0);
    QVERIFY2(given.err.isEmpty(), qPrintable(given.err));
    // The reserved library is not a project.
    QStringList shortNames;
    // Each line is title, short name and a date, separated by tabs; the second column gives the
    // short names.
    for (const QString &line : given.out)
        shortNames.append(line.section(u'\t', 1, 1));
    QCOMPARE(shortNames, (QStringList{u"HARBOUR"_s, u"LAKEDENT"_s, u"STBRENDAN"_s, u"WESTGATE"_s}));
    const QStringList first = given.out.first().split(u'\t');
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.at(0), mainTitle);
    QCOMPARE(first.at(1), u"HARBOUR"_s);
    // The third column must read as a date in the form yyyy-MM-dd HH:mm:ss.
    QVERIFY2(QDateTime::fromString(first.at(2), u"yyyy-MM-dd HH:mm:ss"_s).isValid(), qPrintable(first.at(2)));

    // Without a folder the registry's DATAPATH names the same one.
    const CliRun found = run({u"list-projects"_s});
    QCOMPARE(found.exitCode, 0);
    QCOMPARE(found.out, given.out);
}

void TstCliExport::listPhases()
{
    // The title is given upper-cased, so the project must be found without regard to case.
    const CliRun listed = run({u"list-phases"_s, u"--project"_s, mainTitle.toUpper(), u"--data-path"_s, m_demo.dataPath});
    QCOMPARE(listed.exitCode, 0);
    QVERIFY2(listed.err.isEmpty(), qPrintable(listed.err));

    // Counted from the takeoff table itself.
    QMap<int, int> linesOfPhase;
    // Each takeoff line adds one to the count of its phase link, to check the last column against.
    for (const LineNote &note : lineNotes(m_demo.projectFolders.first()))
        ++linesOfPhase[note.phase];

    QStringList names;
    QList<int> links;
    for (const QString &line : listed.out) {
        // Each line holds link, name, description and the count of lines, separated by tabs.
        const QStringList cells = line.split(u'\t');
        QCOMPARE(cells.size(), 4);
        const int link = cells.at(0).toInt();
        links.append(link);
        names.append(cells.at(1));
        QCOMPARE(cells.at(3).toInt(), linesOfPhase.value(link));
    }
    // In the selector's order, by name; the released phases with lines only.
    QCOMPARE(names, (QStringList{u"PH0 Mock-up"_s, u"PH1"_s, u"PH2"_s, u"PH3"_s, u"PH4"_s}));
    QVERIFY(!links.contains(6));
    // The full line for PH1, second by name: link 1, its name, its description and the counted
    // lines.
    QCOMPARE(listed.out.at(1), u"1\tPH1\tTower A - Lower Levels\t%1"_s.arg(linesOfPhase.value(1)));
}

void TstCliExport::exportsPhase_data()
{
    QTest::addColumn<QStringList>("phase");
    // Four ways of naming phase link 2, PH2: by name, by name in another case, by link, and by
    // link given inline; all must give the same file.
    QTest::newRow("by-name") << QStringList{u"--phase"_s, u"PH2"_s};
    QTest::newRow("by-name-other-case") << QStringList{u"--phase"_s, u"ph2"_s};
    QTest::newRow("by-link") << QStringList{u"--phase-link"_s, u"2"_s};
    QTest::newRow("by-link-inline") << QStringList{u"--phase-link=2"_s};
}

void TstCliExport::exportsPhase()
{
    QFETCH(QStringList, phase);
    // The data tag names the settings file and the inbox, so each row exports into an empty inbox
    // of its own.
    const QString ini = writeIni(QString::fromLatin1(QTest::currentDataTag()));
    const QString inbox = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u"-inbox"_s);
    const auto before = snapshot(m_demo.dataPath);

    const CliRun result = run(QStringList{u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                                          u"--settings"_s, ini}
                              + phase);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QString expected = QDir(inbox).filePath(u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s);
    QCOMPARE(result.out.last(), expected);
    // The export log goes to standard error; standard output holds the result alone.
    QCOMPARE(result.out.size(), 1);
    QVERIFY2(result.err.contains(u"** Export completed to:\n"_s + expected + u"\n"_s), qPrintable(result.err));
    QVERIFY2(!result.err.contains(u"warning"_s), qPrintable(result.err));
    QVERIFY(QFileInfo(expected).isFile());
    // The inbox holds that one file and nothing more, such as a temporary or backup file.
    QCOMPARE(QDir(inbox).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    QVERIFY(readFile(expected).startsWith("<?xml"));

    // Nothing written into the data folder, and ShowXml opened nothing.
    QCOMPARE(snapshot(m_demo.dataPath), before);

    // A real parser reads it.
    const QString xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
    // Without xmllint the row is skipped, not passed, and only after the other checks have run.
    if (xmllint.isEmpty())
        QSKIP("xmllint (libxml2-utils) is not installed: the written XML file goes unchecked");
    QProcess lint;
    lint.start(xmllint, {u"--noout"_s, expected});
    QVERIFY(lint.waitForFinished(30000));
    // With --noout xmllint prints nothing for the document and exits with 0 only if it parsed it.
    QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
}

void TstCliExport::phaseWithoutLinesExportsNothing()
{
    const QString ini = writeIni(u"empty"_s);
    // PH5 is a phase of the project without takeoff lines: the selector does not list it.
    const CliRun result = run({u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH5"_s, u"--settings"_s, ini});
    // 2 is export's nothing-exported status: standard output stays empty and the inbox gets no
    // file.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(u"Warning\n No Items found\n - or missing Export codes"_s), qPrintable(result.err));
    QVERIFY(QDir(m_dir.filePath(u"empty-inbox"_s)).entryList(QDir::Files).isEmpty());
}

void TstCliExport::errorsExitOne_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString data = m_demo.dataPath;
    QTest::newRow("unknown-project") << QStringList{u"--data-path"_s, data, u"--project"_s, u"No Such Job"_s,
                                                    u"--phase"_s, u"PH1"_s}
                                     << u"No project titled \"No Such Job\""_s;
    // The reserved library is refused as if no project had that title.
    QTest::newRow("reserved-library") << QStringList{u"--data-path"_s, data, u"--project"_s,
                                                     u"Master Casework Library"_s, u"--phase"_s, u"LIB"_s}
                                      << u"No project titled"_s;
    QTest::newRow("unknown-phase") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle, u"--phase"_s,
                                                  u"PH9"_s}
                                   << u"The project has no phase named \"PH9\""_s;
    QTest::newRow("unknown-link") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle,
                                                 u"--phase-link"_s, u"40"_s}
                                  << u"The project has no phase with link 40"_s;
    QTest::newRow("link-not-a-number") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle,
                                                      u"--phase-link"_s, u"PH1"_s}
                                       << u"--phase-link needs a whole number"_s;
    // Both together are refused even when they agree, as PH1 is link 1.
    QTest::newRow("name-and-link") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle, u"--phase"_s,
                                                  u"PH1"_s, u"--phase-link"_s, u"1"_s}
                                   << u"give either --phase or --phase-link"_s;
    // Only the export: prefix is matched; the rest of the message is left open.
    QTest::newRow("no-data-folder") << QStringList{u"--data-path"_s, m_dir.filePath(u"nowhere"_s), u"--project"_s,
                                                   mainTitle, u"--phase"_s, u"PH1"_s}
                                    << u"export: "_s;
    QTest::newRow("missing-settings") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle, u"--phase"_s,
                                                     u"PH1"_s, u"--settings"_s, m_dir.filePath(u"none.ini"_s)}
                                      << u"The settings file does not exist"_s;
    // A path that names something else than a file says what it names.
    QVERIFY(QDir(m_dir.path()).mkpath(u"folder.ini"_s));
    QTest::newRow("settings-is-folder") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle,
                                                       u"--phase"_s, u"PH1"_s, u"--settings"_s,
                                                       m_dir.filePath(u"folder.ini"_s)}
                                        << u"The settings file is a folder, not a file: "_s
            + QDir::toNativeSeparators(m_dir.filePath(u"folder.ini"_s));
    // An inbox that is no complete path would put the file below the current folder.
    const QString relative = m_dir.filePath(u"relative-inbox.ini"_s);
    writeFile(relative, "[MICROVELLUM]\r\nInbox=MVInbox\r\n");
    QTest::newRow("relative-inbox") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle, u"--phase"_s,
                                                   u"PH1"_s, u"--settings"_s, relative}
                                    << u"The inbox folder \"MVInbox\" is not a complete folder path"_s;
#ifndef Q_OS_WIN
    // Off Windows a path such as C:\MV\Inbox would be relative too, so it gets a message of its
    // own.
    const QString drive = m_dir.filePath(u"drive-inbox.ini"_s);
    writeFile(drive, "[MICROVELLUM]\r\nInbox=C:\\MV\\Inbox\r\n");
    QTest::newRow("windows-drive-inbox") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle,
                                                        u"--phase"_s, u"PH1"_s, u"--settings"_s, drive}
                                         << u"it names a Windows drive"_s;
#endif
#ifdef Q_OS_UNIX
    const QString pipe = m_dir.filePath(u"pipe.ini"_s);
    // A name left from another run is removed first, since mkfifo fails when the name exists.
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QTest::newRow("settings-is-pipe") << QStringList{u"--data-path"_s, data, u"--project"_s, mainTitle,
                                                     u"--phase"_s, u"PH1"_s, u"--settings"_s, pipe}
                                      << u"The settings file is a pipe (FIFO), not a file: "_s
            + QDir::toNativeSeparators(pipe);
#endif
}

void TstCliExport::errorsExitOne()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Each row's arguments follow the export command's name.
    const CliRun result = run(QStringList{u"export"_s} + args);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

void TstCliExport::ambiguousPhaseNameListsLinks()
{
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 40;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();

    // Phase 2 renamed to PH1, so two listed phases carry that name.
    QList<QVariantList> rows;
    // Every phase record is read first, then the table is written again from those rows with the
    // demo's phase layout, so only the name of link 2 changes.
    paradox::Table::open(project, u"phase"_s)->forEachRecord([&rows](const QVariantList &values) {
        rows.append(values);
        return true;
    });
    const demo::TableLayout layout = demo::phaseLayout();
    {
        paradox::TableWriter writer(project, layout.fileName, layout.fields, layout.keyFieldCount);
        for (QVariantList row : std::as_const(rows)) {
            // In the phase layout column 0 holds the link and column 1 the name.
            if (row.at(0).toInt() == 2)
                row[1] = u"PH1"_s;
            writer.append(row);
        }
        // Closed inside its own block so the table is complete before the command reads it.
        writer.close();
    }

    const CliRun result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH1"_s, u"--inbox"_s, dir.filePath(u"inbox"_s)});
    // The run stops with 1 and the inbox folder is never made.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(u"Several phases are named \"PH1\": links 1, 2"_s), qPrintable(result.err));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"inbox"_s)));
    // A link still picks one of them.
    const CliRun byLink = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase-link"_s, u"2"_s, u"--inbox"_s, dir.filePath(u"inbox"_s)});
    // Link 2 picks the renamed phase and the export succeeds.
    QVERIFY2(byLink.exitCode == 0, qPrintable(byLink.err));
}

// The user named on the command line is the export's, in the file's encoding; the rest of the
// file is the window's (tst_endtoend compares the two).
void TstCliExport::givenUserIsWritten()
{
    const QString ini = writeIni(u"window"_s, "[OPTIONS]\r\nINCREFLOG=1\r\n");
    const QString user = u"Zoë Tester"_s;
    const CliRun result = run({u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH0 Mock-up"_s, u"--settings"_s, ini, u"--user"_s, user});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QByteArray written = readFile(result.out.last());
    // The ë may be written as a decimal or a hex character reference, the hex in either case; any
    // of the three spellings passes.
    QVERIFY(written.contains("Zo&#235; Tester") || written.contains("Zo&#xEB; Tester")
            || written.contains("Zo&#xeb; Tester"));
}

void TstCliExport::programSettingsFileAndDefaultInbox()
{
    // A command of its own, without a settings file: the inbox is MVInbox beside it.
    const QString app = m_dir.filePath(u"bare-app"_s);
    QVERIFY(QDir().mkpath(app));
    // Copied from the prepared copy, so the new folder holds the command and nothing else.
    QVERIFY(QFile::copy(QDir(m_app).filePath(u"outbridge-cli"_s), QDir(app).filePath(u"outbridge-cli"_s)));
    const QStringList args{u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                           u"--phase"_s, u"PH1"_s};
    CliRun result = run(args, app);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The written file's folder is MVInbox beside this copy of the command.
    QCOMPARE(QFileInfo(result.out.last()).absolutePath(), QDir(app).filePath(u"MVInbox"_s));
    // No settings file is written by the command.
    QVERIFY(!QFileInfo::exists(QDir(app).filePath(u"Outbridge.INI"_s)));

    // The program's settings file names the inbox; --inbox overrides it.
    writeFile(QDir(app).filePath(u"Outbridge.INI"_s),
              "[MICROVELLUM]\r\nInbox=" + m_dir.filePath(u"ini-inbox"_s).toUtf8() + "\r\n");
    // A settings file beside the command now names ini-inbox.
    result = run(args, app);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(QFileInfo(result.out.last()).absolutePath(), m_dir.filePath(u"ini-inbox"_s));
    // --inbox wins over the settings file; given/inbox does not exist beforehand.
    result = run(args + QStringList{u"--inbox"_s, m_dir.filePath(u"given/inbox"_s)}, app);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(QFileInfo(result.out.last()).absolutePath(), m_dir.filePath(u"given/inbox"_s));
}

void TstCliExport::writeBackMarksOnlyThePhase()
{
    // An installation of its own: this test changes the project.
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 60;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();
    // The notes before the run, to compare each line with afterwards.
    const QMap<int, LineNote> before = lineNotes(project);
    const QString ini = writeIni(u"writeback"_s, "[OPTIONS]\r\nINCMILELOG=1\r\nINCREFLOG=1\r\nMILEINDEX=0\r\n");

    const CliRun result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH2"_s, u"--settings"_s, ini, u"--write-back"_s});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(QFileInfo(result.out.last()).isFile());

    const QMap<int, LineNote> after = lineNotes(project);
    // No line is added or removed by the write-back.
    QCOMPARE(after.keys(), before.keys());
    int written = 0;
    int leftOut = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Only the phase's lines the export wrote are marked; a line it left out (no item) is not.
        if (it->phase == 2 && it->reference.toString().startsWith(u"MV WorkOrder: "_s)) {
            ++written;
            QCOMPARE(it->m1.toInt(), 1);
        } else {
            // Counts the lines of phase 2 that the export left out.
            leftOut += it->phase == 2 ? 1 : 0;
            QVERIFY(*it == before.value(it.key()));
        }
    }
    QVERIFY(written > 0);
    // The line left out is no change of the phase: no warning, exit 0 (checked above).
    QVERIFY(leftOut > 0);
    QVERIFY2(!result.err.contains(u"differ"_s), qPrintable(result.err));
}

void TstCliExport::refusedWriteBackWarnsAndKeepsTheFile()
{
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 40;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();
    // Quantra has the project open.
    writeFile(QDir(project).filePath(u"PDOXUSRS.LCK"_s), QByteArray(16, '\0'));
    // Taken after the lock file is written, so the lock is part of the state that must stay.
    const auto before = snapshot(installation.dataPath);
    const QString ini = writeIni(u"refused"_s, "[OPTIONS]\r\nINCREFLOG=1\r\n");

    const CliRun result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH1"_s, u"--settings"_s, ini, u"--write-back"_s});
    // The file is written, the note is not: "written, with warnings".
    QCOMPARE(result.exitCode, 3);
    // The warning names both outcomes: the file saved and the note not written.
    QVERIFY2(result.err.contains(u"warning: The file is saved; the work-order note was not written: "_s),
             qPrintable(result.err));
    QVERIFY(QFileInfo(result.out.last()).isFile());
    // The data folder is unchanged byte for byte, so the refused write-back left no partial change
    // or backup in it.
    QCOMPARE(snapshot(installation.dataPath), before);
}

// The command keeps its working tables in a private folder of its own under XDG_RUNTIME_DIR,
// removes it when done, and first removes what killed runs of it left there; nothing else.
void TstCliExport::workingFolderIsPrivateAndStaleOnesGo()
{
    QProcess ended;
    ended.start(u"true"_s, {});
    QVERIFY(ended.waitForFinished());
    const qint64 gone = ended.processId();
    const QDir runtime(m_dir.filePath(u"runtime"_s));
    QVERIFY(QDir().mkpath(runtime.path()));
    // The stale folder follows the command's pattern, outbridge-cli, a process id and a suffix;
    // other has the prefix outbridge without -cli and must be left alone.
    const QString stale = u"outbridge-cli-%1-Ab12Cd"_s.arg(gone);
    const QString other = u"outbridge-%1-Ab12Cd"_s.arg(gone);
    QVERIFY(runtime.mkpath(stale));
    // A file inside, so the stale folder is removed even when it is not empty.
    writeFile(runtime.filePath(stale + u"/xTkItems.db"_s), QByteArray(1024, 'x'));
    QVERIFY(runtime.mkpath(other));

    const QString ini = writeIni(u"private"_s);
    const CliRun result = run({u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH2"_s, u"--settings"_s, ini});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // After the run only other is left: the stale folder is gone and the run's own working folder
    // is removed too.
    QCOMPARE(runtime.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{other});
}

void TstCliExport::emptiedProjectTablesWarn_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("warning");
    QTest::newRow("Project.db") << u"Project"_s
                                << u"warning: Project.db of \"%1\" has no record: the export's header has no table "
                                   "version (\"0.0.0.0\")"_s.arg(mainTitle);
    QTest::newRow("Client.db") << u"Client"_s
                               << u"warning: Contact 1 of \"%1\" (LinkClient 1) is not in Client.db: the export's job "
                                  "contact is empty"_s.arg(mainTitle);
}

// A project whose header or contacts were emptied still exports, but the run says what the
// file lacks and does not exit 0.
void TstCliExport::emptiedProjectTablesWarn()
{
    QFETCH(QString, table);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 40;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    // The Project or Client table, depending on the row, is the one emptied.
    const demo::TableLayout layout = table == u"Project"_s ? demo::projectLayout() : demo::clientLayout();
    {
        // A writer closed without records leaves the table with its fields and no rows.
        paradox::TableWriter writer(installation.projectFolders.first(), layout.fileName, layout.fields,
                                    layout.keyFieldCount);
        writer.close();
    }

    const QString ini = writeIni(u"emptied-"_s + table);
    const CliRun result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH1"_s, u"--settings"_s, ini});
    // 3 means written with warnings: the file exists and the count of warnings is given.
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(warning), qPrintable(result.err));
    QVERIFY2(result.err.contains(u"export: the file is written, with 1 warning"_s), qPrintable(result.err));
    QVERIFY(QFileInfo(result.out.last()).isFile());
}

void TstCliExport::emptyInboxRefused()
{
    const QString cwd = m_dir.filePath(u"cwd"_s);
    QVERIFY(QDir().mkpath(cwd));
    QProcess process;
    // The command runs in a folder of its own, so a file an empty inbox put in the current folder
    // would show there.
    process.setWorkingDirectory(cwd);
    process.start(QDir(m_app).filePath(u"outbridge-cli"_s),
                  {u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle, u"--phase"_s,
                   u"PH1"_s, u"--inbox"_s, QString()});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(printedText(process.readAllStandardError())
                .contains(u"export: --inbox needs a folder: an empty one would mean the current folder"_s));
    QVERIFY(process.readAllStandardOutput().isEmpty());
    // Not a file was written into the current folder.
    QVERIFY(QDir(cwd).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

void TstCliExport::damagedTakeoffTableIsNeverSilent_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Damage that loses or alters lines ends with 1 and no file; the extra block after the counted
    // ones ends with 3 and a file written.
    QTest::newRow("block-link-cut") << u"link"_s << 1 << u"but the chain of data blocks holds"_s;
    QTest::newRow("quantity-nan") << u"nan"_s << 1 << u"the field QTY holds NaN"_s;
    QTest::newRow("quantity-infinite") << u"inf"_s << 1 << u"the field QTY holds infinity"_s;
    QTest::newRow("block-beyond-count") << u"block"_s << 3 << u"data blocks but its header counts"_s;
}

// A cut block link made the export write part of the phase with exit 0; NaN went out as 0.
// Damage that loses or alters lines stops the export naming the file; damage that leaves
// them whole is a warning.
void TstCliExport::damagedTakeoffTableIsNeverSilent()
{
    QFETCH(QString, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 200;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();
    const QString tableFile = paradox::Table::findFile(project, u"TOFF_PRD"_s);
    QByteArray db = readFile(tableFile);
    // The header size is the little-endian 16-bit value at byte 2 of the table file, and byte 5
    // gives the block size in kilobytes, so 2 there means blocks of 2048 bytes.
    const int headerSize = paradox::format::le16(reinterpret_cast<const uchar *>(db.constData()) + 2);
    const int blockSize = db.at(5) * 1024;
    if (damage == u"link"_s) {
        // At least two data blocks must follow the header; the first block starts with its link to
        // the next, and setting it to 0 ends the chain early.
        QVERIFY(db.size() > headerSize + 2 * blockSize);
        paradox::format::putLe16(reinterpret_cast<uchar *>(db.data()) + headerSize, 0);
    } else if (damage == u"block"_s) {
        // One block of zeros is appended, so the file holds a block more than its header counts.
        db += QByteArray(blockSize, '\0');
    } else {
        // The quantity of one takeoff line of the phase.
        const auto table = paradox::Table::open(project, u"TOFF_PRD"_s);
        int qty = -1;
        int phase = -1;
        for (int i = 0; i < table->fields().size(); ++i) {
            if (table->fields().at(i).name.compare(u"QTY"_s, Qt::CaseInsensitive) == 0)
                qty = i;
            if (table->fields().at(i).name.compare(u"Link_Phs"_s, Qt::CaseInsensitive) == 0)
                phase = i;
        }
        QVERIFY(qty >= 0 && phase >= 0);
        qint64 at = -1;
        // forEachRecordAt gives each record's offset in the file; the first line of phase 1 with a
        // quantity is taken, and returning false stops the walk there.
        table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
            if (values.at(phase).toInt() != 1 || values.at(qty).isNull())
                return true;
            // The field's offset within the record, added to the record's, points at the QTY bytes
            // in db.
            at = offset + table->fieldOffset(qty);
            return false;
        });
        // at stays -1 if no line of phase 1 has a quantity.
        QVERIFY(at > 0);
        // encodeDouble writes the value in the table's own encoding, so the reader sees NaN or
        // infinity rather than broken bytes.
        paradox::format::encodeDouble(reinterpret_cast<uchar *>(db.data()) + at,
                                      damage == u"nan"_s ? std::numeric_limits<double>::quiet_NaN()
                                                         : std::numeric_limits<double>::infinity());
    }
    // The whole changed file replaces the table on disk.
    writeFile(tableFile, db);

    const QString ini = writeIni(u"damaged-"_s + damage);
    const CliRun result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH1"_s, u"--settings"_s, ini});
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Every message names the damaged table file in native form.
    QVERIFY2(result.err.contains(QDir::toNativeSeparators(tableFile)), qPrintable(result.err));
    // The inbox holds one file for the row ending with 3 and none for the others.
    QCOMPARE(QDir(m_dir.filePath(u"damaged-"_s + damage + u"-inbox"_s)).entryList(QDir::Files).size(),
             exitCode == 3 ? 1 : 0);
}

// The program's own settings file is a pipe: the run neither waits for ever nor exports with
// the defaults (another inbox than the user's) but names the file.
void TstCliExport::programSettingsFileThatIsNoFile()
{
#ifdef Q_OS_UNIX
    const QString app = m_dir.filePath(u"pipe-app"_s);
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QFile::copy(QDir(m_app).filePath(u"outbridge-cli"_s), QDir(app).filePath(u"outbridge-cli"_s)));
    const QString settings = QDir(app).filePath(u"Outbridge.INI"_s);
    // A FIFO under the settings file's name beside this copy of the command.
    QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const CliRun result = run({u"export"_s, u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle,
                               u"--phase"_s, u"PH1"_s}, app);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(settings) && result.err.contains(u"pipe"_s), qPrintable(result.err));
    // No MVInbox beside the command: the run did not fall back to the default inbox.
    QVERIFY(!QFileInfo::exists(QDir(app).filePath(u"MVInbox"_s)));
#else
    QSKIP("pipes in the file system are a Unix matter");
#endif
}

void TstCliExport::changesSinceTheLastExport()
{
    // A command of its own, so that its history starts empty.
    const QString app = m_dir.filePath(u"changes-app"_s);
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QFile::copy(QDir(m_app).filePath(u"outbridge-cli"_s), QDir(app).filePath(u"outbridge-cli"_s)));
    const QString ini = writeIni(u"changes"_s);
    // The list ends with --settings so each call appends the settings file it uses.
    const QStringList phase{u"--data-path"_s, m_demo.dataPath, u"--project"_s, mainTitle, u"--phase"_s, u"PH2"_s,
                            u"--settings"_s};

    CliRun result = run(QStringList{u"changes"_s} + phase + QStringList{ini}, app);
    // 5 with no-earlier-export: the phase has no recorded export in this copy's history.
    QCOMPARE(result.exitCode, 5);
    QCOMPARE(result.out, QStringList{u"no-earlier-export"_s});

    // export --changes prints the comparison first and the written file last, and still ends with
    // 5 on the first export.
    result = run(QStringList{u"export"_s, u"--changes"_s} + phase + QStringList{ini}, app);
    QCOMPARE(result.exitCode, 5);
    QCOMPARE(result.out.size(), 2);
    QCOMPARE(result.out.first(), u"no-earlier-export"_s);
    QVERIFY(QFileInfo(result.out.last()).isFile());
    const QString file = result.out.last();

    // Unchanged: the same file, and nothing to report.
    result = run(QStringList{u"export"_s, u"--changes"_s} + phase + QStringList{ini}, app);
    // A second export of the unchanged phase ends with 0 and reports zero counts in each column.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.out.size(), 2);
    QVERIFY2(result.out.first().startsWith(u"compared\t"_s), qPrintable(result.out.first()));
    QVERIFY(result.out.first().endsWith(u"\tadded=0\tremoved=0\tchanged=0\ttotals=0"_s));
    QVERIFY2(result.err.contains(u"no change\n"_s), qPrintable(result.err));
    const QByteArray exported = readFile(file);

    // Finished ends sent as MicroManager's two prompts instead of the takeoff's count: what a
    // re-export would change, without exporting.
    const QString asCounts = m_dir.filePath(u"changes-counts.ini"_s);
    // A copy of the settings with AutoFe=0 in place of AutoFe=1.
    writeFile(asCounts, readFile(ini).replace("AutoFe=1", "AutoFe=0"));
    result = run(QStringList{u"changes"_s} + phase + QStringList{asCounts}, app);
    // 4 is changes found: after the first line each one is a changed item whose third cell starts
    // with Prompt.
    QCOMPARE(result.exitCode, 4);
    QVERIFY(result.out.size() > 1);
    for (const QString &line : std::as_const(result.out).mid(1)) {
        const QStringList cells = line.split(u'\t');
        QCOMPARE(cells.size(), 5);
        QCOMPARE(cells.at(0), u"changed"_s);
        QVERIFY2(cells.at(2).startsWith(u"Prompt "_s), qPrintable(line));
    }
    // The inbox file and the history are as the last export left them.
    QCOMPARE(readFile(file), exported);
    // The original settings still compare clean, so the changes run recorded nothing in the
    // history.
    result = run(QStringList{u"changes"_s} + phase + QStringList{ini}, app);
    QCOMPARE(result.exitCode, 0);

    // The export's help must mention --changes and say what it reports.
    const CliRun help = run({u"export"_s, u"--help"_s}, app);
    QVERIFY(help.out.join(u'\n').contains(u"--changes"_s));
    QVERIFY(help.out.join(u'\n').contains(u"the phase changed since its last export"_s));
}

// A write-back cut short in either program is found by both, in one folder; the command lists,
// restores and completes it, and until then refuses a new write-back into the project.
void TstCliExport::unfinishedWriteBackFromEitherProgram()
{
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 60;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();
    const QString app = m_dir.filePath(u"writeback-app"_s);
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QFile::copy(QDir(m_app).filePath(u"outbridge-cli"_s), QDir(app).filePath(u"outbridge-cli"_s)));
    // Folders as the window's for the same program folder, so WriteBackFolder gives the folder
    // both programs share.
    AppFolders folders;
    folders.appPath = app;
    folders.baseName = u"outbridge"_s;   // the window's
    folders.paths = AppPaths::forProgram(app);
    const QString shared = WriteBackFolder(ProgramFolders::from(folders));

    // The window's write-back, cut off after its second line.
    WorkOrderRequest request;
    request.projectFolder = project;
    request.linkPhs = 2;
    request.writeMilestone = true;
    request.writeReference = true;
    request.backupRoot = shared;
    // A local type, so the catch takes only this throw and nothing else the call raises.
    struct Killed {};
    try {
        WriteWorkOrderLog(request, [](int row, int) {
            if (row == 2)
                throw Killed();
        });
        // Reached only if the callback never saw row 2.
        QFAIL("the run went on");
    } catch (const Killed &) {
    }
    const QList<UnfinishedWriteBack> unfinished = FindUnfinishedWriteBacks(shared);
    QCOMPARE(unfinished.size(), 1);
    // The record file's name is what list-write-backs prints and what the recovery commands take.
    const QString name = QFileInfo(unfinished.first().recordFile).fileName();

    CliRun result = run({u"list-write-backs"_s}, app);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.size(), 1);
    // The command lists the window's record by its name, followed by a tab.
    QVERIFY2(result.out.first().startsWith(name + u'\t'), qPrintable(result.out.first()));

    // The command's own write-back waits for it, as the window's does.
    const QString ini = writeIni(u"unfinished"_s, "[OPTIONS]\r\nINCMILELOG=1\r\nINCREFLOG=1\r\nMILEINDEX=0\r\n");
    result = run({u"export"_s, u"--data-path"_s, installation.dataPath, u"--project"_s, mainTitle, u"--phase"_s,
                  u"PH2"_s, u"--settings"_s, ini, u"--write-back"_s}, app);
    // 3: the file is written, but the write-back waits because of the unfinished one.
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(u"did not finish"_s), qPrintable(result.err));

    result = run({u"complete-write-back"_s, name}, app);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(FindUnfinishedWriteBacks(shared).isEmpty());
    int marked = 0;
    // Every line of phase 2 is marked, more than the two the cut-off run reached.
    for (const LineNote &note : lineNotes(project)) {
        if (note.phase != 2)
            continue;
        QVERIFY(note.reference.toString().startsWith(u"MV WorkOrder: "_s));
        QCOMPARE(note.m1.toInt(), 1);
        ++marked;
    }
    QVERIFY(marked > 2);
    result = run({u"restore-write-back"_s, name}, app);
    // After completion the record is gone, so restoring it ends with 2.
    QCOMPARE(result.exitCode, 2);
    result = run({u"complete-write-back"_s, u"--help"_s}, app);
    // The help of complete-write-back mentions the case of another program holding a lock on the
    // table.
    QVERIFY2(result.out.join(u'\n').contains(u"another program holds a lock on the table"_s), qPrintable(result.out.join(u'\n')));
}

QTEST_GUILESS_MAIN(TstCliExport)
#include "tst_cliexport.moc"
