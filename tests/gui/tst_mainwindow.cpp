#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "base/settings/inifile.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "widgets/takeoff/loginfrm.h"
#include "takeoff/takeoffenv.h"
#include "windowstandins.h"
#include "testfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

// Answers the next message box with `button` and hands back its text.
class MessageBoxAnswer : public QObject
{
public:
    // The timer is a child of this object, so destroying the answerer stops the polling. Its scope
    // therefore marks which boxes get answered. It answers every message box shown while it lives,
    // not only the first one, and count tells how many there were.
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
        : m_button(button)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            // Only a QMessageBox that is the active modal widget is handled; any other modal
            // dialog is left alone. The poll still fires while a box is open because the box's own
            // event loop delivers timer events.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Each box overwrites the text, so after several boxes this holds the text of the last
            // one.
            text = box->text();
            ++count;
            // If the box has no button of the requested kind, it is rejected instead, so the test
            // never hangs on it.
            QAbstractButton *b = box->button(m_button);
            if (b)
                b->click();
            else
                box->reject();
        });
        // The box is polled every 20 ms.
        timer->start(20);
    }
    // The text of the most recent box answered.
    QString text;
    // The number of boxes answered, which lets a test assert that exactly one was shown.
    int count = 0;

private:
    // The standard button to press on each box.
    QMessageBox::StandardButton m_button;
};

} // namespace

// Drives the main window with stand-ins for the session, the project dialog, the data module
// and the phase views, in a temporary application and temporary folder.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before every data row of a data-driven
    // test.
    void init();
    void cleanup();

    void startsWithoutSettingsFile();
    void startUpRunsItsStepsInOrder();
    // Each *_data slot builds a table, and QtTest runs the slot of the same name once per row,
    // with QFETCH reading the columns.
    void windowStates_data();
    void windowStates();
    void logPanelFollowsSettings_data();
    void logPanelFollowsSettings();
    void recentProjectItems();
    void recentProjectOpens();
    void openProjectDialog_data();
    void openProjectDialog();
    void clearLog_data();
    void clearLog();
    void closeSavesRunLog_data();
    void closeSavesRunLog();
    void runLogKeepsEveryCharacterAndRefusesALink();
    void unfinishedWriteBacksAreCheckedAtStart();
    void unsavedRunLogIsReported();
    void destroyFlushesWorkingFolder_data();
    void destroyFlushesWorkingFolder();
    void helpItems_data();
    void helpItems();
    void inboxListsXmlFilesOnly();
    void inboxDeleteAsksFirst();
    void inboxCreatedWhenMissing();
    void inboxDropCopiesFiles();
    void statusTexts();
    void rowStatusIsThrottled();
    void desktopManners();
    void exportHelpAndQuitKeys();

private:
    // Builds a window over the shared records without showing it, so a test can inspect the state
    // before the first activation.
    std::unique_ptr<TOutbridgeMainFrm> createWindow();
    // Shows the window and blocks until its start-up has run.
    void start(TOutbridgeMainFrm &window);
    QString appPath() const { return m_dir->filePath(QStringLiteral("app")); }
    QString tempPath() const { return m_dir->filePath(QStringLiteral("temp")); }
    // The settings file sits in the app folder under this fixed name; tests write it before
    // creating the window and read it after close.
    QString iniPath() const { return appPath() + QStringLiteral("/Outbridge.INI"); }
    // The diagnostic log is process-wide, so earlier tests' lines may still be there. Tests
    // therefore look at the last line or search with any_of rather than count from the start.
    QStringList logLines() const { return DiagnosticLog::global().recentLines(); }

    // Recreated by every init and deleted by cleanup, so no files carry over between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window receives env, and tests change it afterwards (MRU entries, ProjectOpen) and
    // expect the window to see those changes.
    TakeoffState m_takeoff;
    // The settings record the window reads and fills. Tests inspect and change it after
    // construction, for example Inbox, MyTemp, the log flags and Export.
    TAppRec m_app;
    ServiceStandIns m_services;
    TOpenRec m_choice;
    QStringList m_calls;
    // Built over a reference to m_calls, so its recorded steps land in the same list as the
    // service calls.
    std::unique_ptr<WindowStandIns> m_standIns;
};

void TstMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir().mkpath(appPath());
    QDir().mkpath(tempPath());
    // The test object lives for the whole run, so every member record is reset here rather than
    // relying on construction.
    m_app = TAppRec();
    m_calls.clear();
    m_standIns = std::make_unique<WindowStandIns>(m_calls);
    m_choice = TOpenRec();

    m_services = ServiceStandIns();
    m_services.onSetNetFileDir = [this] { m_calls << QStringLiteral("SetNetFileDir"); };
    // Records the folder passed in, so the expected order in startUpRunsItsStepsInOrder can
    // include m_app.PrivPath.
    m_services.onSetPrivateDir = [this](const QString &dir) { m_calls << QStringLiteral("SetPrivateDir ") + dir; };
    m_services.onSelectUserAndProject = [this] { m_calls << QStringLiteral("SelectUserAndProject"); };
    // Returns m_choice as it is at call time, so a callback that changes m_choice later changes
    // what the next open sees.
    m_services.onOpenRec = [this] { return m_choice; };
}

void TstMainWindow::cleanup()
{
    // Resets the takeoff environment, because m_takeoff is a member that outlives each test.
    InitTakeoffRec(m_takeoff.env);
    m_dir.reset();
}

std::unique_ptr<TOutbridgeMainFrm> TstMainWindow::createWindow()
{
    // The app and temp folders come from init, so every window of a test shares one settings file
    // and one run log.
    const AppFolders folders{appPath(), tempPath(), QStringLiteral("outbridge"), {}, QString()};
    auto window = std::make_unique<TOutbridgeMainFrm>(m_app, m_takeoff.env, folders, m_services.services());
    window->setProjectTables(m_standIns.get());
    window->setPhaseSelector(m_standIns.get());
    return window;
}

void TstMainWindow::start(TOutbridgeMainFrm &window)
{
    window.show();
    // Showing the window triggers its first activation. QTRY_VERIFY keeps processing events until
    // isStarted is true or the default timeout runs out.
    QTRY_VERIFY(window.isStarted());
}

void TstMainWindow::startsWithoutSettingsFile()
{
    auto window = createWindow();

    // The starting state, before the first activation.
    QCOMPARE(window->windowTitle(), QStringLiteral("Outbridge"));
    // Before any activation, the page stack shows the page named Splash.
    QCOMPARE(window->findChild<QStackedWidget *>(QStringLiteral("NotebookMain"))->currentWidget()->objectName(),
             QStringLiteral("Splash"));
    QCOMPARE(window->statusText(0), QString());
    QVERIFY(!window->findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QVERIFY(!window->findChild<QToolButton *>(QStringLiteral("tbClearLog"))->isEnabled());
    // The default size is checked before show, so no screen adjustment has happened yet.
    QCOMPARE(window->size(), QSize(900, 600));

    // Defaults in force, and no settings file written by starting.
    QCOMPARE(m_app.NodeTrunc, 12);
    // With no settings file, the inbox defaults to MVInbox inside the app folder; cleanPath
    // removes separator differences before comparing.
    QCOMPARE(QDir::cleanPath(m_app.Inbox), QDir::cleanPath(appPath() + QStringLiteral("/MVInbox")));
    // Constructing the window alone must not write the settings file.
    QVERIFY(!QFileInfo::exists(iniPath()));

    // Panel 3 shows today's date in the system locale's long form, for example "Monday, March 3,
    // 2025".
    QCOMPARE(window->statusText(3), QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMMM d, yyyy")));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("StatusPanel2"))->width(), 135);
    QCOMPARE(window->pbStatus->size(), QSize(48, 16));
    // Construction ends by logging this line, so it must be the newest log line at this point.
    QVERIFY(logLines().last().endsWith(QStringLiteral("]  Main formCreate done.")));

    start(*window);
    // Starting also leaves no settings file, but it does create the default inbox folder.
    QVERIFY(!QFileInfo::exists(iniPath()));
    QVERIFY(QFileInfo(appPath() + QStringLiteral("/MVInbox")).isDir());
}

void TstMainWindow::startUpRunsItsStepsInOrder()
{
    // The first field marks the project as found; the path, code and title follow.
    m_choice = {true, QStringLiteral("/q/Projects/SMITH"), QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
    // A failing session setup is shown and logged; the start goes on.
    m_services.onSetPrivateDir = [this](const QString &dir) {
        m_calls << QStringLiteral("SetPrivateDir ") + dir;
        throw Failure(QStringLiteral("no private folder"));
    };
    auto window = createWindow();
    // Created before start, because the failure box appears during start-up and would otherwise
    // block it.
    MessageBoxAnswer answer(QMessageBox::Ok);
    start(*window);
    QCOMPARE(answer.count, 1);
    // The box text joins the name of the failed step and the failure message with CRLF.
    QCOMPARE(answer.text, QStringLiteral("Setting up the database session\r\nno private folder"));

    // The exact order of the start-up steps. The session setup comes first, then the user and
    // project choice, then the working tables are rebuilt, and finally the phases are listed and
    // the phase change handler runs.
    const QStringList expected{
        QStringLiteral("SetNetFileDir"),
        QStringLiteral("SetPrivateDir ") + m_app.PrivPath,
        QStringLiteral("SelectUserAndProject"),
        QStringLiteral("ClearWorkingTables"),
        QStringLiteral("BuildWorkingTables"),
        QStringLiteral("FillPhaseNames"),
        QStringLiteral("ComboBoxPhasesChange"),
    };
    QCOMPARE(m_calls, expected);

    const QString log = logLines().join(QLatin1Char('\n'));
    // The activation header with the version is logged during start-up.
    QVERIFY(log.contains(QStringLiteral(">>---Activating  Outbridge: 1.5.0.0 (")));
    QVERIFY(log.contains(QStringLiteral("myTemp             = ") + m_app.MyTemp));
    QVERIFY(log.contains(QStringLiteral("Project Open       = Smith House")));

    // Later activations only refresh the inbox.
    m_calls.clear();
    // A second activation must not repeat any session or table step.
    window->FormActivate();
    QVERIFY(m_calls.isEmpty());
}

void TstMainWindow::windowStates_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("path");
    // In this case the build marks itself aborted and the phase fill clears ProjectOpen.
    QTest::addColumn<bool>("abortBuild");     // a build step fails and the phase list cannot be read
    QTest::addColumn<bool>("throwInBuild");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("panel0");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("buttons");

    QTest::newRow("no-project") << false << QString() << false << false
        << "Outbridge(tm) - <no project active>" << "<Project not found>" << "Splash" << false;
    // The caption's bracket shows where the project lives. "C:\Quantra\..." gives "[C:]", a UNC
    // path gives its "\\server\share" prefix, and a POSIX path gives "[/]".
    QTest::newRow("active-drive-letter") << true << "C:\\Quantra\\Projects\\SMITH" << false << false
        << "Outbridge(tm) - [C:] Smith House" << "Project Smith House Active" << "Main" << true;
    QTest::newRow("active-network-share") << true << "\\\\server\\share\\Projects\\SMITH" << false << false
        << "Outbridge(tm) - [\\\\server\\share] Smith House" << "Project Smith House Active" << "Main" << true;
    QTest::newRow("active-posix-path") << true << "/srv/quantra/Projects/SMITH" << false << false
        << "Outbridge(tm) - [/] Smith House" << "Project Smith House Active" << "Main" << true;
    // Both the aborted build and the thrown build return the window to the Splash page, caption it
    // with "ABORTED" and disable the buttons.
    QTest::newRow("aborted") << true << "/srv/quantra/Projects/SMITH" << true << false
        << "Outbridge(tm) - Smith House ABORTED" << "Cleared" << "Splash" << false;
    QTest::newRow("build-throws") << true << "/srv/quantra/Projects/SMITH" << false << true
        << "Outbridge(tm) - Smith House ABORTED" << "Cleared" << "Splash" << false;
}

void TstMainWindow::windowStates()
{
    QFETCH(bool, found);
    QFETCH(QString, path);
    QFETCH(bool, abortBuild);
    QFETCH(bool, throwInBuild);
    QFETCH(QString, caption);
    QFETCH(QString, panel0);
    QFETCH(QString, page);
    QFETCH(bool, buttons);

    m_choice = {found, path, QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
    if (abortBuild) {
        m_standIns->onInstall = [this] { m_standIns->aborted = true; };
        m_standIns->onFillPhaseNames = [this] { m_takeoff.env.ProjectOpen = false; };
    }
    if (throwInBuild)
        m_standIns->onInstall = [] { throw Failure(QStringLiteral("XLOCATION: disk full")); };

    MessageBoxAnswer answer(QMessageBox::Ok);
    auto window = createWindow();
    start(*window);

    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->statusText(0), panel0);
    QCOMPARE(window->findChild<QStackedWidget *>(QStringLiteral("NotebookMain"))->currentWidget()->objectName(), page);
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled(), buttons);
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbClearLog"))->isEnabled(), buttons);
    // Whatever the outcome, PageControl1 ends on index 0.
    QCOMPARE(window->PageControl1->currentIndex(), 0);
    QCOMPARE(answer.text.contains(QStringLiteral("disk full")), throwInBuild);
    // The busy cursor must be gone even after a failed build.
    QVERIFY(!QApplication::overrideCursor());
}

void TstMainWindow::logPanelFollowsSettings_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("expected");
    // The log panel reads LOG=ON when either log flag is set, and LOG=OFF only when both are off.
    QTest::newRow("both-off")       << QByteArray("INCMILELOG=0\r\nINCREFLOG=0\r\n") << "LOG=OFF";
    QTest::newRow("milestone-on")   << QByteArray("INCMILELOG=1\r\nINCREFLOG=0\r\n") << "LOG=ON";
    QTest::newRow("reference-on")   << QByteArray("INCMILELOG=0\r\nINCREFLOG=1\r\n") << "LOG=ON";
}

void TstMainWindow::logPanelFollowsSettings()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, expected);
    // Writes the settings file before construction, so the window reads the flags from its OPTIONS
    // section.
    writeFile(iniPath(), "[OPTIONS]\r\n" + options);
    auto window = createWindow();
    start(*window);
    QCOMPARE(window->statusText(2), expected);

    // A change made in Preferences shows at the next repaint.
    m_app.INCMILELOG = !m_app.INCMILELOG;
    m_app.INCREFLOG = false;
    // FormRepaint must re-read m_app, with no restart needed.
    window->FormRepaint();
    QCOMPARE(window->statusText(2), m_app.INCMILELOG ? QStringLiteral("LOG=ON") : QStringLiteral("LOG=OFF"));
}

void TstMainWindow::recentProjectItems()
{
    auto window = createWindow();
    start(*window);
    TTakeoffRec &env = m_takeoff.env;
    // Fills MRU slots 1 to 5 after start. The menu builds its items only when it is about to show,
    // so these values take effect at the popup below.
    env.MRU[1] = QStringLiteral("Smith House");
    env.MRU[2] = QString();
    env.MRU[3] = QStringLiteral("Moved Away");
    env.MRU[4] = QStringLiteral("Bell & Sons");
    env.MRU[5] = QString();
    m_services.onIsProjectHere = [](const QString &title) {
        return title == QStringLiteral("Smith House") || title == QStringLiteral("Bell & Sons");
    };

    auto *menu = window->findChild<QMenu *>(QStringLiteral("mnuFile"));
    // The spy confirms that popup emitted aboutToShow, the signal that refreshes the items.
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    QCOMPARE(shown.count(), 1);
    menu->hide();

    struct Expected { const char *text; bool visible; bool enabled; };
    // An empty slot is hidden and labelled "No Project". A listed but missing project is visible
    // but disabled. An "&" in a title is doubled so that it shows literally instead of marking an
    // accelerator, and "&n " makes the slot's digit the accelerator.
    const Expected expected[] = {
        {"&1 Smith House", true, true},
        {"&2 No Project", false, false},
        {"&3 Moved Away", true, false},
        {"&4 Bell && Sons", true, true},
        {"&5 No Project", false, false},
    };
    for (int n = 1; n <= 5; ++n) {
        const QString name = QStringLiteral("mnuFileMRU%1").arg(n);
        QAction *item = window->findChild<QAction *>(name);
        QVERIFY2(item, qPrintable(name));
        const Expected &e = expected[n - 1];
        QCOMPARE(item->text(), QString::fromLatin1(e.text));
        QCOMPARE(item->isVisible(), e.visible);
        // Enabled state is checked only for visible items; for hidden ones it is not specified.
        if (e.visible)
            QCOMPARE(item->isEnabled(), e.enabled);
    }
}

void TstMainWindow::recentProjectOpens()
{
    auto window = createWindow();
    start(*window);
    m_takeoff.env.MRU[2] = QStringLiteral("Bell & Sons");
    QString asked;
    m_services.onIsProjectHere = [](const QString &) { return true; };
    m_services.onGetProject = [this, &asked](const QString &title) {
        asked = title;
        m_choice = {true, QStringLiteral("/q/Projects/BELL"), QStringLiteral("BELL"), title, QString(), QString(), QString()};
    };
    // Refreshes the File menu items directly, the same work a popup would trigger, so that the
    // MRU2 action holds the new title.
    window->mnuFileClick();
    // Cleared so the check below sees only the calls made by opening from the MRU list.
    m_calls.clear();
    window->findChild<QAction *>(QStringLiteral("mnuFileMRU2"))->trigger();

    QCOMPARE(asked, QStringLiteral("Bell & Sons"));
    QVERIFY(m_calls.contains(QStringLiteral("BuildWorkingTables")));
    // The new project's POSIX path gives the "[/]" bracket.
    QCOMPARE(window->windowTitle(), QStringLiteral("Outbridge(tm) - [/] Bell & Sons"));
    // The settings were saved before the other project was chosen.
    QVERIFY(QFileInfo::exists(iniPath()));
}

void TstMainWindow::openProjectDialog_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ok-opens") << true;
    QTest::newRow("cancel-repaints-only") << false;
}

void TstMainWindow::openProjectDialog()
{
    QFETCH(bool, accepted);
    auto window = createWindow();
    start(*window);
    // An accepted dialog sets m_choice to a project with a drive letter path; a cancelled one
    // leaves the default choice, which is not found.
    m_services.onShowOpenProjectDialog = [this, accepted] {
        if (accepted)
            m_choice = {true, QStringLiteral("C:\\Q\\Projects\\SMITH"), QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
        return accepted;
    };
    m_calls.clear();
    window->findChild<QAction *>(QStringLiteral("mnuFileOpen"))->trigger();

    QCOMPARE(m_calls.contains(QStringLiteral("BuildWorkingTables")), accepted);
    QCOMPARE(window->windowTitle(), accepted ? QStringLiteral("Outbridge(tm) - [C:] Smith House")
                                             : QStringLiteral("Outbridge(tm) - <no project active>"));
    // The settings file is written whether the dialog was accepted or not.
    QVERIFY(QFileInfo::exists(iniPath()));
}

void TstMainWindow::clearLog_data()
{
    QTest::addColumn<bool>("iniExists");
    QTest::addColumn<bool>("saveLog");
    QTest::newRow("settings-file-save-log-on")  << true << true;
    QTest::newRow("settings-file-save-log-off") << true << false;
    QTest::newRow("no-settings-file")           << false << false;
}

void TstMainWindow::clearLog()
{
    QFETCH(bool, iniExists);
    QFETCH(bool, saveLog);
    if (iniExists) {
        // The file holds the SaveLog switch plus two project sections. SMITH matches the code of
        // the project opened below, and OTHER belongs to another project.
        writeFile(iniPath(), QByteArray("[SYSTEM]\r\nSaveLog=") + (saveLog ? "1" : "0")
                      + "\r\n[OTHER]\r\nMRU_PHASE=4,5\r\nPHASE_INDEX=2\r\n[SMITH]\r\nMRU_PHASE=12,15\r\nPHASE_INDEX=1\r\n");
    }
    m_choice = {true, QStringLiteral("/q/Projects/SMITH"), QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
    // Fills two exported phases whose numbers 12 and 15 match SMITH's MRU_PHASE, so the recent
    // list loaded at start refers to real phases.
    m_standIns->onFillPhaseNames = [this] {
        m_app.Export.Phases = {{QStringLiteral("01"), QStringLiteral("Kitchen"), 12, true},
                               {QStringLiteral("02"), QStringLiteral("Bath"), 15, true}};
    };
    auto window = createWindow();
    start(*window);
    // The recent phases come from the SMITH section only when the file exists. mid(0, 2) keeps
    // both numbers, and mid(0, 0) gives an empty list for the row without a settings file.
    QCOMPARE(m_app.Export.RecentPhases, QStringList({QStringLiteral("12"), QStringLiteral("15")}).mid(0, iniExists ? 2 : 0));
    window->MemoLog->appendPlainText(QStringLiteral("Exported Smith House 01"));

    // Clearing the log resets the recent phases, every phase's Exported flag and the log pane.
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("tbClearLog")), Qt::LeftButton);

    QVERIFY(m_app.Export.RecentPhases.isEmpty());
    for (const TPhaseRec &phase : m_app.Export.Phases)
        QVERIFY(!phase.Exported);
    QVERIFY(window->MemoLog->toPlainText().isEmpty());
    // The run log is written (empty) whatever SaveLog says.
    QVERIFY(QFileInfo::exists(window->runLogFileName()));
    QCOMPARE(QFileInfo(window->runLogFileName()).size(), 0);

    // Clearing never creates a settings file. When one exists, the OTHER section is always
    // removed, while SMITH survives only with SaveLog on and with its MRU_PHASE blanked.
    QCOMPARE(QFileInfo::exists(iniPath()), iniExists);
    if (iniExists) {
        const IniFile ini(iniPath());
        QVERIFY(!ini.sectionExists(QStringLiteral("OTHER")));
        QCOMPARE(ini.sectionExists(QStringLiteral("SMITH")), saveLog);
        if (saveLog)
            QCOMPARE(ini.readString(QStringLiteral("SMITH"), QStringLiteral("MRU_PHASE"), QStringLiteral("x")), QString());
    }
}

void TstMainWindow::closeSavesRunLog_data()
{
    QTest::addColumn<bool>("saveLog");
    QTest::newRow("save-log-on") << true;
    QTest::newRow("save-log-off") << false;
}

void TstMainWindow::closeSavesRunLog()
{
    QFETCH(bool, saveLog);
    writeFile(iniPath(), QByteArray("[SYSTEM]\r\nSaveLog=") + (saveLog ? "1" : "0") + "\r\n");
    // An earlier run log with CRLF endings, which the memo shows only when SaveLog is on.
    writeFile(appPath() + QStringLiteral("/Outbridge.log"), "Earlier export\r\n");
    m_choice = {true, QStringLiteral("/q/Projects/SMITH"), QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
    auto window = createWindow();
    start(*window);

    // With SaveLog off the run log file is never read.
    QCOMPARE(window->MemoLog->toPlainText(), saveLog ? QStringLiteral("Earlier export") : QString());
    window->MemoLog->appendPlainText(QStringLiteral("Exported Smith House 01 Kitchen"));
    // These are the values that close should write into the SMITH section when SaveLog is on.
    m_app.Export.RecentPhases = {QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("3")};
    m_app.Export.PhaseIndex = 2;
    m_calls.clear();

    // close returns true, meaning the close was accepted, and it clears the working tables.
    QVERIFY(window->close());
    QVERIFY(m_calls.contains(QStringLiteral("ClearWorkingTables")));

    const QByteArray runLog = readFile(appPath() + QStringLiteral("/Outbridge.log"));
    // With SaveLog on, the memo, which holds the earlier text plus the new line, replaces the file
    // with CRLF line endings. With it off, the file keeps its original bytes.
    QCOMPARE(runLog, saveLog ? QByteArray("Earlier export\r\nExported Smith House 01 Kitchen\r\n")
                             : QByteArray("Earlier export\r\n"));
#ifdef Q_OS_UNIX
    // The log tells what was exported from which project: once saved, it is the user's alone,
    // whatever the earlier log's permissions were.
    if (saveLog) {
        // Group and other read and write bits must all be clear on the saved log.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(appPath() + QStringLiteral("/Outbridge.log")).permissions() & others,
                 QFileDevice::Permissions());
    }
#endif
    const IniFile ini(iniPath());
    // The defaults "none" and -7 appear only when the keys are absent. With SaveLog on, the list
    // is joined as "12,15,3" and the index is stored as 2.
    QCOMPARE(ini.readString(QStringLiteral("SMITH"), QStringLiteral("MRU_PHASE"), QStringLiteral("none")),
             saveLog ? QStringLiteral("12,15,3") : QStringLiteral("none"));
    QCOMPARE(ini.readInteger(QStringLiteral("SMITH"), QStringLiteral("PHASE_INDEX"), -7), saveLog ? 2 : -7);
}

void TstMainWindow::runLogKeepsEveryCharacterAndRefusesALink()
{
    writeFile(iniPath(), "[SYSTEM]\r\nSaveLog=1\r\n");
    const QString runLog = appPath() + QStringLiteral("/Outbridge.log");
    // The line contains characters that a single-byte code page cannot hold, so the log must be
    // written in a wider encoding.
    const QString greek = QStringLiteral("Exported \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u041f\u0451\u0442\u0440 Caf\u00e9");
    {
        auto window = createWindow();
        start(*window);
        window->MemoLog->appendPlainText(greek);
        QVERIFY(window->close());
    }
    // Not code page 1252 throughout: UTF-8 behind a byte-order mark, which reads back whole.
    QCOMPARE(readFile(runLog), QByteArray("\xEF\xBB\xBF") + greek.toUtf8() + "\r\n");
    {
        auto window = createWindow();
        start(*window);
        // A second window reads the UTF-8 file back unchanged.
        QCOMPARE(window->MemoLog->toPlainText(), greek);
        window->MemoLog->setPlainText(QStringLiteral("Exported Caf\u00e9"));
        QVERIFY(window->close());
    }
    // When every character fits in one byte, the file is written single-byte with no BOM: "é"
    // becomes the one byte E9.
    QCOMPARE(readFile(runLog), QByteArray("Exported Caf\xe9\r\n"));

#ifndef Q_OS_WIN
    // A link planted at the run log's name is not written through.
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    writeFile(precious, "keep");
    // Replaces the run log with a symbolic link to a file outside the app folder.
    QVERIFY(QFile::remove(runLog));
    QVERIFY(QFile::link(precious, runLog));
    auto window = createWindow();
    start(*window);
    window->MemoLog->setPlainText(QStringLiteral("Exported again"));
    MessageBoxAnswer answer(QMessageBox::Ok);
    // Close still succeeds. The box must name the log's native path and mention the symbolic link,
    // and the link's target must keep its content.
    QVERIFY(window->close());
    QVERIFY2(answer.text.contains(QDir::toNativeSeparators(runLog)) && answer.text.contains(QStringLiteral("symbolic link")),
             qPrintable(answer.text));
    QCOMPARE(readFile(precious), QByteArray("keep"));
#endif
}

void TstMainWindow::unfinishedWriteBacksAreCheckedAtStart()
{
    m_services.onCheckUnfinishedWriteBacks = [this] { m_calls << QStringLiteral("CheckUnfinishedWriteBacks"); };
    m_choice = {true, QStringLiteral("/q/Projects/SMITH"), QStringLiteral("SMITH"), QStringLiteral("Smith House"), QString(), QString(), QString()};
    auto window = createWindow();
    start(*window);
    // Once, after the start-up's project was opened.
    QCOMPARE(m_calls.count(QStringLiteral("CheckUnfinishedWriteBacks")), 1);
    // The write-back check runs once and only after the working tables were built.
    QVERIFY(m_calls.indexOf(QStringLiteral("BuildWorkingTables")) < m_calls.indexOf(QStringLiteral("CheckUnfinishedWriteBacks")));
}

void TstMainWindow::unsavedRunLogIsReported()
{
    writeFile(iniPath(), QByteArray("[SYSTEM]\r\nSaveLog=1\r\n"));
    // A folder where the run log belongs: the log cannot be put in its place.
    const QString runLog = appPath() + QStringLiteral("/Outbridge.log");
    // A directory at the run log's path makes writing the log impossible.
    QVERIFY(QDir().mkpath(runLog));
    auto window = createWindow();
    start(*window);
    window->MemoLog->appendPlainText(QStringLiteral("Exported Smith House 01 Kitchen"));

    MessageBoxAnswer answer(QMessageBox::Ok);
    // Close is not blocked by the failure. Exactly one box reports it, with the step name, the
    // native path and a colon before the cause.
    QVERIFY(window->close());
    QCOMPARE(answer.count, 1);
    QVERIFY2(answer.text.startsWith(QStringLiteral("Saving the run log\r\n") + QDir::toNativeSeparators(runLog)
                                    + QStringLiteral(": ")),
             qPrintable(answer.text));
    // The directory stays in place rather than being removed to make room for the file.
    QVERIFY(QFileInfo(runLog).isDir());
    const QStringList lines = logLines();
    QVERIFY(std::any_of(lines.begin(), lines.end(),
                        [](const QString &l) { return l.contains(QStringLiteral("Saving the run log")); }));
}

void TstMainWindow::destroyFlushesWorkingFolder_data()
{
    QTest::addColumn<bool>("workingIsTemp");
    QTest::newRow("own-working-folder") << false;
    QTest::newRow("working-folder-is-system-temp") << true;
}

void TstMainWindow::destroyFlushesWorkingFolder()
{
    QFETCH(bool, workingIsTemp);
    QString closed;
    // The session close throws; the destructor must log the failure and go on.
    m_services.onCloseSession = [&closed] {
        closed = QStringLiteral("closed");
        throw Failure(QStringLiteral("session busy"));   // ignored at the end of the run
    };
    auto window = createWindow();
    if (workingIsTemp)
        m_app.MyTemp = m_app.TempPath;
    const QString working = m_app.MyTemp;
    writeFile(working + QStringLiteral("/XTKITEMS.DB"), "x");
    writeFile(working + QStringLiteral("/XTKITEMS.PX"), "x");
    // Destroying the window runs its shutdown. It closes the session and deletes the working files
    // from its own working folder, but not from the shared temp folder.
    window.reset();

    QCOMPARE(closed, QStringLiteral("closed"));
    QCOMPARE(QFileInfo::exists(working + QStringLiteral("/XTKITEMS.DB")), workingIsTemp);
    QCOMPARE(QFileInfo::exists(working + QStringLiteral("/XTKITEMS.PX")), workingIsTemp);
    const QStringList lines = logLines();
    const bool flushedLine = std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
        return l.endsWith(QStringLiteral("Flushed myTemp ") + working);
    });
    // The "Flushed" line is logged only when the folder was actually emptied.
    QCOMPARE(flushedLine, !workingIsTemp);
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.endsWith(QStringLiteral("Closing the database session failed: session busy"));
    }));
    // The destructor's closing line must be the newest log line.
    QVERIFY(lines.last().endsWith(QStringLiteral("----<<Form Destroy done.")));
}

void TstMainWindow::helpItems_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("guideEnabled");
    QTest::addColumn<bool>("referenceEnabled");
    QTest::newRow("none")       << QStringList() << false << false;
    QTest::newRow("guide-only") << QStringList{QStringLiteral("mv_UserGuide.pdf")} << true << false;
    QTest::newRow("both")       << QStringList{QStringLiteral("mv_UserGuide.pdf"), QStringLiteral("mv_xmlRef.pdf")} << true << true;
    // A file in a subfolder does not count; only files directly in the app folder enable a help
    // item.
    QTest::newRow("wrong-case-elsewhere") << QStringList{QStringLiteral("doc/mv_xmlRef.pdf")} << false << false;
}

void TstMainWindow::helpItems()
{
    QFETCH(QStringList, present);
    QFETCH(bool, guideEnabled);
    QFETCH(bool, referenceEnabled);
    for (const QString &name : present)
        writeFile(appPath() + QLatin1Char('/') + name, "%PDF");
    auto window = createWindow();
    start(*window);

    auto *menu = window->findChild<QMenu *>(QStringLiteral("mnuHelp"));
    // Popping up the menu lets it refresh each item's enabled state from the files present.
    menu->popup(window->mapToGlobal(QPoint(40, 10)));
    menu->hide();
    QAction *guide = window->findChild<QAction *>(QStringLiteral("mnuHelp1"));
    QAction *reference = window->findChild<QAction *>(QStringLiteral("mnuHelp2"));
    QCOMPARE(guide->text(), QStringLiteral("UserGuide"));
    QCOMPARE(reference->text(), QStringLiteral("xml Reference"));
    QCOMPARE(guide->isEnabled(), guideEnabled);
    QCOMPARE(reference->isEnabled(), referenceEnabled);

    if (!referenceEnabled) {
        MessageBoxAnswer answer(QMessageBox::Ok);
        // Calling the handler directly with the disabled item still reports the missing file by
        // name.
        window->mnuHelp1Click(reference);
        QCOMPARE(answer.text, QStringLiteral("File: mv_xmlRef.pdf\r\nNot found"));
    }
}

void TstMainWindow::inboxListsXmlFilesOnly()
{
    const QString inbox = appPath() + QStringLiteral("/MVInbox");
    writeFile(inbox + QStringLiteral("/b_phase.xml"), "<Root/>");
    writeFile(inbox + QStringLiteral("/a_phase.xml"), "<Root/>");
    writeFile(inbox + QStringLiteral("/notes.txt"), "text");
    writeFile(inbox + QStringLiteral("/older.xml.bak"), "<Root/>");
    // A folder named like an XML file, a .bak file and a .txt file must all be left out of the
    // list.
    QDir().mkpath(inbox + QStringLiteral("/archive.xml"));
    auto window = createWindow();
    start(*window);

    auto *view = window->findChild<QTreeView *>(QStringLiteral("Shell_ListView"));
    auto *model = qobject_cast<QFileSystemModel *>(view->model());
    const auto names = [&] {
        QStringList list;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            list << model->index(row, 0, root).data().toString();
        return list;
    };
    // QFileSystemModel fills in the background, so the rows are polled until they arrive.
    QTRY_COMPARE(names(), QStringList({QStringLiteral("a_phase.xml"), QStringLiteral("b_phase.xml")}));
    // The header shows the inbox path with native separators.
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("pnlFileHeader"))->text(), QDir::toNativeSeparators(inbox));

    // The list follows the folder.
    writeFile(inbox + QStringLiteral("/c_phase.xml"), "<Root/>");
    // The model watches the folder, so a file added later appears without a refresh.
    QTRY_COMPARE(names(), QStringList({QStringLiteral("a_phase.xml"), QStringLiteral("b_phase.xml"), QStringLiteral("c_phase.xml")}));
}

void TstMainWindow::inboxDeleteAsksFirst()
{
    const QString inbox = appPath() + QStringLiteral("/MVInbox");
    const QString file = inbox + QStringLiteral("/a_phase.xml");
    writeFile(file, "<Root/>");
    auto window = createWindow();
    start(*window);
    // Switches PageControl1 to index 4 before the view gets the focus.
    window->PageControl1->setCurrentIndex(4);

    auto *view = window->findChild<QTreeView *>(QStringLiteral("Shell_ListView"));
    auto *model = qobject_cast<QFileSystemModel *>(view->model());
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
    view->setCurrentIndex(model->index(file));
    view->setFocus();

    {
        // Answering No keeps the file, and the question names the file in quotes.
        MessageBoxAnswer answer(QMessageBox::No);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(answer.text, QStringLiteral("Delete the file \"a_phase.xml\"?"));
    }
    QVERIFY(QFileInfo::exists(file));
    {
        MessageBoxAnswer answer(QMessageBox::Yes);
        QTest::keyClick(view, Qt::Key_Delete);
        // Answering Yes deletes the file after exactly one question.
        QCOMPARE(answer.count, 1);
    }
    QVERIFY(!QFileInfo::exists(file));
}

void TstMainWindow::inboxCreatedWhenMissing()
{
    // The parents of this folder do not exist either, so creating it must make the whole path.
    const QString inbox = m_dir->filePath(QStringLiteral("mv/deep/Inbox"));
    // The inbox comes from the Inbox key of the MICROVELLUM section.
    writeFile(iniPath(), "[MICROVELLUM]\r\nInbox=" + inbox.toUtf8() + "\r\n");
    auto window = createWindow();
    // Construction alone does not create the inbox; activation does.
    QVERIFY(!QFileInfo::exists(inbox));
    start(*window);
    QVERIFY(QFileInfo(inbox).isDir());

    // Every activation makes it again.
    QDir(inbox).removeRecursively();
    // Each activation creates the inbox again if it is missing and keeps the header in step with
    // it.
    window->FormActivate();
    QVERIFY(QFileInfo(inbox).isDir());
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("pnlFileHeader"))->text(), QDir::toNativeSeparators(inbox));
}

void TstMainWindow::inboxDropCopiesFiles()
{
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere/Kitchen.xml"));
    writeFile(outside, "<Root/>");
    auto window = createWindow();
    start(*window);
    window->PageControl1->setCurrentIndex(4);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("Shell_ListView"));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(outside)});
    // The view must accept a drag of local file URLs, or the drop below would never be offered.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);

    QVERIFY(QFileInfo::exists(appPath() + QStringLiteral("/MVInbox/Kitchen.xml")));
    // The source file is still in place, so the drop copied it rather than moving it.
    QVERIFY(QFileInfo::exists(outside));   // copied, not moved
}

void TstMainWindow::statusTexts()
{
    auto window = createWindow();
    // Status text works before the window is shown, and each text is also logged with a "Status
    // panel:" prefix.
    window->ShowStatus(0, QStringLiteral("Building location 3\\10"));
    QCOMPARE(window->statusText(0), QStringLiteral("Building location 3\\10"));
    QVERIFY(logLines().last().endsWith(QStringLiteral("Status panel: Building location 3\\10")));

    // A panel that does not exist shows nothing, but the text is logged all the same.
    window->ShowStatus(4, QStringLiteral("nowhere"));
    QVERIFY(logLines().last().endsWith(QStringLiteral("Status panel: nowhere")));
    QCOMPARE(window->statusText(0), QStringLiteral("Building location 3\\10"));
    window->ShowStatus(-1, QStringLiteral("nowhere either"));
    QVERIFY(logLines().last().endsWith(QStringLiteral("Status panel: nowhere either")));

    // A text longer than its panel ends in "..." and shows whole in the panel's tooltip.
    auto *panel0 = window->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
    QVERIFY(panel0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A 400-character name makes the text far wider than panel 0.
    const QString longText = QStringLiteral("Project %1 Active").arg(QString(400, QLatin1Char('x')));
    window->ShowStatus(0, longText);
    // grab forces a paint, which is when the panel decides on the elision and the tooltip.
    panel0->grab();
    // statusText returns the full text, not the elided one.
    QCOMPARE(window->statusText(0), longText);
    QCOMPARE(panel0->toolTip(), longText);
    window->ShowStatus(0, QStringLiteral("Project A Active"));
    panel0->grab();
    // Once the text fits again, the tooltip is cleared.
    QCOMPARE(panel0->toolTip(), QString());
}

void TstMainWindow::rowStatusIsThrottled()
{
    auto window = createWindow();
    // 20000 updates arrive in a tight loop with no event processing in between.
    const int rows = 20000;
    window->pbStatus->setRange(0, rows - 1);
    for (int row = 0; row < rows; ++row) {
        window->pbStatus->setValue(row);
        window->ShowRowStatus(0, QStringLiteral("Building item %1\\%2").arg(row + 1).arg(rows), row, rows);
    }
    const QStringList lines = logLines();
    qsizetype shown = 0;
    for (const QString &line : lines)
        shown += line.contains(QStringLiteral("Status panel: Building item ")) ? 1 : 0;
    // Between 2 and 199 of the updates may be logged, so most intermediate rows are skipped.
    QVERIFY(shown >= 2);
    QVERIFY2(shown < 200, qPrintable(QString::number(shown)));
    // The final row is always shown and logged, even when throttled.
    QVERIFY(lines.last().endsWith(QStringLiteral("Building item 20000\\20000")));
    QCOMPARE(window->statusText(0), QStringLiteral("Building item 20000\\20000"));
}

// Export from the File menu and with Ctrl+E (only when the button could be pressed), the user
// guide with F1, Quit with Ctrl+Q.
void TstMainWindow::exportHelpAndQuitKeys()
{
    auto window = createWindow();
    start(*window);
    int exports = 0;
    m_services.onExportPhase = [&exports] { ++exports; };
    auto *exportItem = window->findChild<QAction *>(QStringLiteral("mnuFileExport"));
    QVERIFY(exportItem);
    QCOMPARE(exportItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("mnuFileExit"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("mnuHelp1"))->shortcut(), QKeySequence(Qt::Key_F1));

    // With the buttons off, the Export item is disabled and Ctrl+E must not export.
    window->SetButtons(false);
    QVERIFY(!exportItem->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(exports, 0);
    window->SetButtons(true);
    QVERIFY(exportItem->isEnabled());
    // The shortcut only reaches the window once it is active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(exports, 1);
    // Triggering the item directly exports as well, bringing the count to two.
    exportItem->trigger();
    QCOMPARE(exports, 2);
}

void TstMainWindow::desktopManners()
{
    auto window = createWindow();
    // Larger than the screen, as 900 x 600 is at 150 % on a small display.
    const QRect free = window->screen()->availableGeometry();
    // Asks for a window larger than the available area, which the start must shrink to fit.
    window->resize(free.width() + 300, free.height() + 200);
    start(*window);

    // The whole window, status bar included, is on the screen.
    QVERIFY2(free.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(window->frameGeometry().x())
                                                               .arg(window->frameGeometry().y())
                                                               .arg(window->frameGeometry().width())
                                                               .arg(window->frameGeometry().height())));
    QVERIFY(window->statusBar()->isVisible());
    // The status bar's bottom edge must fall inside the window's height.
    QVERIFY(window->statusBar()->geometry().bottom() < window->height());

    // Every menu has its keyboard accelerator.
    for (QAction *menu : window->menuBar()->actions())
        QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));

    // A dialog has no minimise or maximise button and opens centred on the main window.
    TLoginFrm login(window.get());
    QVERIFY(!(login.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                     | Qt::WindowContextHelpButtonHint)));
    QVERIFY(login.windowFlags() & Qt::WindowCloseButtonHint);
    window->move(free.topLeft() + QPoint(10, 10));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    const QPoint offset = login.frameGeometry().center() - window->frameGeometry().center();
    // The centres may differ by at most 4 pixels in Manhattan distance, which allows for frame
    // rounding.
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    login.close();

    // Long work: what cannot run meanwhile is disabled, Cancel reaches the work, the bar
    // never shows a busy animation, and everything comes back afterwards.
    auto *tbExport = window->findChild<QToolButton *>(QStringLiteral("tbExport"));
    auto *btnCancelWork = window->findChild<QPushButton *>(QStringLiteral("btnCancelWork"));
    auto *mnuFileOpen = window->findChild<QAction *>(QStringLiteral("mnuFileOpen"));
    window->SetButtons(true);
    int cancels = 0;
    // Starting long work disables Export, Open and Preferences, and shows the cancel button, whose
    // click calls this callback.
    window->beginLongWork([&cancels] { ++cancels; });
    QVERIFY(window->isWorking());
    QVERIFY(!tbExport->isEnabled());
    QVERIFY(!mnuFileOpen->isEnabled());
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("mnuEditPref"))->isEnabled());
    QVERIFY(btnCancelWork->isVisible());
    // A QProgressBar with 0..0 shows a busy animation, so the window must give the bar a non-empty
    // range even when the total is unknown.
    window->showWorkProgress(0, 0, 0, QStringLiteral("Reading the takeoff lines"));
    QVERIFY(window->pbStatus->maximum() > window->pbStatus->minimum());
    QCOMPARE(window->statusText(0), QStringLiteral("Reading the takeoff lines"));
    // With a known total, the range and value are shown as given: 50 of 200.
    window->showWorkProgress(0, 200, 50, QStringLiteral("Reading takeoff line 50 of 200"));
    QCOMPARE(window->pbStatus->maximum(), 200);
    QCOMPARE(window->pbStatus->value(), 50);
    QTest::mouseClick(btnCancelWork, Qt::LeftButton);
    QCOMPARE(cancels, 1);
    // Closing the window while it works asks the work to stop instead.
    QVERIFY(!window->close());
    QCOMPARE(cancels, 2);
    // Ending the work brings back every disabled control and hides the cancel button.
    window->endLongWork();
    QVERIFY(!window->isWorking());
    QVERIFY(tbExport->isEnabled());
    QVERIFY(mnuFileOpen->isEnabled());
    QVERIFY(!btnCancelWork->isVisible());

    // A place kept from the last run is taken as it was.
    auto second = createWindow();
    second->resize(500, 400);
    second->move(free.topLeft() + QPoint(30, 20));
    // The saved geometry of one window is handed to another, as if kept from a previous run.
    const QByteArray place = second->saveGeometry();
    auto third = createWindow();
    third->restorePlace(place);
    start(*third);
    // A saved 500 x 400 that fits on the screen is restored as it was.
    QCOMPARE(third->size(), QSize(500, 400));
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
