/*
 * Tests ExportRun, which writes the chosen phase's export file into the inbox, and the free
 * functions that prepare, name and describe an export. init builds a fresh Smith project folder
 * and inbox, a run with its header, an opener that records paths instead of opening them, and an
 * in-memory copy of every byte written, so tests can compare the saved file with m_written.
 * cleanup checks that each XML file left in the inbox is well formed before everything is torn
 * down. The cases cover cancel points, overwriting an earlier file, refusing symbolic links,
 * separators in the export name, what ShowXml opens, and how a phase is chosen.
 */
#include "export/exportphase.h"
#include "export/exportrun.h"
#include "tst_exportsections_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace exportfixture;

class TstExportRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesIntoNewInbox();
    void cancelPartWayLeavesNoFile_data();
    void cancelPartWayLeavesNoFile();
    void secondRunOverwritesAndStartsAfresh();
    void noPhaseSelectedWarnsAndSavesNothing();
    void unsavableFileIsReportedAndAborts();
    void neverWritesThroughALinkAtTheFileName();
    void showXmlOpensFileOrInbox_data();
    void showXmlOpensFileOrInbox();
    void separatorsInExportNameStayInInbox_data();
    void separatorsInExportNameStayInInbox();
    void cancelLogsAndAborts();
    void headerFromApplicationRecords();

    void prepareExportNamesFile_data();
    void prepareExportNamesFile();
    void recentPhasesFollowListOrder();
    void emptyPhaseListExportsNothing();
    void runLogBlock();

private:
    // Project tables and session, rebuilt before every test.
    std::unique_ptr<WorkFolder> m_work;
    // Temporary root; the inbox the run writes to lies two levels below it.
    std::unique_ptr<QTemporaryDir> m_inbox;
    TAppRec m_app;
    RecordingView m_view;
    // Every path handed to the opener, in order.
    QStringList m_opened;
    std::unique_ptr<ExportRun> m_run;
    // Receives the same bytes the run writes to the export file.
    QBuffer m_written;
};

void TstExportRun::init()
{
    m_work = std::make_unique<WorkFolder>();
    m_inbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(m_inbox->isValid());
    fillSmithProject(*m_work);
    // Two levels that do not exist yet.
    m_app = smithApp(m_inbox->filePath(QStringLiteral("Micro/Inbox")));
    // Tests reset m_view by assignment between runs and then read it, so it must stay the very
    // object the run reports to.
    m_view = RecordingView();
    m_opened.clear();
    m_run = std::make_unique<ExportRun>(m_app, m_view, m_work->session());
    m_run->setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    m_run->setOpener([this](const QString &path) {
        m_opened.append(path);
        return true;
    });
    // Closed, emptied and reopened so each test starts with an empty write-only buffer.
    m_written.close();
    m_written.setData(QByteArray());
    m_written.open(QIODevice::WriteOnly);
    m_run->setWrittenCopy(&m_written);
}

void TstExportRun::cleanup()
{
    // The check is taken while the inbox still exists and verified only after teardown, so a
    // failing check cannot stop the cleanup halfway.
    const XmlCheck xml = m_inbox ? checkXmlFiles(m_inbox->path()) : XmlCheck();
    // The run goes before the work folder it was built on.
    m_run.reset();
    m_work.reset();
    m_inbox.reset();
    VERIFY_XML_WELL_FORMED(xml);
}

void TstExportRun::savesIntoNewInbox()
{
    const ExportRunResult result = m_run->run();
    // The name joins the project title "Smith & Sons" and the phase "01 Kitchen", each run of
    // spaces and "&" becoming one underscore.
    const QString fileName = QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"));
    QCOMPARE(result.savedFile, QDir::toNativeSeparators(fileName));
    QCOMPARE(m_run->exportFileName(), result.savedFile);
    QVERIFY(QFileInfo(fileName).isFile());
    QCOMPARE(readFile(fileName), m_written.data());
    QCOMPARE(result.exportCount, 3);
    QCOMPARE(result.productRows, 3);
    // The count is also stored back into the application record.
    QCOMPARE(m_app.Export.ExportCount, 3);
    QCOMPARE(result.exportedLines.size(), 3);
    // No work-order note is set up: the takeoff table is not read for it.
    QVERIFY(!result.phaseLines);
    QVERIFY(!result.aborted);
    // ShowXml is off.
    QVERIFY(m_opened.isEmpty());
}

void TstExportRun::cancelPartWayLeavesNoFile_data()
{
    QTest::addColumn<int>("cancelAt");   // asked before each product and each total
    QTest::newRow("first product") << 1;
    QTest::newRow("second product") << 2;
    // With three products the first three checks pass and the fourth, before the first total,
    // cancels.
    QTest::newRow("totals") << 4;
}

// A cancel stops the run where it is: no file of that name, no temporary file beside it, and
// the file of an earlier export stays as it was.
void TstExportRun::cancelPartWayLeavesNoFile()
{
    QFETCH(int, cancelAt);
    QVERIFY(QDir().mkpath(m_app.Inbox));
    const QString fileName = QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"));
    {
        QFile earlier(fileName);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // A file from an earlier export that the cancelled run must leave untouched.
        earlier.write("<Earlier/>\r\n");
    }
    m_app.IncMaterial = true;
    int asked = 0;
    // The predicate turns true once the count reaches cancelAt; asked equal to cancelAt afterwards
    // shows the run stops asking at the first true.
    m_run->setCancelled([&asked, cancelAt] { return ++asked >= cancelAt; });
    const ExportRunResult result = m_run->run();

    QCOMPARE(asked, cancelAt);
    QVERIFY(result.cancelled);
    QVERIFY(result.aborted);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(!m_view.lines.contains(QStringLiteral("** Export completed to:")));
    QCOMPARE(readFile(fileName), QByteArray("<Earlier/>\r\n"));
    // Hidden entries are listed too, so a leftover temporary file starting with a dot would show.
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Smith_Sons_01_Kitchen.xml")});
    // Part of the document went out before the cancel, never the end of it.
    QVERIFY(m_written.data().contains("<Products"));
    QVERIFY(!m_written.data().contains("<Takeoff"));

    // The next run is whole again.
    m_run->setCancelled({});
    const ExportRunResult whole = m_run->run();
    QVERIFY(!whole.cancelled);
    QVERIFY2(!whole.savedFile.isEmpty(), qPrintable(m_view.errors.join(QLatin1Char('\n'))));
    // The earlier file is now replaced by a whole document ending in the closing Root tag and
    // CRLF.
    QVERIFY(readFile(fileName).endsWith("</Root>\r\n"));
}

void TstExportRun::secondRunOverwritesAndStartsAfresh()
{
    m_run->run();
    const QString fileName = QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"));
    // Cutting the file to ten bytes means a second run that appended or patched it would not match
    // the written copy.
    QFile::resize(fileName, 10);
    const QStringList firstLog = m_view.lines;

    // A stale count that the second run must replace with its own, 3.
    m_app.Export.ExportCount = 99;
    // Emptied and rewound so the copy holds only the second run's bytes.
    m_written.buffer().clear();
    m_written.seek(0);
    const ExportRunResult second = m_run->run();
    QCOMPARE(second.exportCount, 3);
    // The view's lines equal those of the first run, so each run replaces the log rather than
    // adding to it.
    QCOMPARE(m_view.lines, firstLog);
    QCOMPARE(readFile(fileName), m_written.data());
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::Files), QStringList{QStringLiteral("Smith_Sons_01_Kitchen.xml")});
}

void TstExportRun::noPhaseSelectedWarnsAndSavesNothing()
{
    m_app.Export.PhaseIndex = -1;
    // The header carries the phase index, so it is rebuilt after the change.
    m_run->setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    const ExportRunResult result = m_run->run();

    QCOMPARE(m_view.lines, (QStringList{"", "Takeoff: Smith & Sons", "", "Warning", " No Items found",
                                        " - or missing Export codes"}));
    QCOMPARE(result.exportCount, 0);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(!result.aborted);
    QVERIFY(m_view.errors.isEmpty());
    // The inbox is made ready all the same.
    QVERIFY(QFileInfo(m_app.Inbox).isDir());
    QVERIFY(QDir(m_app.Inbox).isEmpty());
}

void TstExportRun::unsavableFileIsReportedAndAborts()
{
    // The inbox path names a file, so neither the folder nor the export can be made.
    QFile blocker(m_inbox->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_app.Inbox = blocker.fileName();
    // With ShowXml on, a failed save hands the inbox to the opener instead of the file.
    m_app.ShowXml = true;
    const ExportRunResult result = m_run->run();

    QCOMPARE(m_view.errors.size(), 1);
    QVERIFY2(m_view.errors.first().startsWith(QStringLiteral("Unable to save. \r\n")), qPrintable(m_view.errors.first()));
    // Nothing was written, so the export cannot be confirmed.
    QVERIFY(result.aborted);
    QVERIFY(m_run->isAborted());
    QVERIFY(result.savedFile.isEmpty());
    // The export log says so too, naming the file and the reason.
    const qsizetype found = m_view.lines.indexOf(QStringLiteral("3\\3 Lines found"));
    QVERIFY(found >= 0);
    QCOMPARE(m_view.lines.mid(found + 1, 2), (QStringList{QStringLiteral("** Export NOT saved to:"), m_run->exportFileName()}));
    QVERIFY(!m_view.lines.value(found + 3).isEmpty());
    QVERIFY(m_view.errors.first().endsWith(m_view.lines.value(found + 3)));
    QCOMPARE(m_opened, QStringList{QDir::toNativeSeparators(m_app.Inbox)});

    // A desktop that cannot open the inbox says so, in a message and in the log.
    m_view = RecordingView();
    m_run->setOpener([](const QString &) { return false; });
    m_run->run();
    // The save error comes first, then the error from the opener that failed.
    QCOMPARE(m_view.errors.size(), 2);
    QCOMPARE(m_view.errors.last(), QStringLiteral("Unable to open %1\r\nNo program on this computer is set up to open it.")
                                       .arg(QDir::toNativeSeparators(m_app.Inbox)));
    QCOMPARE(m_view.lines.last(), QStringLiteral("No program on this computer is set up to open it."));
}

void TstExportRun::neverWritesThroughALinkAtTheFileName()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights on Windows");
#endif
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(precious);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QVERIFY(QDir().mkpath(m_app.Inbox));
    const QString fileName = QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"));

    // A link at the file name, to an existing file and to a missing one: neither is written.
    for (const QString &target : {precious, elsewhere.filePath(QStringLiteral("created.xml"))}) {
        QVERIFY(QFile::link(target, fileName));
        m_view = RecordingView();
        const ExportRunResult result = m_run->run();
        QCOMPARE(m_view.errors.size(), 1);
        QVERIFY2(m_view.errors.first().contains(QDir::toNativeSeparators(fileName))
                     && m_view.errors.first().contains(QStringLiteral("symbolic link")),
                 qPrintable(m_view.errors.first()));
        QVERIFY(result.aborted);
        QVERIFY(result.savedFile.isEmpty());
        // Removes only the link, so the next target can be linked at the same name.
        QVERIFY(QFile::remove(fileName));
    }
    QCOMPARE(readFile(precious), QByteArray("keep"));
    QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("created.xml"))));

    // The inbox folder itself may be a link the user chose.
    QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("real")));
    const QString linkedInbox = elsewhere.filePath(QStringLiteral("inbox"));
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("real")), linkedInbox));
    m_app.Inbox = linkedInbox;
    m_view = RecordingView();
    const ExportRunResult linked = m_run->run();
    QVERIFY(m_view.errors.isEmpty());
    QVERIFY(!linked.aborted);
    QVERIFY(QFileInfo(elsewhere.filePath(QStringLiteral("real/Smith_Sons_01_Kitchen.xml"))).isFile());
}

void TstExportRun::showXmlOpensFileOrInbox_data()
{
    QTest::addColumn<int>("linkPhs");
    QTest::addColumn<bool>("opensFile");
    // A LinkPhs of 10 finds products to export, so the file is opened; 30 exports nothing, so the
    // inbox is opened.
    QTest::newRow("exported-opens-file") << 10 << true;
    QTest::newRow("nothing-exported-opens-inbox") << 30 << false;
}

void TstExportRun::showXmlOpensFileOrInbox()
{
    QFETCH(int, linkPhs);
    QFETCH(bool, opensFile);
    m_app.ShowXml = true;
    m_app.Export.LinkPhs = linkPhs;
    const ExportRunResult result = m_run->run();

    const QString expected = opensFile ? m_run->exportFileName() : QDir::toNativeSeparators(m_app.Inbox);
    QCOMPARE(m_opened, QStringList{expected});
    QCOMPARE(result.shownPath, expected);
}

void TstExportRun::separatorsInExportNameStayInInbox_data()
{
    QTest::addColumn<QString>("exportName");
    QTest::addColumn<QString>("fileBaseName");
    // SafeName keeps a backslash; "/" can only come from a name set elsewhere.
    QTest::newRow("backslash") << "Smith\\Jones_Main" << "Smith_Jones_Main";
    QTest::newRow("slash") << "Smith/Jones_Main" << "Smith_Jones_Main";
    QTest::newRow("separators-at-both-ends") << "\\Up/Main\\" << "_Up_Main_";
    QTest::newRow("parent-folder") << "..\\..\\Main" << ".._.._Main";
}

void TstExportRun::separatorsInExportNameStayInInbox()
{
    QFETCH(QString, exportName);
    QFETCH(QString, fileBaseName);
    m_app.Export.ExportName = exportName;
    const ExportRunResult result = m_run->run();
    QVERIFY2(!result.savedFile.isEmpty(), qPrintable(m_view.errors.join(QLatin1Char('\n'))));

    const QString fileName = QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(fileBaseName + QStringLiteral(".xml")));
    QCOMPARE(result.savedFile, fileName);
    QCOMPARE(m_view.lines.last(), fileName);
    // Only that one file appears in the inbox, no subfolder from a separator.
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{fileBaseName + QStringLiteral(".xml")});
    QCOMPARE(readFile(fileName), m_written.data());
    // The run log and status bar name the file that was written; the export name stays.
    const QString target = QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(fileBaseName));
    QCOMPARE(ExportTarget(m_app), target);
    QCOMPARE(ExportRunLogLines(m_app, QStringLiteral("P")).last(), target);
    QCOMPARE(ExportedStatusText(m_app), QStringLiteral("Project exported to ") + target);
    // Only the file name loses the separators; the export name is left as it was.
    QCOMPARE(m_app.Export.ExportName, exportName);
}

void TstExportRun::cancelLogsAndAborts()
{
    m_run->run();
    QVERIFY(!m_run->isAborted());
    // Cancelling after a completed run marks it aborted and logs the marker, while the saved file
    // stays.
    m_run->cancel();
    QVERIFY(m_run->isAborted());
    QCOMPARE(m_view.lines.last(), QStringLiteral("** ABORTED **"));
    // Cancel after the build keeps the file already saved.
    QVERIFY(QFileInfo::exists(m_run->exportFileName()));

    // The next run starts with the mark cleared.
    const ExportRunResult again = m_run->run();
    QVERIFY(!again.aborted);
    QVERIFY(!m_view.lines.contains(QStringLiteral("** ABORTED **")));
}

void TstExportRun::headerFromApplicationRecords()
{
    // The header copies the contact type and the phase index; index 1 gives the phase "02 Bath".
    m_app.ContactType = 3;
    m_app.Export.PhaseIndex = 1;
    const ExportHeader header = MakeExportHeader(m_app, smithTakeoff(), smithProjRec());
    QCOMPARE(header.projectTitle, QStringLiteral("Smith & Sons"));
    QCOMPARE(header.projectShortName, QStringLiteral("SMITH01"));
    QCOMPARE(header.projectPath, QStringLiteral("Q:\\Quantra\\Projects\\SMITH01"));
    QCOMPARE(header.userName, QStringLiteral("ADMIN"));
    QCOMPARE(header.phaseIndex, 1);
    QCOMPARE(header.phaseName, QStringLiteral("02 Bath"));
    QCOMPARE(header.contactType, 3);
    QCOMPARE(header.projRec.TableVer, QStringLiteral("2.1.0.4"));

    // An index the list does not have counts as no phase.
    m_app.Export.PhaseIndex = 3;
    QCOMPARE(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()).phaseIndex, -1);
}

void TstExportRun::prepareExportNamesFile_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("exportName");
    // "&" and spaces become one underscore.
    QTest::newRow("ampersand") << "A&B" << "2nd Floor" << "A_B_2nd_Floor";
    // A name starting with a digit gets a leading underscore.
    QTest::newRow("leading-digit") << "9 Elm" << "Main" << "_9_Elm_Main";
    // A run of punctuation such as " - " collapses to one underscore, and so does the dot in
    // "1.2".
    QTest::newRow("punctuation-runs") << "Smith House" << "01 Kitchen - Area 1.2" << "Smith_House_01_Kitchen_Area_1_2";
    QTest::newRow("backslash-kept") << "Smith\\Jones" << "Main" << "Smith\\Jones_Main";
}

void TstExportRun::prepareExportNamesFile()
{
    QFETCH(QString, title);
    QFETCH(QString, phase);
    QFETCH(QString, exportName);
    // Renames phase 2 and prepares it; the export name, phase index and LinkPhs (30 here) come
    // from that phase, which is also marked exported.
    m_app.Export.Phases[2].Name = phase;
    QVERIFY(PrepareExport(m_app, 2, title));
    QCOMPARE(m_app.Export.ExportName, exportName);
    QCOMPARE(m_app.Export.PhaseIndex, 2);
    QCOMPARE(m_app.Export.LinkPhs, 30);
    QVERIFY(m_app.Export.Phases[2].Exported);
}

void TstExportRun::recentPhasesFollowListOrder()
{
    // RecentPhases holds LinkPhs values as text; the stale "77" is dropped on the next prepare.
    m_app.Export.RecentPhases = QStringList{QStringLiteral("77")};   // a phase gone from the project
    QVERIFY(PrepareExport(m_app, 2, QStringLiteral("P")));
    QCOMPARE(m_app.Export.RecentPhases, QStringList{QStringLiteral("30")});
    QVERIFY(PrepareExport(m_app, 0, QStringLiteral("P")));
    // The list follows the phase list's order, not the order of use, and preparing phase 2 again
    // neither duplicates nor moves it.
    QCOMPARE(m_app.Export.RecentPhases, (QStringList{"10", "30"}));
    QVERIFY(PrepareExport(m_app, 2, QStringLiteral("P")));
    QCOMPARE(m_app.Export.RecentPhases, (QStringList{"10", "30"}));
}

void TstExportRun::emptyPhaseListExportsNothing()
{
    TAppRec app;
    app.Export.ExportName = QStringLiteral("Earlier");
    // With no phases both -1 and 0 are rejected, the index stays -1 and the earlier export name
    // stays.
    QVERIFY(!PrepareExport(app, -1, QStringLiteral("P")));
    QVERIFY(!PrepareExport(app, 0, QStringLiteral("P")));
    QCOMPARE(app.Export.PhaseIndex, -1);
    QCOMPARE(app.Export.ExportName, QStringLiteral("Earlier"));
    QVERIFY(!NoPhaseToExportText().isEmpty());
}

void TstExportRun::runLogBlock()
{
    m_app.Inbox = QStringLiteral("/inbox");
    m_app.Export.ExportName = QStringLiteral("Smith_Sons_01_Kitchen");
    m_app.Export.ExportCount = 3;
    m_app.Export.ItemLines = 4;
    // A fixed locale and time make the date and time text predictable.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2018, 3, 5), QTime(14, 7, 31));
    const QString target = QDir::toNativeSeparators(QStringLiteral("/inbox/Smith_Sons_01_Kitchen"));
    const QStringList lines = ExportRunLogLines(m_app, QStringLiteral("Smith & Sons"), when, locale);
    // The block is an empty line, the title, the export time, the count line joining ExportCount
    // and ItemLines (3 and 4 here) with a backslash, and the target without extension.
    QCOMPARE(lines, (QStringList{"", "Smith & Sons",
                                 "Exported: " + locale.toString(when.date(), QLocale::ShortFormat) + " "
                                     + locale.toString(when.time(), QLocale::LongFormat),
                                 "3\\4 lines itemsd exported.", target}));
    QCOMPARE(ExportedStatusText(m_app), "Project exported to " + target);
    QCOMPARE(ExportCancelledText(), QStringLiteral("Project export cancelled"));
    QCOMPARE(NothingExportedText(), QStringLiteral("Nothing exported: no file was saved."));
}

// Builds a QCoreApplication main with no GUI for these tests.
QTEST_GUILESS_MAIN(TstExportRun)
#include "tst_exportrun.moc"
