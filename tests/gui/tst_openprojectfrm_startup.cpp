/*
 * Runs the start-up sequence SelectUserAndProject against a demo installation and a registry kept
 * in memory, and checks which dialogs appear and what the takeoff environment holds afterwards.
 * Each dialog runs its own modal loop inside SelectUserAndProject, so the test cannot act between
 * them. A DialogScript therefore polls for the active modal widget and applies the next scripted
 * step to it. init gives every test a fresh log, hooks, two users' recent-project entries and a
 * reset environment pointing at the demo data. cleanup clears the hooks, which may refer to lists
 * local to the test that just ended.
 */
#include "devtools/demo/demoinstallation.h"
#include "widgets/takeoff/loginfrm.h"
#include "takeoff/memoryregistrystore.h"
#include "widgets/takeoff/mysortgrid.h"
#include "widgets/takeoff/openprojectfrm.h"
#include "widgets/takeoff/startupchoice.h"
#include "takeoff/takeoffenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Registry prefix for per-user keys; init appends a user name and "MRULIST" to store each user's
// recent projects under it.
const QString usersKey = u"SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\USERS\\"_s;

// Answers the modal dialogs of the start-up as they come, in order; records which came.
class DialogScript : public QObject
{
public:
    using Step = std::function<void(QWidget *dialog)>;

    // Steps are used in order, one per newly shown modal dialog. The 20 ms timer keeps firing
    // while SelectUserAndProject is blocked inside a dialog's own event loop, and that is how the
    // steps get to run at all.
    explicit DialogScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
        m_timer.start(20);
    }

    // Object names of the dialogs seen, in the order they appeared, including dialogs that no step
    // was left to answer.
    QStringList shown;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // m_last keeps a dialog that is still open from being answered and recorded again on every
        // later poll.
        if (!modal || modal == m_last || !modal->isVisible())
            return;
        m_last = modal;
        shown << modal->objectName();
        if (m_steps.isEmpty()) {
            // Once the steps run out, any further dialog is rejected so the test cannot hang. It
            // is still recorded, so a test with an empty script fails when any dialog comes.
            QMetaObject::invokeMethod(modal, "reject");
            return;
        }
        m_steps.takeFirst()(modal);
    }

    QList<Step> m_steps;
    QTimer m_timer;
    QWidget *m_last = nullptr;
};

} // namespace

class TstOpenProjectFrmStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titleArgumentOpensWithoutDialogs();
    void unknownTitleShowsOnlyProjectDialog();
    void loginThenProjectDialog();
    void cancelledLoginKeepsLastUser();
    void missingFolderIsSaidAndNothingPreselected();
    void noDataFolderIsSaidOnce_data();
    void noDataFolderIsSaidOnce();

private:
    TakeoffState m_takeoff;
    db::Session m_session;
    QTemporaryDir m_dir;
    QString m_dataPath;
    QStringList m_log;
};

void TstOpenProjectFrmStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.lines = 10;
    m_dataPath = demo::DemoInstallation::write(m_dir.path(), options).dataPath;
}

void TstOpenProjectFrmStartup::init()
{
    m_log.clear();
    // The log hook collects every line in m_log. Tests check the first line and look for "User =
    // ..." entries.
    m_takeoff.hooks.log = [this](const QString &line) { m_log << line; };
    m_takeoff.hooks.notify = [](const QString &) {};
    auto store = std::make_unique<MemoryRegistryStore>();
    // Each user holds one entry in a different slot, MRU1 and MRU2. That lets a test tell from
    // env.MRU which user's list was loaded.
    store->setString(TRegRoots::LOCAL_MACHINE, usersKey + u"anna\\MRULIST"_s, u"MRU1"_s, u"Lakeshore Dental Clinic"_s);
    store->setString(TRegRoots::LOCAL_MACHINE, usersKey + u"bob\\MRULIST"_s, u"MRU2"_s, u"Old Mill Lofts"_s);
    m_takeoff.setRegistry(std::move(store));
    InitTakeoffRec(m_takeoff.env);
    m_takeoff.env.DataPath = m_dataPath;
    // The user set here acts as the last user. The login dialog is expected to show it, and a
    // cancelled login is expected to keep it.
    m_takeoff.env.UserName = u"anna"_s;
}

void TstOpenProjectFrmStartup::cleanup()
{
    // Some tests point notify at a QStringList local to the test. Resetting the hooks stops a
    // later call from writing into that list after it is gone.
    m_takeoff.hooks = TakeoffHooks();
    m_takeoff.setRegistry(nullptr);
    InitTakeoffRec(m_takeoff.env);
}

// A title given as the first argument is matched without regard to case and opens the project
// directly. The second argument plays no part, and the preset user stays.
void TstOpenProjectFrmStartup::titleArgumentOpensWithoutDialogs()
{
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    // With no steps, any dialog that appears would be rejected and recorded, so an empty `shown`
    // proves that none came.
    DialogScript script({});
    const QString title = u"lakeshore DENTAL clinic"_s;
    SelectUserAndProject(m_session, m_takeoff, login, projects, {title, u"ignored"_s});

    QVERIFY(script.shown.isEmpty());
    QVERIFY(projects.OpenRec.Found);
    QCOMPARE(projects.OpenRec.ShortName, u"LAKEDENT"_s);
    const TTakeoffRec &env = m_takeoff.env;
    QCOMPARE(env.UserName, u"anna"_s);
    QCOMPARE(env.FullName, u"Anna Kowalski"_s);
    QCOMPARE(env.MRU[1], u"Lakeshore Dental Clinic"_s);
    // Only the first command parameter is logged, and it is logged before anything else.
    QCOMPARE(m_log.value(0), u"Command param 1 = "_s + title);
    QVERIFY(m_log.contains(u"User = anna"_s));
}

// An unknown title skips the login and leaves the project dialog as the only one. Cancelling it
// opens nothing and keeps the preset user.
void TstOpenProjectFrmStartup::unknownTitleShowsOnlyProjectDialog()
{
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    DialogScript script({[](QWidget *dialog) {
        auto *frm = static_cast<TOpenProjectFrm *>(dialog);
        QTest::mouseClick(frm->btnCancel, Qt::LeftButton);
    }});
    SelectUserAndProject(m_session, m_takeoff, login, projects, {u"No Such Project"_s});

    QCOMPARE(script.shown, QStringList{u"OpenProjectFrm"_s});
    QVERIFY(!projects.OpenRec.Found);
    QCOMPARE(m_takeoff.env.UserName, u"anna"_s);
}

// With no arguments the login dialog comes first, filled with the last user. The name typed there,
// with its surrounding spaces, is trimmed before use.
void TstOpenProjectFrmStartup::loginThenProjectDialog()
{
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    QString shownName;
    DialogScript script({[&shownName](QWidget *dialog) {
                             auto *frm = static_cast<TLoginFrm *>(dialog);
                             shownName = frm->edtUserName->text();
                             frm->edtUserName->clear();
                             QTest::keyClicks(frm->edtUserName, u"  bob "_s);
                             QTest::keyClick(frm->edtUserName, Qt::Key_Return);
                         },
                         [](QWidget *dialog) {
                             auto *frm = static_cast<TOpenProjectFrm *>(dialog);
                             QTest::mouseClick(frm->btnOk, Qt::LeftButton);
                         }});
    SelectUserAndProject(m_session, m_takeoff, login, projects, {});

    QCOMPARE(script.shown, (QStringList{u"LoginFrm"_s, u"OpenProjectFrm"_s}));
    QCOMPARE(shownName, u"anna"_s);
    const TTakeoffRec &env = m_takeoff.env;
    QCOMPARE(env.UserName, u"bob"_s);
    // The second user's recent list is loaded in place of the first's: slot 1 is empty and slot 2
    // holds that user's single entry.
    QCOMPARE(env.FullName, u"bob"_s);   // no full name on file
    QCOMPARE(env.Email, u"bob@example.com"_s);
    QCOMPARE(env.MRU[1], QString());
    QCOMPARE(env.MRU[2], u"Old Mill Lofts"_s);
    QVERIFY(m_log.contains(u"User = bob"_s));
    // Open took the first listed row.
    QVERIFY(projects.OpenRec.Found);
}

// Escape on the login dialog discards the typed name. The project dialog still follows, and
// rejecting it leaves no project found.
void TstOpenProjectFrmStartup::cancelledLoginKeepsLastUser()
{
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    DialogScript script({[](QWidget *dialog) {
                             auto *frm = static_cast<TLoginFrm *>(dialog);
                             frm->edtUserName->clear();
                             QTest::keyClicks(frm->edtUserName, u"mallory"_s);
                             QTest::keyClick(frm->edtUserName, Qt::Key_Escape);
                         },
                         [](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); }});
    SelectUserAndProject(m_session, m_takeoff, login, projects, {});
    QCOMPARE(script.shown, (QStringList{u"LoginFrm"_s, u"OpenProjectFrm"_s}));
    QCOMPARE(m_takeoff.env.UserName, u"anna"_s);
    QVERIFY(!projects.OpenRec.Found);
}

// The argument names a project that is listed but has no folder. There is exactly one notice, and
// the grid has no current row, so Enter cannot open the preferred title instead.
void TstOpenProjectFrmStartup::missingFolderIsSaidAndNothingPreselected()
{
    QStringList notices;
    m_takeoff.hooks.notify = [&notices](const QString &message) { notices << message; };
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    projects.preferredTitle = u"Lakeshore Dental Clinic"_s;
    // Starts true so that the check below also fails if the step never ran.
    bool selected = true;
    DialogScript script({[&selected](QWidget *dialog) {
        auto *frm = static_cast<TOpenProjectFrm *>(dialog);
        selected = frm->dbGridProjects->currentIndex().isValid();
        QTest::keyClick(frm->dbGridProjects, Qt::Key_Return);
    }});
    // Listed, but its folder is gone.
    SelectUserAndProject(m_session, m_takeoff, login, projects, {u"Westgate Retail Fit-out"_s});

    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(u"Project \"Westgate Retail Fit-out\" cannot be opened: its folder was not "
                                        "found."_s),
             qPrintable(notices.first()));
    QCOMPARE(script.shown, QStringList{u"OpenProjectFrm"_s});
    // Enter opens no other project in its place.
    QVERIFY(!selected);
    QVERIFY(!projects.OpenRec.Found);
}

// The two rows differ only in what the data-folder callback returns: an empty string, or the demo
// data path.
void TstOpenProjectFrmStartup::noDataFolderIsSaidOnce_data()
{
    QTest::addColumn<bool>("chooses");
    QTest::newRow("continues-without") << false;
    QTest::newRow("chooses-the-folder") << true;
}

// The data path points at an empty temporary folder and a data-folder problem is preset.
// SelectUserAndProject is expected to pass that problem to the callback exactly once and to raise
// no notices of its own.
void TstOpenProjectFrmStartup::noDataFolderIsSaidOnce()
{
    QFETCH(bool, chooses);
    QStringList notices;
    m_takeoff.hooks.notify = [&notices](const QString &message) { notices << message; };
    QTemporaryDir nowhere;
    m_takeoff.env.DataPath = nowhere.path();
    m_takeoff.dataFolderProblem = u"Quantra's data folder was not found.\n\nWhere it was looked for: ..."_s;
    TLoginFrm login;
    TOpenProjectFrm projects(m_session, m_takeoff);
    // Two reject steps cover the login and project dialogs in the row that supplies a folder. In
    // the other row neither dialog should appear.
    DialogScript script({[](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); },
                         [](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); }});
    QStringList problems;
    SelectUserAndProject(m_session, m_takeoff, login, projects, {}, [&](const QString &problem) {
        problems << problem;
        return chooses ? m_dataPath : QString();
    });

    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().startsWith(u"Quantra's data folder was not found."_s));
    // No box besides the one message: no failing user lookup, no failing project list.
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join(u" | "_s)));
    if (chooses) {
        QCOMPARE(m_takeoff.env.DataPath, m_dataPath);
        QCOMPARE(script.shown, (QStringList{u"LoginFrm"_s, u"OpenProjectFrm"_s}));
        QCOMPARE(m_takeoff.env.FullName, u"Anna Kowalski"_s);
    } else {
        // Nobody is asked for a user or a project that cannot be read.
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(m_takeoff.env.DataPath, nowhere.path());
    }
    // Both rows end without an open project, because every dialog that does come is rejected.
    QVERIFY(!projects.OpenRec.Found);
}

QTEST_MAIN(TstOpenProjectFrmStartup)

#include "tst_openprojectfrm_startup.moc"
