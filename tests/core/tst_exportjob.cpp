/*
 * Runs the export job start to end against a demo installation written into a temporary folder,
 * with a RecordingReporter capturing what a caller without a window would see. The run helper
 * builds the application, takeoff and project records around that installation, lets a test reach
 * the job or the settings before the run, and afterwards checks that no project is left open and
 * the working folder is empty. init gives every test function and data row an inbox path that does
 * not exist yet, so file checks never see an earlier run. Tests that change tables write an
 * installation of their own; two helpers read and rewrite the takeoff table's records in place,
 * and the last test drives ExportWorker on its own thread.
 */
#include "base/records/projrec.h"
#include "base/records/takeoffrec.h"
#include "base/settings/apprec.h"
#include "devtools/demo/demoinstallation.h"
#include "devtools/demo/quantralayouts.h"
#include "export/exportjob.h"
#include "export/exportworker.h"
#include "worktables/datamodule.h"
#include "recordingrunview.h"
#include "base/codepage.h"
#include "paradox/fieldpatcher.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "takeoff/projectlist.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The project title of the demo installation; the export file name comes from it, for example with
// PH2 it becomes Harbourview_Condominiums_Towers_A_B_PH2.xml, where " - " and " & " each collapse
// to one underscore.
const QString mainTitle = u"Harbourview Condominiums - Towers A & B"_s;

// What a caller without a window sees of a run.
class RecordingReporter : public ExportJobReporter
{
public:
    // The step is recorded before onStep runs, so a test acting at a named step (cancelling,
    // moving a line) still finds that step in the list.
    void step(const QString &text) override
    {
        steps.append(text);
        if (onStep)
            onStep(text);
    }
    void message(const QString &text) override { messages.append(text); }
    void warning(const QString &text) override { warnings.append(text); }
    // Only a position past a positive total counts as overrun; a total of zero or less never sets
    // the flag. onProgress runs on every report, not only the first.
    void progress(qint64 position, qint64 total) override
    {
        if (position > total && total > 0)
            progressBeyondTotal = true;
        if (onProgress)
            onProgress();
    }

    QStringList steps;
    QStringList messages;
    QStringList warnings;
    // Once set it stays set for the reporter's life; runWritesThePhase expects it never set.
    bool progressBeyondTotal = false;
    // Both hooks are empty by default, and an empty hook is skipped, so a plain reporter only
    // records.
    std::function<void()> onProgress;
    std::function<void(const QString &step)> onStep;
};

// Each takeoff line of a project: its phase (LINK_PHS) and its note (REFERENCE).
struct TakeoffLine
{
    int phase = 0;
    QString reference;
};

// Reads every record of TOFF_PRD keyed by LINK_TAKEOFFPRD. Field names are matched upper-cased, so
// their case in the table does not matter. A second record with the same key replaces the first in
// the map.
QMap<int, TakeoffLine> takeoffLines(const QString &projectFolder)
{
    QMap<int, TakeoffLine> lines;
    const auto table = paradox::Table::open(projectFolder, u"TOFF_PRD"_s);
    int link = -1, phase = -1, reference = -1;
    for (int i = 0; i < table->fields().size(); ++i) {
        const QString name = table->fields().at(i).name.toUpper();
        if (name == "LINK_TAKEOFFPRD"_L1) link = i;
        else if (name == "LINK_PHS"_L1) phase = i;
        else if (name == "REFERENCE"_L1) reference = i;
    }
    table->forEachRecord([&](const QVariantList &values) {
        lines.insert(values.at(link).toInt(),
                     {values.at(phase).toInt(), values.at(reference).toString()});
        // Returning true keeps the walk going over every record; moveLine returns false to stop at
        // its match.
        return true;
    });
    return lines;
}

// What Quantra does when a line is moved to another phase: its LINK_PHS is rewritten in place.
void moveLine(const QString &projectFolder, int line, int toPhase)
{
    const auto table = paradox::Table::open(projectFolder, u"TOFF_PRD"_s);
    int link = -1, phase = -1;
    for (int i = 0; i < table->fields().size(); ++i) {
        const QString name = table->fields().at(i).name.toUpper();
        if (name == "LINK_TAKEOFFPRD"_L1) link = i;
        else if (name == "LINK_PHS"_L1) phase = i;
    }
    qint64 at = -1;
    // The byte position of the line's LINK_PHS value is the record's offset plus the field's
    // offset inside a record; once it is found the callback returns false and the walk stops at
    // the first match.
    table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
        if (values.at(link).toInt() == line)
            at = offset + table->fieldOffset(phase);
        return at < 0;
    });
    // A failed check here returns from moveLine only; the test still records the failure.
    QVERIFY(at >= 0);
    // The file is opened again on its own so the bytes can be overwritten in place; the table
    // object only supplies the layout.
    QFile file(paradox::Table::findFile(projectFolder, u"TOFF_PRD"_s));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(at));
    const paradox::FieldDef &field = table->fields().at(phase);
    // The value is encoded with the field's own type and size, so exactly that field's bytes are
    // replaced and the record length stays the same.
    file.write(paradox::encodeFieldValue(field.type, table->fieldSize(phase), toPhase, CodePage(1252)));
}

} // namespace

// The export job run start to end without any window: what the headless command and, later, a
// worker thread drive.
class TstExportJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void runWritesThePhase();
    void emptiedTablesComeBackAsWarnings_data();
    void emptiedTablesComeBackAsWarnings();
    void phaseWithoutLinesExportsNothing();
    void unknownPhaseFails();
    void cancelStopsBeforeTheFile_data();
    void cancelStopsBeforeTheFile();
    void writeBackTellsWhetherThePhaseChanged_data();
    void writeBackTellsWhetherThePhaseChanged();
    void cancelledWorkerLeavesNoFile_data();
    void cancelledWorkerLeavesNoFile();

private:
    // One database session shared by every job the test case builds.
    db::Session m_session;
    ExportJobRequest request(const QString &phase) const;
    // before receives the job ahead of its run; settings may change the application record after
    // run has filled in its defaults.
    ExportJobResult run(const ExportJobRequest &request, RecordingReporter &reporter,
                        const std::function<void(ExportJob &)> &before = {},
                        const std::function<void(TAppRec &)> &settings = {});

    // Holds the shared demo installation, the app and priv folders and every numbered inbox for
    // the whole test case.
    QTemporaryDir m_dir;
    demo::DemoInstallation::Result m_demo;
    QString m_inbox;
    // Counts the runs so each inbox is new: inbox-1, then inbox-2, and so on.
    int m_runs = 0;
};

void TstExportJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    // Sixty lines in one project; tests that empty or edit tables write their own installation, so
    // this one stays as written.
    options.lines = 60;
    options.projects = 1;
    m_demo = demo::DemoInstallation::write(m_dir.filePath(u"quantra"_s), options);
}

void TstExportJob::init()
{
    // init runs before every test function and every data row; unknownPhaseFails relies on this
    // path not existing yet.
    m_inbox = m_dir.filePath(u"inbox-%1"_s.arg(++m_runs));
}

ExportJobRequest TstExportJob::request(const QString &phase) const
{
    ExportJobRequest request;
    // The record is found through the data path, the folder name of the first demo project and the
    // title; the last argument is left empty.
    request.project = ProjectList::projectRecord(m_demo.dataPath, QDir(m_demo.projectFolders.first()).dirName(),
                                                 mainTitle, QString());
    request.phaseName = phase;
    return request;
}

ExportJobResult TstExportJob::run(const ExportJobRequest &request, RecordingReporter &reporter,
                                  const std::function<void(ExportJob &)> &before,
                                  const std::function<void(TAppRec &)> &settings)
{
    // The working folder lives only for this call and is checked for leftovers just before it is
    // removed.
    QTemporaryDir work;
    TAppRec appRec;
    appRec.AppPath = m_dir.filePath(u"app"_s);
    appRec.MyTemp = work.path();
    appRec.PrivRoot = m_dir.filePath(u"priv"_s);
    appRec.PrivPath = m_dir.filePath(u"priv/outbridge"_s);
    appRec.Inbox = m_inbox;
    appRec.IncMaterial = true;
    appRec.IncLabor = true;
    // Called after the defaults above, so a test can override any of them.
    if (settings)
        settings(appRec);
    TTakeoffRec takeoff;
    InitTakeoffRec(takeoff);
    takeoff.DataPath = m_demo.dataPath;
    takeoff.UserName = u"tester"_s;
    TProjRec projRec;
    ExportJob job(appRec, takeoff, projRec, m_session);
    // Lets a test keep a pointer to the job for a later cancel, or cancel before the run begins.
    if (before)
        before(job);
    ExportJobResult result = job.run(request, reporter);
    // The run leaves no project open and no working table behind, nor a build's folder.
    [&] {
        QVERIFY(!takeoff.ProjectOpen);
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }();
    return result;
}

void TstExportJob::runWritesThePhase()
{
    RecordingReporter reporter;
    const ExportJobResult result = run(request(u"PH2"_s), reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Written));
    QCOMPARE(result.savedFile, QDir::toNativeSeparators(QDir(m_inbox).filePath(u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s)));
    QVERIFY(QFileInfo(result.savedFile).isFile());
    QVERIFY(result.exportCount > 0);
    // Each exported line comes from at least one product row, so rows never fall below the export
    // count.
    QVERIFY(result.productRows >= result.exportCount);
    QVERIFY(result.warnings.isEmpty());
    QVERIFY(result.error.isEmpty());
    QVERIFY(!result.wroteBack);
    // The export log comes back whole and went to the reporter line by line.
    QCOMPARE(reporter.messages, result.log);
    // The log ends with the count line, for example "12\15 Lines found" as exportCount and
    // productRows joined by a backslash, then the completion marker and the saved path.
    QCOMPARE(result.log.mid(result.log.size() - 3),
             (QStringList{u"%1\\%2 Lines found"_s.arg(result.exportCount).arg(result.productRows),
                          u"** Export completed to:"_s, result.savedFile}));
    // A plain run reports exactly two steps.
    QCOMPARE(reporter.steps.size(), 2);
    QVERIFY(reporter.warnings.isEmpty());
    QVERIFY(!reporter.progressBeyondTotal);
}

void TstExportJob::emptiedTablesComeBackAsWarnings_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("warning");
    // Each row empties one table of the project; the expected warning is only a prefix of the text
    // that comes back.
    QTest::newRow("Project.db") << u"Project"_s << u"Project.db of \"%1\" has no record"_s.arg(mainTitle);
    QTest::newRow("Client.db") << u"Client"_s << u"Contact 1 of \"%1\" (LinkClient 1) is not in Client.db"_s.arg(mainTitle);
}

void TstExportJob::emptiedTablesComeBackAsWarnings()
{
    QFETCH(QString, table);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 40;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    // Any table name other than "Project" gets the client layout.
    const demo::TableLayout layout = table == u"Project"_s ? demo::projectLayout() : demo::clientLayout();
    {
        // Writing the layout with no records and closing the writer leaves that table empty in the
        // project folder.
        paradox::TableWriter writer(installation.projectFolders.first(), layout.fileName, layout.fields,
                                    layout.keyFieldCount);
        writer.close();
    }
    ExportJobRequest asked = request(u"PH1"_s);
    // The request is pointed at this test's own installation instead of the shared one.
    asked.project = ProjectList::projectRecord(installation.dataPath,
                                               QDir(installation.projectFolders.first()).dirName(), mainTitle, QString());

    RecordingReporter reporter;
    const ExportJobResult result = run(asked, reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::WrittenWithWarnings));
    QVERIFY(QFileInfo(result.savedFile).isFile());
    QCOMPARE(result.warnings.size(), 1);
    // Compared by prefix because the warning may continue past it; the full text is printed on
    // failure.
    QVERIFY2(result.warnings.first().startsWith(warning), qPrintable(result.warnings.first()));
    QCOMPARE(reporter.warnings, result.warnings);
}

void TstExportJob::phaseWithoutLinesExportsNothing()
{
    RecordingReporter reporter;
    // PH5 is a phase of the project without takeoff lines: the selector does not list it.
    const ExportJobResult result = run(request(u"PH5"_s), reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::NothingExported));
    QVERIFY(result.savedFile.isEmpty());
    QCOMPARE(result.log.mid(result.log.size() - 3),
             (QStringList{u"Warning"_s, u" No Items found"_s, u" - or missing Export codes"_s}));
}

void TstExportJob::unknownPhaseFails()
{
    RecordingReporter reporter;
    const ExportJobResult result = run(request(u"PH9"_s), reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Failed));
    QCOMPARE(result.error, u"The project has no phase named \"PH9\""_s);
    QVERIFY(result.savedFile.isEmpty());
    // A run that fails on the phase does not even create the inbox.
    QVERIFY(!QFileInfo::exists(m_inbox));
}

void TstExportJob::cancelStopsBeforeTheFile_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before the run") << u"start"_s;
    QTest::newRow("as the build begins") << u"build"_s;
    QTest::newRow("at the first progress") << u"progress"_s;
}

// A cancel from another thread is a flag: the job stops at the next step or row it checks,
// and writes no file; a build it stops leaves nothing in the working folder.
void TstExportJob::cancelStopsBeforeTheFile()
{
    QFETCH(QString, when);
    RecordingReporter reporter;
    ExportJob *running = nullptr;
    // running is still null here; the hooks fire only during the run, after the before hook below
    // has set it.
    if (when == u"progress"_s)
        reporter.onProgress = [&running] { running->cancel(); };
    if (when == u"build"_s)
        reporter.onStep = [&running](const QString &) { running->cancel(); };
    const ExportJobResult result = run(request(u"PH2"_s), reporter, [&](ExportJob &job) {
        running = &job;
        if (when == u"start"_s)
            job.cancel();
    });
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Failed));
    QVERIFY(result.cancelled);
    QCOMPARE(result.error, u"The export was cancelled"_s);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(m_inbox).filePath(u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s)));
}

void TstExportJob::writeBackTellsWhetherThePhaseChanged_data()
{
    QTest::addColumn<bool>("lineMovesIn");
    QTest::newRow("phase unchanged") << false;
    QTest::newRow("a line moves into the phase") << true;
}

// The phase holds a takeoff line without a product, which the export leaves out: that alone is
// no change. A line Quantra moves into the phase between the export and the write-back is not
// marked (it was never sent) and is counted.
void TstExportJob::writeBackTellsWhetherThePhaseChanged()
{
    QFETCH(bool, lineMovesIn);
    QTemporaryDir dir;
    demo::DemoInstallation::Options options;
    options.lines = 60;
    options.projects = 1;
    const auto installation = demo::DemoInstallation::write(dir.filePath(u"quantra"_s), options);
    const QString project = installation.projectFolders.first();
    ExportJobRequest asked = request(u"PH2"_s);
    asked.project = ProjectList::projectRecord(installation.dataPath, QDir(project).dirName(), mainTitle, QString());
    // Asks the job to write the work-order note back onto the exported lines after the export.
    asked.writeBack = true;

    // Snapshot taken before the run, so changed REFERENCE values afterwards show which lines were
    // marked.
    const QMap<int, TakeoffLine> before = takeoffLines(project);
    int incoming = -1;
    // Takes the lowest-keyed line of phase 1, since the map is ordered; the loop stops at the
    // first one found.
    for (auto it = before.cbegin(); it != before.cend() && incoming < 0; ++it) {
        if (it->phase == 1)
            incoming = it.key();
    }
    QVERIFY(incoming >= 0);
    RecordingReporter reporter;
    // The move happens at the note-writing step, after the export was built, so the moved line was
    // never sent; it gets LINK_PHS 2, the value the PH2 lines are counted by below.
    reporter.onStep = [&](const QString &step) {
        if (lineMovesIn && step == u"Writing the work-order note"_s)
            moveLine(project, incoming, 2);
    };
    const ExportJobResult result = run(asked, reporter, {}, [](TAppRec &appRec) {
        appRec.INCMILELOG = true;
        appRec.INCREFLOG = true;
    });
    // On failure the job's error and its warnings are printed together.
    QVERIFY2(result.wroteBack, qPrintable(result.error + u'\n' + result.warnings.join(u'\n')));
    QVERIFY(result.workOrder.rows > 0);
    QCOMPARE(result.workOrder.linesNewInPhase, lineMovesIn ? 1 : 0);
    QCOMPARE(result.workOrder.differingLines(), lineMovesIn ? 1 : 0);
    if (lineMovesIn) {
        QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::WrittenWithWarnings));
        QCOMPARE(result.warnings, QStringList{result.workOrder.differenceText()});
    } else {
        QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Written));
        QCOMPARE(result.warnings, QStringList());
    }

    const QMap<int, TakeoffLine> after = takeoffLines(project);
    int unmarkedInPhase = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A line counts as marked when its REFERENCE differs from before; a key missing from
        // before compares against an empty reference.
        const bool marked = it->reference != before.value(it.key()).reference;
        if (marked)
            QVERIFY2(it->reference.startsWith(u"MV WorkOrder: "_s), qPrintable(it->reference));
        // The moved line must stay unmarked; phase-2 lines left unmarked are counted; lines of
        // every other phase must not be marked.
        if (it.key() == incoming)
            QVERIFY(!marked);
        else if (it->phase == 2)
            unmarkedInPhase += marked ? 0 : 1;
        else
            QVERIFY(!marked);
    }
    // The phase's line without a product: left out of the export, so not marked either.
    QVERIFY(unmarkedInPhase > 0);
    // Every line of phase 2 at the start is either a written row or an unmarked line: if phase 2
    // held 20 lines and one had no product, rows must be 19. The moved line was in phase 1 then,
    // so it is in neither count.
    QCOMPARE(result.workOrder.rows + unmarkedInPhase,
             int(std::count_if(before.cbegin(), before.cend(), [](const TakeoffLine &line) { return line.phase == 2; })));
}

void TstExportJob::cancelledWorkerLeavesNoFile_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("run to its end") << false;
    QTest::newRow("cancelled") << true;
}

// The export window's run on a thread beside it: a cancel stops it at a product, and no file
// is left in the inbox.
void TstExportJob::cancelledWorkerLeavesNoFile()
{
    QFETCH(bool, cancel);
    // Does by hand what the job's run does internally: open the project, build the working tables,
    // load the phases and choose one, then hands the build to ExportWorker.
    QTemporaryDir work;
    TAppRec appRec;
    appRec.AppPath = m_dir.filePath(u"app"_s);
    appRec.MyTemp = work.path();
    appRec.Inbox = m_inbox;
    appRec.IncMaterial = true;
    TTakeoffRec takeoff;
    InitTakeoffRec(takeoff);
    takeoff.DataPath = m_demo.dataPath;
    TProjRec projRec;
    ExportJob job(appRec, takeoff, projRec, m_session);
    job.openProject(request(u"PH2"_s).project);
    QVERIFY(job.buildWorkingTables());
    job.loadPhases();
    int index = -1;
    // The last phase named PH2 wins; index stays -1 when none matches.
    for (int i = 0; i < appRec.Export.Phases.size(); ++i) {
        if (appRec.Export.Phases.at(i).Name == u"PH2"_s)
            index = i;
    }
    QVERIFY(job.choosePhase(index));

    ExportRunSettings settings;
    settings.header = job.header();
    // Reports success without opening anything.
    settings.opener = [](const QString &) { return true; };
    RecordingRunView view;
    {
        ExportWorker worker(appRec, settings, appRec.MyTemp, QString(), view);
        QSignalSpy finished(&worker, &ExportWorker::finished);
        // Cancelling before start sets the flag before the thread begins, so the cancelled row
        // does not depend on timing.
        if (cancel)
            worker.cancel();
        worker.start();
        // Waits up to sixty seconds for the finished signal.
        QVERIFY(finished.wait(60000));
        QCOMPARE(worker.wasCancelled(), cancel);
        QCOMPARE(worker.result().cancelled, cancel);
        QCOMPARE(worker.result().savedFile.isEmpty(), cancel);
        QCOMPARE(worker.exportCount() > 0, !cancel);
    }
    QCOMPARE(view.errors, QStringList());
    const QStringList inbox = QDir(m_inbox).entryList(QDir::Files);
    QCOMPARE(inbox, cancel ? QStringList() : QStringList{u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s});
    // The working tables were built outside run, so nothing else clears them for the next test.
    job.dataModule().ClearWorkingTables();
}

// Builds a QCoreApplication main with no GUI, matching a run without any window.
QTEST_GUILESS_MAIN(TstExportJob)
#include "tst_exportjob.moc"
