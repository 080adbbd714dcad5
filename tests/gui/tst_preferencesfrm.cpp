#include "widgets/preferences/preferencesfrm.h"
#include "widgets/controls/inboxlistview.h"
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "widgets/controls/snumberedit.h"
#include "takeoff/takeoffenv.h"
#include "base/records/projrec.h"
#include "windowstandins.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Answers every message box that comes up with OK and keeps its icon and text.
class MessageBoxAnswer : public QObject
{
public:
    // The timer is parented to this object, so it stops polling when the answerer goes out of
    // scope at the end of a test.
    MessageBoxAnswer()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Only a message box that is the active modal widget is answered, so the preferences
            // dialog itself is left to runPreferences.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Text and icon are recorded before accepting; texts and icons therefore stay
            // index-aligned, one entry per answered box in order.
            texts << box->text();
            icons << box->icon();
            box->accept();
        });
        timer->start(10);
    }
    QStringList texts;
    QList<QMessageBox::Icon> icons;
};

// Shows the tab that holds the widget, then clicks it where the user would.
void click(QWidget *widget)
{
    // A tab page's parent is the tab widget's internal stack, so the QTabWidget is the page's
    // grandparent; the walk stops at the nearest such tab widget and brings that page to the
    // front.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            tabs->setCurrentWidget(w);
            break;
        }
    }
    // A hidden or disabled target fails the test here instead of silently ignoring the click;
    // QVERIFY then returns from the helper without clicking.
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());
    // Left edge: the check box indicator, or inside a button.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(qMin(8, widget->width() / 2), widget->height() / 2));
}

// Ctrl+A then Delete clears any existing text first, so the typed text replaces rather than
// appends; the initial click gives the widget focus for the keys.
void typeInto(QWidget *widget, const QString &text)
{
    click(widget);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
}

using DialogAction = std::function<void(TPreferencesFrm &)>;

} // namespace

// Registering the std::function type lets it be used as a QTest data column and read back with
// QFETCH.
Q_DECLARE_METATYPE(DialogAction)

// The preferences dialog on its own, and Edit > Preferences on a main window with stand-ins
// for the data module, in a temporary application folder.
class TstPreferencesFrm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdWithCaptionsAndLabels();
    void enablingFollowsBoxes_data();
    void enablingFollowsBoxes();
    void showsRecordAndForgetsCancelledEdits();
    void contactTypeTakenAtOnce();
    void okReopensProjectOnlyForWorkingTableSettings_data();
    void okReopensProjectOnlyForWorkingTableSettings();
    void inboxFolder_data();
    void inboxFolder();
    void okAgainKeepsBrowsedInbox();
    void logPanelFollowsOk();
    void milestoneIndex_data();
    void milestoneIndex();

private:
    // The dialog always gets a browseFolder replacement, so no native folder picker ever opens
    // during a test.
    std::unique_ptr<TPreferencesFrm> createDialog(QWidget *parent = nullptr);
    // Edit > Preferences from the menu: the action runs on the open dialog, which then closes
    // with OK.
    void runPreferences(const DialogAction &action);
    // Native separators make the expected paths match what the dialog displays and stores, e.g.
    // backslashes on Windows.
    QString path(const QString &relative) const { return QDir::toNativeSeparators(m_dir->filePath(relative)); }

    // Held by pointer so init can make a fresh folder for each test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The takeoff environment is shared by the window and the dialog; it outlives each test, so
    // cleanup reinitialises it.
    TakeoffState m_takeoff;
    // The dialog loads this record each time it is shown; the tests check which fields change
    // after OK, after Cancel, or at once.
    TAppRec m_app;
    TProjRec m_proj;
    QStringList m_calls;
    ServiceStandIns m_services;                   // outlives the window
    std::unique_ptr<WindowStandIns> m_standIns;   // outlives the window
    std::unique_ptr<TOutbridgeMainFrm> m_window;
    std::unique_ptr<TPreferencesFrm> m_dialog;
    int m_builds = 0;
    // Both browse fields are filled by the fake picker so tests can check what the dialog passed
    // to it.
    QString m_browseStart;
    QString m_browseCaption;
};

void TstPreferencesFrm::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(u"app"_s)));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"temp"_s)));
    // The test object lives across all test functions, so the records and counter are reset here
    // rather than relying on construction.
    m_app = TAppRec();
    m_proj = TProjRec();
    m_builds = 0;

    m_services = ServiceStandIns();
    // Any request for the open-project record gets the same fixed SMITH project.
    m_services.onOpenRec = [] {
        return TOpenRec{true, u"/q/Projects/SMITH"_s, u"SMITH"_s, u"Smith House"_s, QString(), QString(), QString()};
    };
    const AppFolders folders{m_dir->filePath(u"app"_s), m_dir->filePath(u"temp"_s), u"outbridge"_s, {}, QString()};
    m_window = std::make_unique<TOutbridgeMainFrm>(m_app, m_takeoff.env, folders, m_services.services());
    m_standIns = std::make_unique<WindowStandIns>(m_calls);
    m_standIns->onInstall = [this] { ++m_builds; };
    m_window->setProjectTables(m_standIns.get());

    // The labels as start-up read them, before the dialog is created.
    TLabelRec &labels = m_takeoff.env.Labels;
    labels.Labor2 = u"Shop Labor"_s;
    labels.Contact1 = u"Owner"_s;
    labels.Contact2 = u"Architect"_s;
    labels.Contact3 = u"Builder"_s;
    labels.Contact4 = u"Engineer"_s;
    // Contacts are indexed 1 to 4, matching the 1-based contact type, so type 1 (Owner) shows
    // "Contact name 1".
    for (int n = 1; n <= 4; ++n)
        m_proj.Contacts[n].Name = u"Contact name %1"_s.arg(n);

    m_dialog = createDialog(m_window.get());
    // Triggering the mnuEditPref action ends up here, so the menu runs the same dialog object that
    // the tests inspect.
    m_services.onEditPreferences = [this] { RunPreferences(*m_window, *m_dialog, m_app); };
}

void TstPreferencesFrm::cleanup()
{
    // The dialog is a child of the window; deleting the window first would let Qt destroy the
    // dialog and leave the unique_ptr holding a dangling pointer.
    m_dialog.reset();
    m_window.reset();
    InitTakeoffRec(m_takeoff.env);
    // The folder goes last, after the window that was given its paths is gone.
    m_dir.reset();
}

std::unique_ptr<TPreferencesFrm> TstPreferencesFrm::createDialog(QWidget *parent)
{
    // The list order fixes the milestone indexes: MILEINDEX 4 selects Trim and MILEINDEX 2 selects
    // Drywall.
    const QStringList miles{u"Rough-in"_s, u"Framed"_s, u"Drywall"_s, u"Primed"_s,
                            u"Trim"_s, u"Painted"_s, u"Punch"_s, u"Closed"_s};
    auto dialog = std::make_unique<TPreferencesFrm>(m_app, m_takeoff.env, m_proj, miles, parent);
    // The fake picker records "caption|text" and the start folder, and always answers <temp>/Jobs.
    dialog->browseFolder = [this](QWidget *, const QString &caption, const QString &text,
                                  const QString &start) {
        m_browseCaption = caption + u"|"_s + text;
        m_browseStart = start;
        return m_dir->filePath(u"Jobs"_s);
    };
    return dialog;
}

void TstPreferencesFrm::runPreferences(const DialogAction &action)
{
    // The trigger below blocks while the dialog runs modally; this local timer fires inside that
    // loop to act on it.
    bool acted = false;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        // The check against the active modal widget waits until the dialog is really up and
        // ignores message boxes raised later during OK. acted makes the action run only once.
        if (acted || QApplication::activeModalWidget() != m_dialog.get())
            return;
        acted = true;
        action(*m_dialog);
        // Clicking OK ends the modal loop, so trigger returns and the checks below run.
        click(m_dialog->btnOk);
    });
    timer.start(10);
    QAction *item = m_window->findChild<QAction *>(u"mnuEditPref"_s);
    QVERIFY(item);
    item->trigger();
    // If the dialog never became the active modal widget, trigger returns without the action
    // having run, and this fails.
    QVERIFY(acted);
    QVERIFY(!m_dialog->isVisible());
}

void TstPreferencesFrm::createdWithCaptionsAndLabels()
{
    TPreferencesFrm &d = *m_dialog;
    QCOMPARE(d.windowTitle(), u"Edit Outbridge Preferences"_s);
    QCOMPARE(d.pnlHeader->text(), u"Please provide Export settings:"_s);
    QCOMPARE(d.PageControl1->count(), 3);
    QCOMPARE(d.PageControl1->tabText(0), u"Project"_s);
    QCOMPARE(d.PageControl1->tabText(1), u"FinishedEnds"_s);
    QCOMPARE(d.PageControl1->tabText(2), u"System"_s);
    QCOMPARE(d.PageControl1->currentIndex(), 0);
    QCOMPARE(d.cbIncLabL1->text(), u"Include labor Shop Labor"_s);
    QCOMPARE(d.cbMustHaveExport->toolTip(), u"Force Export names instead of prodcut names if missing."_s);
    QCOMPARE(d.SNumberEdit1->toolTip(), u"Maximum length per location"_s);
    QCOMPARE(d.SNumberEdit1->value(), 12.0);
    QCOMPARE(d.edtLH->text(), u"Left Fin End"_s);
    QCOMPARE(d.lbl2->text(), u"MV RH FinEnd OptionName"_s);

    QCOMPARE(d.comboContactType->count(), 4);
    QCOMPARE(d.comboContactType->itemText(0), u"Owner"_s);
    QCOMPARE(d.comboContactType->itemText(3), u"Engineer"_s);
    // No contact type is selected until the dialog is shown and reads the record.
    QCOMPARE(d.comboContactType->currentIndex(), -1);
    QCOMPARE(d.comboMiles->count(), 8);
    QCOMPARE(d.comboMiles->currentText(), u"Rough-in"_s);

    const QStringList help = d.MemoHelp->toPlainText().split(u'\n');
    QCOMPARE(help.size(), 11);
    QVERIFY(help[0].endsWith(u"counts finished "_s));
    QCOMPARE(help[2], QString());
    QCOMPARE(help[5], u"2. Engineering :Two options, one for each end with values [0, 1]"_s);
    QCOMPARE(help[10], u"Tag estimating QuantityFE option with Export code:  XFE"_s);

    d.show();
    // The size is checked only after show, once the layout has been applied.
    QCOMPARE(d.size(), QSize(592, 366));
    QCOMPARE(d.focusWidget(), d.btnOk);
    d.reject();
}

void TstPreferencesFrm::enablingFollowsBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("controlled");

    QTest::newRow("flat-location") << u"cbFlatLocation"_s << QStringList{u"SNumberEdit1"_s};
    QTest::newRow("labor") << u"cbIncLabor"_s << QStringList{u"cbIncLabL1"_s};
    QTest::newRow("finished-ends") << u"cbAutoFE"_s << QStringList{u"edtLH"_s, u"edtRH"_s};
    QTest::newRow("milestones") << u"cbIncMileLog"_s << QStringList{u"comboMiles"_s};
}

void TstPreferencesFrm::enablingFollowsBoxes()
{
    QFETCH(QString, box);
    QFETCH(QStringList, controlled);

    auto *check = m_dialog->findChild<QCheckBox *>(box);
    QVERIFY(check);
    // Each named control is looked up and must exist; the failure message names the control whose
    // state is wrong.
    const auto enabledState = [&](bool enabled) {
        for (const QString &name : controlled) {
            auto *w = m_dialog->findChild<QWidget *>(name);
            QVERIFY(w);
            QVERIFY2(w->isEnabled() == enabled, qPrintable(name));
        }
    };

    // Off in the record: greyed out when shown, live once the box is clicked.
    m_dialog->show();
    QVERIFY(!check->isChecked());
    enabledState(false);
    click(check);
    enabledState(true);
    click(check);
    enabledState(false);
    m_dialog->reject();

    // On in the record: live when shown.
    m_app.FlatLocation = m_app.IncLabor = m_app.AutoFE = m_app.INCMILELOG = true;
    m_dialog->show();
    QVERIFY(check->isChecked());
    enabledState(true);
    m_dialog->reject();
}

void TstPreferencesFrm::showsRecordAndForgetsCancelledEdits()
{
    m_app.FlatLocation = true;
    m_app.NodeTrunc = 18;
    m_app.IncMaterial = true;
    m_app.SaveLog = true;
    m_app.FE_Left = u"LH end"_s;
    m_app.MILEINDEX = 4;
    m_app.INCMILELOG = true;
    // A full copy taken before the dialog edits anything, to prove that Cancel writes nothing
    // back.
    const TAppRec before = m_app;

    m_dialog->show();
    QCOMPARE(m_dialog->SNumberEdit1->value(), 18.0);
    QVERIFY(m_dialog->cbIncMaterial->isChecked());
    QVERIFY(m_dialog->cbSaveLog->isChecked());
    QVERIFY(!m_dialog->cbShowXml->isChecked());
    QCOMPARE(m_dialog->edtLH->text(), u"LH end"_s);
    QCOMPARE(m_dialog->edtMVInbox->text(), m_app.Inbox);
    // MILEINDEX 4 is the fifth entry, Trim.
    QCOMPARE(m_dialog->comboMiles->currentText(), u"Trim"_s);

    click(m_dialog->cbSaveLog);
    click(m_dialog->cbFlatLocation);
    typeInto(m_dialog->edtMVInbox, u"/somewhere/else"_s);
    typeInto(m_dialog->comboMiles->lineEdit(), u"Zzz"_s);
    click(m_dialog->btnCancel);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));

    QCOMPARE(m_app.SaveLog, before.SaveLog);
    QCOMPARE(m_app.FlatLocation, before.FlatLocation);
    QCOMPARE(m_app.Inbox, before.Inbox);

    // Showing again reloads from the record, so the cancelled edits to the boxes, the inbox and
    // the milestone text are gone.
    m_dialog->show();
    QVERIFY(m_dialog->cbSaveLog->isChecked());
    QVERIFY(m_dialog->cbFlatLocation->isChecked());
    QVERIFY(m_dialog->SNumberEdit1->isEnabled());
    QCOMPARE(m_dialog->edtMVInbox->text(), before.Inbox);
    QCOMPARE(m_dialog->comboMiles->currentText(), u"Trim"_s);
    m_dialog->reject();
}

void TstPreferencesFrm::logPanelFollowsOk()
{
    // The repaint sets the third status panel from INCREFLOG before the first check.
    m_window->FormRepaint();
    QCOMPARE(m_window->statusText(2), u"LOG=OFF"_s);
    runPreferences([](TPreferencesFrm &d) { click(d.cbIncRefLog); });
    QVERIFY(m_app.INCREFLOG);
    QCOMPARE(m_window->statusText(2), u"LOG=ON"_s);
    // A second toggle through OK turns the flag back off, and the panel follows again.
    runPreferences([](TPreferencesFrm &d) { click(d.cbIncRefLog); });
    QCOMPARE(m_window->statusText(2), u"LOG=OFF"_s);
}

void TstPreferencesFrm::contactTypeTakenAtOnce()
{
    // A stored type out of range is put right when the dialog opens.
    m_app.ContactType = 7;
    m_dialog->show();
    QCOMPARE(m_app.ContactType, 1);
    QCOMPARE(m_dialog->comboContactType->currentText(), u"Owner"_s);
    QCOMPARE(m_dialog->lblContactName->text(), u"Contact name 1"_s);

    click(m_dialog->comboContactType->lineEdit());
    // Two steps down from Owner at index 0 reach Builder at index 2; the record stores it 1-based,
    // as 3.
    QTest::keyClick(m_dialog->comboContactType, Qt::Key_Down);
    QTest::keyClick(m_dialog->comboContactType, Qt::Key_Down);
    QCOMPARE(m_dialog->comboContactType->currentText(), u"Builder"_s);
    QCOMPARE(m_dialog->lblContactName->text(), u"Contact name 3"_s);
    QCOMPARE(m_app.ContactType, 3);

    // Typed text selects no entry: the type stays.
    typeInto(m_dialog->comboContactType->lineEdit(), u"Nobody"_s);
    QCOMPARE(m_app.ContactType, 3);

    // Cancel does not undo the contact type, unlike the other fields.
    click(m_dialog->btnCancel);
    QCOMPARE(m_app.ContactType, 3);
    m_dialog->show();
    QCOMPARE(m_dialog->comboContactType->currentText(), u"Builder"_s);
    m_dialog->reject();
}

void TstPreferencesFrm::okReopensProjectOnlyForWorkingTableSettings_data()
{
    QTest::addColumn<DialogAction>("action");
    QTest::addColumn<bool>("reopen");

    QTest::newRow("nothing") << DialogAction([](TPreferencesFrm &) {}) << false;
    QTest::newRow("FlatLocation") << DialogAction([](TPreferencesFrm &d) { click(d.cbFlatLocation); }) << true;
    // The number edit is only enabled while FlatLocation is on, so the box is switched on, the
    // value stepped from 12 up to 16 with four Up keys, and the box switched off again.
    QTest::newRow("NodeTrunc") << DialogAction([](TPreferencesFrm &d) {
        click(d.cbFlatLocation);
        // Stepped up with the keys that step it.
        click(d.SNumberEdit1);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(d.SNumberEdit1, Qt::Key_Up);
        QCOMPARE(d.SNumberEdit1->value(), 16.0);
        click(d.cbFlatLocation);   // back as stored: the number alone differs
    }) << true;
    QTest::newRow("MustHaveExport") << DialogAction([](TPreferencesFrm &d) { click(d.cbMustHaveExport); }) << true;
    // cbIncLabL1 is disabled until cbIncLabor is on; IncLabor alone does not reopen, so the reopen
    // in this row comes from the L1 box.
    QTest::newRow("IncLaborL1") << DialogAction([](TPreferencesFrm &d) {
        click(d.cbIncLabor);
        click(d.cbIncLabL1);
    }) << true;
    QTest::newRow("IncLabor") << DialogAction([](TPreferencesFrm &d) { click(d.cbIncLabor); }) << false;
    QTest::newRow("IncMaterial") << DialogAction([](TPreferencesFrm &d) { click(d.cbIncMaterial); }) << false;
    QTest::newRow("AutoFE-and-names") << DialogAction([](TPreferencesFrm &d) {
        click(d.cbAutoFE);
        typeInto(d.edtRH, u"RH"_s);
    }) << false;
    QTest::newRow("SaveLog-ShowXml") << DialogAction([](TPreferencesFrm &d) {
        click(d.cbSaveLog);
        click(d.cbShowXml);
    }) << false;
    QTest::newRow("logging") << DialogAction([](TPreferencesFrm &d) {
        click(d.cbIncMileLog);
        click(d.cbIncRefLog);
    }) << false;
}

void TstPreferencesFrm::okReopensProjectOnlyForWorkingTableSettings()
{
    QFETCH(DialogAction, action);
    QFETCH(bool, reopen);

    // Only an open project is opened again.
    const QString folder = m_dir->filePath(u"Projects/SMITH"_s);
    QVERIFY(QDir().mkpath(folder));
    TTakeoffRec &env = m_takeoff.env;
    env.ProjectOpen = true;
    env.ProjectPath = folder;
    env.ProjectShortName = u"SMITH"_s;
    env.ProjectName = u"Smith House"_s;

    runPreferences(action);
    QCOMPARE(m_builds, reopen ? 1 : 0);
}

void TstPreferencesFrm::inboxFolder_data()
{
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("typed");      // relative to the test folder
    QTest::addColumn<QString>("inbox");      // relative to the test folder
    QTest::addColumn<QString>("message");    // what the box starts with

    // The picker answers Jobs, and the stored inbox gets MVInbox appended below it.
    QTest::newRow("browsed-folder") << true << QString() << u"Jobs/MVInbox"_s << u"Path created: "_s;
    // A typed path already ending in MVInbox still gets a second MVInbox appended.
    QTest::newRow("typed-ending-in-MVInbox") << false << u"Jobs/MVInbox"_s << u"Jobs/MVInbox/MVInbox"_s
                                             << u"Path created: "_s;
    // blocker is a plain file, so no folder can be made beneath it; the expected inbox is then
    // app/MVInbox and the box reports the failure.
    QTest::newRow("cannot-be-created") << false << u"blocker/Jobs"_s << u"app/MVInbox"_s
                                       << u"Unable to create folder\r\n"_s;
}

void TstPreferencesFrm::inboxFolder()
{
    QFETCH(bool, browse);
    QFETCH(QString, typed);
    QFETCH(QString, inbox);
    QFETCH(QString, message);

    // Created for every row, but only the cannot-be-created row types a path through it.
    QFile blocker(m_dir->filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Constructed before the dialog runs, so its timer is polling when OK raises the message box.
    MessageBoxAnswer answer;
    runPreferences([&](TPreferencesFrm &d) {
        if (browse) {
            click(d.sbMVInbox);
            QCOMPARE(d.edtMVInbox->text(), path(u"Jobs"_s));
        } else {
            typeInto(d.edtMVInbox, path(typed));
        }
    });

    QCOMPARE(m_app.Inbox, path(inbox));
    // QTRY waits because the box is answered from a timer and may not be recorded yet.
    QTRY_COMPARE(answer.texts.size(), 1);
    QVERIFY2(answer.texts[0].startsWith(message), qPrintable(answer.texts[0]));
    if (message.startsWith(u"Path created"_s)) {
        QCOMPARE(answer.texts[0], message + path(inbox));
        QCOMPARE(answer.icons[0], QMessageBox::Information);
        QVERIFY(QFileInfo(path(inbox)).isDir());
    } else {
        // Only the prefix is fixed; the rest of the text is the system's reason for the failure.
        QVERIFY(answer.texts[0].size() > message.size());   // the system's reason follows
    }
    // The "Xml files" tab follows the new inbox.
    QCOMPARE(m_window->findChild<QLabel *>(u"pnlFileHeader"_s)->text(), path(inbox));
    QCOMPARE(m_window->findChild<TInboxListView *>(u"Shell_ListView"_s)->folder(), path(inbox));
    // Changing the inbox alone does not reopen the project.
    QCOMPARE(m_builds, 0);
}

void TstPreferencesFrm::okAgainKeepsBrowsedInbox()
{
    MessageBoxAnswer answer;
    // The first OK creates Jobs/MVInbox and reports it; this sets up the record for the second
    // run.
    runPreferences([](TPreferencesFrm &d) { click(d.sbMVInbox); });
    QTRY_COMPARE(answer.texts.size(), 1);
    const QString inbox = m_app.Inbox;

    // The edit now shows the inbox itself, which the picker preselects.
    runPreferences([&](TPreferencesFrm &d) {
        QCOMPARE(d.edtMVInbox->text(), inbox);
    });
    // A question would have been modal inside the dialog's Ok, so it is answered by now.
    QCOMPARE(answer.texts.size(), 1);
    // MVInbox is not appended again when the edit already shows the stored inbox.
    QCOMPARE(m_app.Inbox, inbox);

    m_dialog->show();
    click(m_dialog->sbMVInbox);
    QCOMPARE(m_browseStart, inbox);
    // The picker caption and text are joined with the "|" that the fake picker inserts.
    QCOMPARE(m_browseCaption, u"Please locate MV import folder|"_s + QDir::separator() + u"MVInbox will be created below."_s);
    m_dialog->reject();
}

void TstPreferencesFrm::milestoneIndex_data()
{
    QTest::addColumn<DialogAction>("action");
    QTest::addColumn<int>("index");

    // With the combo untouched, OK keeps the stored index of 2.
    QTest::newRow("untouched") << DialogAction([](TPreferencesFrm &) {}) << 2;
    QTest::newRow("picked-entry") << DialogAction([](TPreferencesFrm &d) {
        click(d.comboMiles->lineEdit());
        QTest::keyClick(d.comboMiles, Qt::Key_Down);
    }) << 3;
    // Text matching no entry stores -1, while typed text left the contact type unchanged.
    QTest::newRow("typed-text") << DialogAction([](TPreferencesFrm &d) {
        typeInto(d.comboMiles->lineEdit(), u"Zzz"_s);
    }) << -1;
}

void TstPreferencesFrm::milestoneIndex()
{
    QFETCH(DialogAction, action);
    QFETCH(int, index);

    m_app.INCMILELOG = true;
    m_app.MILEINDEX = 2;
    runPreferences(action);
    QCOMPARE(m_app.MILEINDEX, index);
}

QTEST_MAIN(TstPreferencesFrm)
#include "tst_preferencesfrm.moc"
