/*
 * Drives the export window through whole runs against a project filled in a work folder, and
 * checks what it shows, logs, saves and reports back. init builds fresh settings, a fresh window
 * and its header before each test. cleanup checks that every XML file left in the inbox is well
 * formed before the folders go. Tests either show the window directly and wait for its print
 * button to enable as the sign a run has ended, or go through ExportPhase. There a ModalWatcher
 * answers the window and any message box from inside the modal loop, while the host callbacks
 * collect status texts, run-log lines and logged phase links for later comparison.
 */
#include "../core/tst_exportsections_fixture.h"
#include "widgets/export/exportbutton.h"
#include "export/exportphase.h"
#include "widgets/export/exportprojfrm.h"
#include "db/engine.h"
#include "db/query.h"
#include "db/session.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace exportfixture;

namespace {

// Answers the modal windows that come up while a test waits on a modal loop: message boxes
// are recorded and closed with OK; any other modal window goes to onOther.
class ModalWatcher : public QObject
{
public:
    // Polls every 20 ms instead of waiting on an event, so it also catches windows opened inside a
    // nested exec() loop while the test's own code is blocked there.
    ModalWatcher()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::check);
        m_timer.start();
    }

    // Texts of the message boxes seen, in order; clicking OK closes each box, so a box is normally
    // recorded once.
    QStringList messages;
    // Called on every poll while another modal window is active, not just once, so each handler
    // guards itself against acting twice.
    std::function<void(QWidget *)> onOther;

private:
    void check()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // qobject_cast yields null both when no window is modal and when it is another type; a
        // null modal then falls through and is skipped.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages.append(box->text());
            box->button(QMessageBox::Ok)->click();
        } else if (modal && onOther) {
            onOther(modal);
        }
    }

    QTimer m_timer;
};

// Runs one SQL statement against the database named TempAlias on the given session; tests use it
// to change takeoff lines between exports.
void runSql(db::Session &session, const QString &sql)
{
    db::Query query(session);
    query.setDatabaseName(QStringLiteral("TempAlias"));
    query.setSQL({sql});
    query.ExecSQL();
    // The export window reads the tables on a connection of its own.
    session.engine().commitWrites();
}

// Splits on newlines, so blank log lines show up as empty entries; tests compare slices of this
// list.
QStringList logLines(const TExportProjFrm &frm)
{
    return frm.RichEdit1->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TstExportProjFrm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsWhenOpenedAndShowsLog();
    void eachOpeningStartsAFreshRun();
    void failingSectionKeepsOkDisabled();
    void unsavableExportKeepsOkDisabled();
    void printWithoutPrinterSaysSo();
    void windowFitsItsWork();

    void exportButtonOk_data();
    void exportButtonOk();
    void exportButtonOkWithNothingExported_data();
    void exportButtonOkWithNothingExported();
    void exportButtonCancel_data();
    void exportButtonCancel();
    void exportButtonWithoutPhase();
    void reexportShowsWhatChanged();
    void compareWithoutExporting();

private:
    // Always selects phase 0 and checks that every status goes to panel 0; log lines and logged
    // phase links are appended to the members below.
    ExportButtonHost host();

    // Work folder holding the project tables and the session the window reads through.
    std::unique_ptr<WorkFolder> m_work;
    // Temporary folder whose MVInbox subfolder is the export target.
    std::unique_ptr<QTemporaryDir> m_inbox;
    TAppRec m_app;
    std::unique_ptr<TExportProjFrm> m_frm;
    // Lines the export hands to appendRunLog.
    QStringList m_runLog;
    // Texts the export hands to showStatus.
    QStringList m_status;
    // Phase links the export hands to doLogging.
    QList<int> m_logged;
};

void TstExportProjFrm::init()
{
    m_work = std::make_unique<WorkFolder>();
    m_inbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(m_inbox->isValid());
    m_app = smithApp(m_inbox->filePath(QStringLiteral("MVInbox")));
    m_app.Export.ItemLines = 4;
    // One window per test on the work folder's session; tests that show it again reuse this
    // object.
    m_frm = std::make_unique<TExportProjFrm>(m_app, m_work->session());
    m_frm->setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    m_runLog.clear();
    m_status.clear();
    m_logged.clear();
}

void TstExportProjFrm::cleanup()
{
    // Read before the folders are reset, since resetting the QTemporaryDir deletes the files; the
    // verdict is only reported after teardown, so a failure still frees the folders.
    const XmlCheck xml = m_inbox ? checkXmlFiles(m_inbox->path()) : XmlCheck();
    // The window goes before the work folder whose session it was built on.
    m_frm.reset();
    m_work.reset();
    m_inbox.reset();
    VERIFY_XML_WELL_FORMED(xml);
}

ExportButtonHost TstExportProjFrm::host()
{
    ExportButtonHost host;
    host.selectedPhase = [] { return 0; };
    host.showStatus = [this](int panel, const QString &text) {
        // QCOMPARE inside the lambda returns from the lambda only, but a mismatch is still
        // recorded as a failure of the running test.
        QCOMPARE(panel, 0);
        m_status.append(text);
    };
    host.appendRunLog = [this](const QString &line) { m_runLog.append(line); };
    host.doLogging = [this](int linkPhs) { m_logged.append(linkPhs); };
    return host;
}

void TstExportProjFrm::runsWhenOpenedAndShowsLog()
{
    fillSmithProject(*m_work);
    // Before show() nothing has run: Ok and Print are disabled and the label keeps its placeholder
    // text.
    QVERIFY(!m_frm->btnOk->isEnabled());
    QVERIFY(!m_frm->btnPrint->isEnabled());
    QCOMPARE(m_frm->lblLocation->text(), QStringLiteral("Location"));

    m_frm->show();
    // QTRY_VERIFY keeps the event loop turning until its timeout, which lets the run started by
    // show() go on.
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());
    QVERIFY(m_frm->btnOk->isEnabled());
    QCOMPARE(m_frm->windowTitle(), QStringLiteral("Exporting - Smith & Sons"));
    QCOMPARE(m_frm->lblLocation->text(), QStringLiteral("3/3 Building-Tall Pantry"));
    // Three products in the filled project give a maximum of 3, and the bar ends full.
    QCOMPARE(m_frm->ProgressBar1->maximum(), 3);
    QCOMPARE(m_frm->ProgressBar1->value(), 3);

    const QStringList lines = logLines(*m_frm);
    QCOMPARE(lines.mid(0, 4), (QStringList{"", "Project: Smith & Sons", "", "JobNumber: 01 Kitchen"}));
    QVERIFY(lines.contains(QStringLiteral("  Floor-Wall Cabinet & Trim")));
    const QString fileName = QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml")));
    // The last three lines are the found count, the completion note and the native path of the
    // file, which must then exist.
    QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"3\\3 Lines found", "** Export completed to:", fileName}));
    QVERIFY(QFileInfo::exists(fileName));
    // Where no window has focus at all, the focus check is skipped.
    QVERIFY(m_frm->RichEdit1->hasFocus() || !QApplication::focusWindow());

    QTest::mouseClick(m_frm->btnOk, Qt::LeftButton);
    QVERIFY(!m_frm->isVisible());
    QCOMPARE(m_frm->result(), int(QDialog::Accepted));

    // A product name too long for the label ends in "..." and shows whole in its tooltip.
    const QString longName = QStringLiteral("48974/48974 Laundry Closet-%1").arg(QString(200, QLatin1Char('x')));
    // The window is the run's view through a private base, which only a C-style cast reaches.
    auto &view = (ExportRunView &)*m_frm;
    view.setProgressText(longName);
    QVERIFY2(m_frm->lblLocation->text().startsWith(QStringLiteral("48974/48974 Laundry Closet-")),
             qPrintable(m_frm->lblLocation->text()));
    // Elided with a single ellipsis character at the end, not three dots.
    QVERIFY(m_frm->lblLocation->text().endsWith(QChar(0x2026)));
    QCOMPARE(m_frm->lblLocation->toolTip(), longName);
}

void TstExportProjFrm::eachOpeningStartsAFreshRun()
{
    fillSmithProject(*m_work);
    m_frm->show();
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());
    const QStringList first = logLines(*m_frm);
    QTest::mouseClick(m_frm->btnOk, Qt::LeftButton);

    // The next phase, in the same window.
    m_app.Export.PhaseIndex = 1;
    m_app.Export.LinkPhs = 20;
    m_app.Export.ExportName = QStringLiteral("Smith_Sons_02_Bath");
    // A new header built from the changed settings; the next show() starts a second run with it.
    m_frm->setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    m_frm->show();
    // Ok is disabled again straight after show(), before the second run ends, so nothing carries
    // over from the first run.
    QVERIFY(!m_frm->btnOk->isEnabled());
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());
    const QStringList second = logLines(*m_frm);
    QVERIFY(second != first);
    // A single Products heading shows the log was cleared for the new run, not appended to.
    QCOMPARE(second.count(QStringLiteral("Products")), 1);
    QVERIFY(second.contains(QStringLiteral("JobNumber: 02 Bath")));
    QCOMPARE(second.last(), QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_02_Bath.xml"))));
    QCOMPARE(m_frm->lastResult().exportCount, 1);
}

void TstExportProjFrm::failingSectionKeepsOkDisabled()
{
    // A minimal set of tables with one item line that has an export code; the run is expected to
    // fail opening qryProdItems.
    m_work->create({QStringLiteral("XLOCATION"), QStringLiteral("XTKITEMS"), QStringLiteral("XTKCOSTS")});
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                {"ITEM", "Base"}, {"EXPORT", "B"}});
    ModalWatcher watcher;
    m_frm->show();
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());

    // Exactly one message box: the error is reported once and the run stops.
    QCOMPARE(watcher.messages.size(), 1);
    QVERIFY2(watcher.messages.first().startsWith(QStringLiteral("Error opening qryProdItems\r\n")),
             qPrintable(watcher.messages.first()));
    QVERIFY(!m_frm->btnOk->isEnabled());
    QVERIFY(m_frm->isAborted());
    // The inbox was either never made or stays empty: a failed run saves no file.
    QVERIFY(!QDir(m_app.Inbox).exists() || QDir(m_app.Inbox).isEmpty());
    // Errors go to message boxes, not into the log; the result lines still follow (the line
    // failed before it was counted).
    QVERIFY(!m_frm->RichEdit1->toPlainText().contains(QStringLiteral("Error opening")));
    QCOMPARE(logLines(*m_frm).last(), QStringLiteral(" - or missing Export codes"));

    // Cancel after a failed run closes with Rejected and appends the aborted mark to the log.
    QTest::mouseClick(m_frm->btnCancel, Qt::LeftButton);
    QVERIFY(!m_frm->isVisible());
    QCOMPARE(m_frm->result(), int(QDialog::Rejected));
    QCOMPARE(logLines(*m_frm).last(), QStringLiteral("** ABORTED **"));
}

void TstExportProjFrm::unsavableExportKeepsOkDisabled()
{
    fillSmithProject(*m_work);
    // The inbox path names a file: no folder can be made there, so no export can be saved.
    QFile blocker(m_inbox->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Changed after init built the window; the test expects the run to read it only when show()
    // starts it.
    m_app.Inbox = blocker.fileName();
    ModalWatcher watcher;
    m_frm->show();
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());

    QCOMPARE(watcher.messages.size(), 1);
    QVERIFY2(watcher.messages.first().startsWith(QStringLiteral("Unable to save. \r\n")),
             qPrintable(watcher.messages.first()));
    QVERIFY(!m_frm->btnOk->isEnabled());
    // The log says the file was not saved, which file, and why.
    const QStringList lines = logLines(*m_frm);
    // The fourth-to-last through second-to-last lines; the last line holds the reason, which the
    // message box text must also end with.
    QCOMPARE(lines.mid(lines.size() - 4, 3),
             (QStringList{QStringLiteral("3\\3 Lines found"), QStringLiteral("** Export NOT saved to:"),
                          m_frm->exportFileName()}));
    QVERIFY(watcher.messages.first().endsWith(lines.last()));
}

void TstExportProjFrm::printWithoutPrinterSaysSo()
{
    // Runs only where no printer is installed, so the click ends in the message instead of a print
    // job.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("A printer is installed here; printing would send a real job.");
    fillSmithProject(*m_work);
    m_frm->show();
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());
    // The job name is a fixed prefix followed by the project title.
    QCOMPARE(m_frm->printJobName(), QStringLiteral("Export Log Smith & Sons"));

    ModalWatcher watcher;
    QTest::mouseClick(m_frm->btnPrint, Qt::LeftButton);
    QCOMPARE(watcher.messages, QStringList{"No printer is installed: the export log cannot be printed."});
    // The window stays for Ok or Cancel.
    QVERIFY(m_frm->isVisible());
    QVERIFY(m_frm->btnOk->isEnabled());
}

// Resizable, its progress through every section, its log searchable and savable.
void TstExportProjFrm::windowFitsItsWork()
{
    fillSmithProject(*m_work);
    // Both summaries are turned on, adding two steps to the three products.
    m_app.IncMaterial = true;
    m_app.IncLabor = true;
    m_frm->show();
    QTRY_VERIFY(m_frm->btnPrint->isEnabled());

    // Three products, then the material and labor summaries: the bar has room for them.
    QCOMPARE(m_frm->ProgressBar1->maximum(), 5);
    QCOMPARE(m_frm->ProgressBar1->value(), 5);

    // Differing minimum and maximum sizes mean the window can be resized, and the resize is then
    // applied exactly.
    QVERIFY(m_frm->minimumSize() != m_frm->maximumSize());
    m_frm->resize(900, 700);
    QCOMPARE(m_frm->size(), QSize(900, 700));

    // Found in any case, round the end; what is not there selects nothing.
    QVERIFY(m_frm->findInLog(QStringLiteral("tall pantry")));
    // The selection keeps the log's own case, though the search text was lower case.
    QCOMPARE(m_frm->RichEdit1->textCursor().selectedText(), QStringLiteral("Tall Pantry"));
    QVERIFY(m_frm->findInLog(QStringLiteral("tall pantry")));
    QVERIFY(!m_frm->findInLog(QStringLiteral("no such words")));
    // A failed search also clears the earlier selection.
    QVERIFY(!m_frm->RichEdit1->textCursor().hasSelection());

    QVERIFY(m_frm->btnSaveLog->isEnabled());
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("log.txt"));
    // saveLog returns an empty string on success and an error text on failure.
    QCOMPARE(m_frm->saveLog(saved), QString());
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Carriage returns are dropped before comparing, and the file ends with one newline more than
    // the widget's text.
    QCOMPARE(QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r')), m_frm->RichEdit1->toPlainText() + u'\n');
    // A path through missing folders fails; saveLog does not create them.
    QVERIFY(!m_frm->saveLog(dir.filePath(QStringLiteral("no/such/folder/log.txt"))).isEmpty());
    // Closes the window this test left open.
    m_frm->reject();
}

void TstExportProjFrm::exportButtonOk_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("exportName");
    QTest::addColumn<QString>("fileBaseName");
    // Columns: the project title, the export name expected back in the settings, and the file base
    // name expected in the inbox.
    QTest::newRow("plain") << "Smith & Sons" << "Smith_Sons_01_Kitchen" << "Smith_Sons_01_Kitchen";
    // The backslash SafeName keeps would name a folder on Windows.
    QTest::newRow("backslash-in-title") << "Smith\\Jones" << "Smith\\Jones_01_Kitchen" << "Smith_Jones_01_Kitchen";
}

void TstExportProjFrm::exportButtonOk()
{
    QFETCH(QString, title);
    QFETCH(QString, exportName);
    QFETCH(QString, fileBaseName);
    fillSmithProject(*m_work);
    TTakeoffRec takeoff = smithTakeoff();
    takeoff.ProjectName = title;
    ModalWatcher watcher;
    // Clicks Ok only once the run has ended, which the enabled print button marks.
    watcher.onOther = [this](QWidget *modal) {
        if (modal == m_frm.get() && m_frm->btnPrint->isEnabled())
            QTest::mouseClick(m_frm->btnOk, Qt::LeftButton);
    };
    // Cleared so that ExportPhase has to make the name from the title; the data rows give the
    // expected result.
    m_app.Export.ExportName.clear();
    // ExportPhase shows the window modally and returns true here because Ok was pressed.
    QVERIFY(ExportPhase(*m_frm, m_app, takeoff, smithProjRec(), host()));

    QVERIFY(watcher.messages.isEmpty());
    QCOMPARE(m_app.Export.ExportName, exportName);
    QVERIFY(m_app.Export.Phases[0].Exported);
    // Phase link 10 belongs to the selected phase: it is recorded once as recent and passed once
    // to doLogging.
    QCOMPARE(m_app.Export.RecentPhases, QStringList{QStringLiteral("10")});
    QCOMPARE(m_logged, QList<int>{10});
    const QString target = QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(fileBaseName));
    // Five run-log lines: index 1 is the title, 3 the line count and 4 the target path without its
    // extension.
    QCOMPARE(m_runLog.size(), 5);
    QCOMPARE(m_runLog.at(1), title);
    QVERIFY(m_runLog.at(2).startsWith(QStringLiteral("Exported: ")));
    QCOMPARE(m_runLog.at(3), QStringLiteral("3\\4 lines itemsd exported."));
    QCOMPARE(m_runLog.at(4), target);
    QCOMPARE(m_status, QStringList{"Project exported to " + target});
    // The window's log names the file with .xml, while the run log and status give it without.
    QCOMPARE(logLines(*m_frm).last(), target + QStringLiteral(".xml"));
    // The file lies directly in the inbox.
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{fileBaseName + QStringLiteral(".xml")});
}

void TstExportProjFrm::exportButtonOkWithNothingExported_data()
{
    // false selects the empty phase of the filled project; true builds a project whose two lines
    // lack export codes while codes are required.
    QTest::addColumn<bool>("everyLineDiscarded");
    QTest::newRow("phase-without-lines") << false;
    QTest::newRow("every-line-lacks-export-name") << true;
}

void TstExportProjFrm::exportButtonOkWithNothingExported()
{
    QFETCH(bool, everyLineDiscarded);
    int selected = 2;   // "03 Empty": no takeoff lines
    if (everyLineDiscarded) {
        m_work->create();
        m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
        m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1}, {"ITEM", "Base"}});
        m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 8}, {"LINK_PHS", 10}, {"LINK_LOC", 1}, {"ITEM", "Wall"}});
        // Requiring an export code makes both inserted lines, which have none, drop out.
        m_app.MustHaveExport = true;
        selected = 0;
    } else {
        fillSmithProject(*m_work);
    }
    ModalWatcher watcher;
    bool okEnabled = false;
    QStringList windowLog;
    // Records the window's state at the end of the run, then closes with Ok if it is enabled and
    // Cancel otherwise, so the checks below still run when Ok stays disabled.
    watcher.onOther = [&](QWidget *modal) {
        if (modal != m_frm.get() || !m_frm->btnPrint->isEnabled())
            return;
        okEnabled = m_frm->btnOk->isEnabled();
        windowLog = logLines(*m_frm);
        QTest::mouseClick(okEnabled ? m_frm->btnOk : m_frm->btnCancel, Qt::LeftButton);
    };
    ExportButtonHost chosen = host();
    chosen.selectedPhase = [selected] { return selected; };
    QVERIFY(ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), chosen));

    QVERIFY(okEnabled);
    QCOMPARE(windowLog.mid(windowLog.size() - 3), (QStringList{"Warning", " No Items found", " - or missing Export codes"}));
    // An empty run counts as no export and marks no phase, even though Ok was pressed.
    QCOMPARE(m_app.Export.ExportCount, 0);
    QVERIFY(!m_app.Export.Phases[selected].Exported);
    // No work-order marks for lines that never reached MicroManager, and no export reported.
    QVERIFY(m_logged.isEmpty());
    QCOMPARE(m_runLog, QStringList{"Nothing exported: no file was saved."});
    QCOMPARE(m_status, QStringList{"Nothing exported: no file was saved."});
    QVERIFY(QDir(m_app.Inbox).isEmpty());
    QVERIFY(watcher.messages.isEmpty());
}

void TstExportProjFrm::exportButtonCancel_data()
{
    // Phase 0 has lines and saves its file before Cancel is pressed; phase 2 has none, so nothing
    // is saved.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("saved");
    QTest::newRow("closed-after-the-file-was-saved") << 0 << true;
    QTest::newRow("nothing-saved") << 2 << false;   // "03 Empty": no takeoff lines
}

void TstExportProjFrm::exportButtonCancel()
{
    QFETCH(int, selected);
    QFETCH(bool, saved);
    fillSmithProject(*m_work);
    ModalWatcher watcher;
    QString buttonText;
    watcher.onOther = [&](QWidget *modal) {
        // buttonText doubles as a once-only guard: the first poll after the run ends reads the
        // label and clicks, and later polls do nothing.
        if (modal == m_frm.get() && m_frm->btnPrint->isEnabled() && buttonText.isEmpty()) {
            buttonText = m_frm->btnCancel->text();
            QTest::mouseClick(m_frm->btnCancel, Qt::LeftButton);
        }
    };
    ExportButtonHost chosen = host();
    chosen.selectedPhase = [selected] { return selected; };
    int marksChanged = 0;
    // Counts calls; both rows expect exactly one.
    chosen.marksChanged = [&marksChanged] { ++marksChanged; };
    // ExportPhase returns false on Cancel, even when the file was already saved.
    QVERIFY(!ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), chosen));

    QVERIFY(m_logged.isEmpty());
    QCOMPARE(marksChanged, 1);
    const QString target = QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen")));
    if (saved) {
        // The file is in the inbox: the button said it only closes, the export is recorded
        // as written and not logged back, and the phase is struck out.
        QCOMPARE(buttonText, QStringLiteral("&Close"));
        const QString closed = "Project exported to " + target
            + " (closed without Ok: nothing written back into the project)";
        QCOMPARE(m_status, QStringList{closed});
        QCOMPARE(m_runLog.last(), closed);
        QVERIFY(m_runLog.contains(QStringLiteral("3\\4 lines itemsd exported.")));
        QVERIFY(!logLines(*m_frm).contains(QStringLiteral("** ABORTED **")));
        QVERIFY(m_app.Export.Phases[selected].Exported);
        QCOMPARE(m_app.Export.RecentPhases, QStringList{QStringLiteral("10")});
        QVERIFY(QFileInfo::exists(target + QStringLiteral(".xml")));
    } else {
        // With nothing saved, the same button still reads Cancel.
        QCOMPARE(buttonText, QStringLiteral("&Cancel"));
        QCOMPARE(m_runLog, QStringList{"Project export cancelled"});
        QCOMPARE(m_status, QStringList{"Project export cancelled"});
        // No file went to MicroManager: the phase is not struck out.
        QVERIFY(!m_app.Export.Phases[selected].Exported);
        QVERIFY(m_app.Export.RecentPhases.isEmpty());
        QVERIFY(QDir(m_app.Inbox).isEmpty());
    }
}

void TstExportProjFrm::exportButtonWithoutPhase()
{
    // No phases and an index of -1, with the host selecting -1 as well.
    m_app.Export.Phases.clear();
    m_app.Export.PhaseIndex = -1;
    ModalWatcher watcher;
    bool windowShown = false;
    watcher.onOther = [this, &windowShown](QWidget *modal) {
        if (modal == m_frm.get()) {
            windowShown = true;
            m_frm->reject();
        }
    };
    ExportButtonHost noPhase = host();
    noPhase.selectedPhase = [] { return -1; };
    QVERIFY(!ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), noPhase));

    // ExportPhase stops at this message box before showing the window, so onOther never fires and
    // neither callback reports anything.
    QCOMPARE(watcher.messages, QStringList{NoPhaseToExportText()});
    QVERIFY(!windowShown);
    QVERIFY(m_runLog.isEmpty());
    QVERIFY(m_status.isEmpty());
}

void TstExportProjFrm::reexportShowsWhatChanged()
{
    fillSmithProject(*m_work);
    QTemporaryDir priv;
    // A folder of its own for PrivPath; the change report file is expected outside the inbox.
    m_app.PrivPath = priv.path();
    QStringList opened;
    // Opening the report only records its path and returns success, so no viewer is launched.
    m_frm->setOpener([&opened](const QString &path) {
        opened << path;
        return true;
    });
    ModalWatcher watcher;
    watcher.onOther = [this](QWidget *modal) {
        if (modal == m_frm.get() && m_frm->btnPrint->isEnabled())
            QTest::mouseClick(m_frm->btnOk, Qt::LeftButton);
    };
    // First export: there is nothing earlier to compare with, so the changes tab is labelled as a
    // first export.
    QVERIFY(ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), host()));
    QCOMPARE(m_runLog.last(), QStringLiteral("No earlier export of this phase to compare with"));
    // The tab is found through the page holding txtChanges, not through a fixed index.
    const int changesTab = m_frm->tabsResult->indexOf(m_frm->txtChanges->parentWidget());
    QCOMPARE(m_frm->tabsResult->tabText(changesTab), QStringLiteral("Changes (first export)"));

    // Changing one line's quantity gives 0 added, 0 removed and 1 changed on the next export.
    runSql(m_work->session(), QStringLiteral("UPDATE xtkitems.db SET QTY=5 WHERE LINEID=101"));
    m_runLog.clear();
    QVERIFY(ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), host()));
    // The run log's block ends with the summary; the export log still ends with the file.
    QVERIFY2(m_runLog.last().startsWith(QStringLiteral("Since the export of ")), qPrintable(m_runLog.last()));
    QVERIFY2(m_runLog.last().endsWith(QStringLiteral(": 0 lines added, 0 removed, 1 changed")), qPrintable(m_runLog.last()));
    QVERIFY(logLines(*m_frm).last().endsWith(QStringLiteral(".xml")));

    QCOMPARE(m_frm->tabsResult->tabText(changesTab), QStringLiteral("Changes (1)"));
    const QString page = m_frm->txtChanges->toPlainText();
    QVERIFY2(page.contains(QStringLiteral("Quantity")) && page.contains(QStringLiteral("Base Cabinet")), qPrintable(page));
    QVERIFY(m_frm->btnOpenReport->isEnabled());
    QTest::mouseClick(m_frm->btnOpenReport, Qt::LeftButton);
    QCOMPARE(opened, QStringList{m_frm->lastResult().changes->reportFile});
    QVERIFY(!opened.first().startsWith(m_app.Inbox));
    QVERIFY(QFileInfo(opened.first()).isFile());

    // Runs only with no printer installed; with the changes tab current, Print reports on the
    // change report instead of the log.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        m_frm->tabsResult->setCurrentIndex(changesTab);
        m_frm->btnPrintClick();
        QCOMPARE(watcher.messages.last(), QStringLiteral("No printer is installed: the change report cannot be printed."));
    }
}

void TstExportProjFrm::compareWithoutExporting()
{
    fillSmithProject(*m_work);
    QTemporaryDir priv;
    m_app.PrivPath = priv.path();
    ModalWatcher watcher;
    watcher.onOther = [this](QWidget *modal) {
        if (modal == m_frm.get() && m_frm->btnPrint->isEnabled())
            QTest::mouseClick(m_frm->btnOk, Qt::LeftButton);
    };
    // Before any export the comparison has nothing to compare with, yet still returns a report.
    std::optional<ChangeReport> report = CompareWithLastExport(m_app, m_work->session(), smithTakeoff(), smithProjRec(), host());
    QVERIFY(report);
    QCOMPARE(report->state, ChangeReport::State::NoEarlierExport);

    QVERIFY(ExportPhase(*m_frm, m_app, smithTakeoff(), smithProjRec(), host()));
    // Listed now to show that the preview below adds no file.
    const QStringList inbox = QDir(m_app.Inbox).entryList(QDir::Files);
    runSql(m_work->session(), QStringLiteral("DELETE FROM xtkitems.db WHERE LINEID=103"));
    // The export's marks are undone, so the checks below show that the preview sets none.
    m_app.Export.Phases[0].Exported = false;
    m_app.Export.RecentPhases.clear();
    m_status.clear();
    report = CompareWithLastExport(m_app, m_work->session(), smithTakeoff(), smithProjRec(), host());
    QVERIFY(report);
    QCOMPARE(report->state, ChangeReport::State::Compared);
    QVERIFY(report->isPreview);
    QCOMPARE(report->removed.size(), 1);
    QCOMPARE(report->removed.first().line, 103);
    // The preview reports its summary through the status callback.
    QCOMPARE(m_status.last(), report->summary());
    // Nothing exported or marked.
    QVERIFY(!m_app.Export.Phases[0].Exported);
    QVERIFY(m_app.Export.RecentPhases.isEmpty());
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::Files), inbox);
}

QTEST_MAIN(TstExportProjFrm)
#include "tst_exportprojfrm.moc"
