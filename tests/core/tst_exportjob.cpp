#include "base/records/projrec.h"
#include "base/records/takeoffrec.h"
#include "base/settings/apprec.h"
#include "demo/demoinstallation.h"
#include "demo/quantralayouts.h"
#include "export/exportjob.h"
#include "paradoxwriter/tablewriter.h"
#include "takeoff/projectlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString mainTitle = u"Harbourview Condominiums - Towers A & B"_s;

// What a caller without a window sees of a run.
class RecordingReporter : public ExportJobReporter
{
public:
    void step(const QString &text) override { steps.append(text); }
    void message(const QString &text) override { messages.append(text); }
    void warning(const QString &text) override { warnings.append(text); }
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
    bool progressBeyondTotal = false;
    std::function<void()> onProgress;
};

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

private:
    ExportJobRequest request(const QString &phase) const;
    ExportJobResult run(const ExportJobRequest &request, RecordingReporter &reporter,
                        const std::function<void(ExportJob &)> &before = {});

    QTemporaryDir m_dir;
    demo::DemoInstallation::Result m_demo;
    QString m_inbox;
    int m_runs = 0;
};

void TstExportJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.lines = 60;
    options.projects = 1;
    m_demo = demo::DemoInstallation::write(m_dir.filePath(u"quantra"_s), options);
}

void TstExportJob::init()
{
    m_inbox = m_dir.filePath(u"inbox-%1"_s.arg(++m_runs));
}

ExportJobRequest TstExportJob::request(const QString &phase) const
{
    ExportJobRequest request;
    request.project = ProjectList::projectRecord(m_demo.dataPath, QDir(m_demo.projectFolders.first()).dirName(),
                                                 mainTitle, QString());
    request.phaseName = phase;
    return request;
}

ExportJobResult TstExportJob::run(const ExportJobRequest &request, RecordingReporter &reporter,
                                  const std::function<void(ExportJob &)> &before)
{
    QTemporaryDir work;
    TAppRec appRec;
    appRec.AppPath = m_dir.filePath(u"app"_s);
    appRec.MyTemp = work.path();
    appRec.PrivPath = m_dir.filePath(u"priv"_s);
    appRec.Inbox = m_inbox;
    appRec.IncMaterial = true;
    appRec.IncLabor = true;
    TTakeoffRec takeoff;
    InitTakeoffRec(takeoff);
    takeoff.DataPath = m_demo.dataPath;
    takeoff.UserName = u"tester"_s;
    TProjRec projRec;
    ExportJob job(appRec, takeoff, projRec);
    if (before)
        before(job);
    ExportJobResult result = job.run(request, reporter);
    // The run leaves no project open and no working table behind.
    [&] {
        QVERIFY(!takeoff.ProjectOpen);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
    }();
    return result;
}

void TstExportJob::runWritesThePhase()
{
    RecordingReporter reporter;
    const ExportJobResult result = run(request(u"PH2"_s), reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Written));
    QCOMPARE(result.savedFile, QDir(m_inbox).filePath(u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s));
    QVERIFY(QFileInfo(result.savedFile).isFile());
    QVERIFY(result.exportCount > 0);
    QVERIFY(result.productRows >= result.exportCount);
    QVERIFY(result.warnings.isEmpty());
    QVERIFY(result.error.isEmpty());
    QVERIFY(!result.wroteBack);
    // The export log comes back whole and went to the reporter line by line.
    QCOMPARE(reporter.messages, result.log);
    QCOMPARE(result.log.mid(result.log.size() - 3),
             (QStringList{u"%1\\%2 Lines found"_s.arg(result.exportCount).arg(result.productRows),
                          u"** Export completed to:"_s, result.savedFile}));
    QCOMPARE(reporter.steps.size(), 2);
    QVERIFY(reporter.warnings.isEmpty());
    QVERIFY(!reporter.progressBeyondTotal);
}

void TstExportJob::emptiedTablesComeBackAsWarnings_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("warning");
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
    const demo::TableLayout layout = table == u"Project"_s ? demo::projectLayout() : demo::clientLayout();
    {
        paradox::TableWriter writer(installation.projectFolders.first(), layout.fileName, layout.fields,
                                    layout.keyFieldCount);
        writer.close();
    }
    ExportJobRequest asked = request(u"PH1"_s);
    asked.project = ProjectList::projectRecord(installation.dataPath,
                                               QDir(installation.projectFolders.first()).dirName(), mainTitle, QString());

    RecordingReporter reporter;
    const ExportJobResult result = run(asked, reporter);
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::WrittenWithWarnings));
    QVERIFY(QFileInfo(result.savedFile).isFile());
    QCOMPARE(result.warnings.size(), 1);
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
    QVERIFY(!QFileInfo::exists(m_inbox));
}

void TstExportJob::cancelStopsBeforeTheFile_data()
{
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("before the run") << true;
    QTest::newRow("during the run") << false;
}

// A cancel from another thread is a flag: the job stops at the next step or row it checks,
// and writes no file.
void TstExportJob::cancelStopsBeforeTheFile()
{
    QFETCH(bool, beforeStart);
    RecordingReporter reporter;
    ExportJob *running = nullptr;
    if (!beforeStart)
        reporter.onProgress = [&running] { running->cancel(); };
    const ExportJobResult result = run(request(u"PH2"_s), reporter, [&](ExportJob &job) {
        running = &job;
        if (beforeStart)
            job.cancel();
    });
    QCOMPARE(int(result.outcome), int(ExportJobResult::Outcome::Failed));
    QVERIFY(result.cancelled);
    QCOMPARE(result.error, u"The export was cancelled"_s);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(m_inbox).filePath(u"Harbourview_Condominiums_Towers_A_B_PH2.xml"_s)));
}

QTEST_GUILESS_MAIN(TstExportJob)
#include "tst_exportjob.moc"
