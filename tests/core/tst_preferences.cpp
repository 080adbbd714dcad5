/*
 * Checks ApplyPreferences, which copies a TPreferenceValues set from the preferences dialog back
 * into a TAppRec and returns a PreferencesOutcome. The outcome says whether the project must be
 * reopened and what happened to the inbox folder. Before each test, init gives it a fresh record
 * inside a new temporary folder. shown() builds the values the dialog would show for that record,
 * and the test alters some of them before applying. The data-driven tests store each alteration as
 * a lambda, so one body checks every row. The inbox tests also look at the disk, because applying
 * can create a folder below the chosen path and report it through inboxMessage.
 */
#include "base/settings/apprec.h"
#include "base/settings/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

// Applying the preferences dialog's values to the application record.
class TstPreferences : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function, so each test gets its own empty folder and a
    // record with known values.
    void init();

    void reopensOnlyForWorkingTableSettings_data();
    void reopensOnlyForWorkingTableSettings();
    void nodeTruncIsTruncatedAndKeptInRange_data();
    void nodeTruncIsTruncatedAndKeptInRange();
    void finishedEndNames_data();
    void finishedEndNames();
    void listsWithoutSelectionKeepOrClear();
    void inboxBelowChosenFolder_data();
    void inboxBelowChosenFolder();
    void untouchedInboxChangesNothing();
    void inboxThatCannotBeCreatedFallsBack();

private:
    // The values the dialog shows for m_app, untouched.
    TPreferenceValues shown() const;
    // Gives an absolute path below the current test folder, with the platform's separators, so it
    // compares equal to the paths ApplyPreferences stores in Inbox.
    QString path(const QString &relative) const { return QDir::toNativeSeparators(m_dir->filePath(relative)); }

    // Kept in an optional so init can replace the folder for each test. emplace destroys the
    // previous QTemporaryDir, which removes its folder from disk.
    std::optional<QTemporaryDir> m_dir;
    TAppRec m_app;
};

void TstPreferences::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // Reset first, so values applied by the previous test do not carry over.
    m_app = TAppRec();
    m_app.AppPath = path(u"app"_s);
    // 12 lies inside the 8 to 24 range that the NodeTrunc rows keep, so applying an unchanged
    // dialog counts as no change.
    m_app.NodeTrunc = 12;
    m_app.Inbox = path(u"app/MVInbox"_s);
    // finishedEndNames overwrites these with other text. An empty name still comes back as this
    // exact text, so the replacement is a fixed name, not the record's earlier value.
    m_app.FE_Left = u"Left Fin End"_s;
    m_app.FE_Right = u"Right Fin End"_s;
    // ContactType counts from 1, while the dialog's ContactIndex counts from 0: shown() turns 2
    // into index 1.
    m_app.ContactType = 2;
    m_app.MILEINDEX = 3;
}

// Copies each field one to one, except ContactType, which drops by one to become a list index.
// Tests then change only the fields under test.
TPreferenceValues TstPreferences::shown() const
{
    TPreferenceValues v;
    v.FlatLocation = m_app.FlatLocation;
    v.NodeTrunc = m_app.NodeTrunc;
    v.MustHaveExport = m_app.MustHaveExport;
    v.IncLabor = m_app.IncLabor;
    v.IncLaborL1 = m_app.IncLaborL1;
    v.IncMaterial = m_app.IncMaterial;
    v.ContactIndex = m_app.ContactType - 1;
    v.AutoFE = m_app.AutoFE;
    v.FE_Left = m_app.FE_Left;
    v.FE_Right = m_app.FE_Right;
    v.Inbox = m_app.Inbox;
    v.SaveLog = m_app.SaveLog;
    v.ShowXml = m_app.ShowXml;
    v.INCMILELOG = m_app.INCMILELOG;
    v.INCREFLOG = m_app.INCREFLOG;
    v.MileIndex = m_app.MILEINDEX;
    return v;
}

using Change = std::function<void(TPreferenceValues &)>;
// Registers the lambda type with the meta-type system, so QTest::addColumn and QFETCH can store it
// as row data.
Q_DECLARE_METATYPE(Change)

void TstPreferences::reopensOnlyForWorkingTableSettings_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("reopen");

    // Baseline row: applying the dialog untouched must not ask for a reopen.
    QTest::newRow("nothing") << Change([](TPreferenceValues &) {}) << false;
    QTest::newRow("FlatLocation") << Change([](TPreferenceValues &v) { v.FlatLocation = true; }) << true;
    // 16 still differs from the stored 12 after truncation, so the project reopens.
    QTest::newRow("NodeTrunc") << Change([](TPreferenceValues &v) { v.NodeTrunc = 16; }) << true;
    // 12.7 truncates to the stored 12, so nothing really changes and there is no reopen.
    QTest::newRow("NodeTrunc-same-whole-number") << Change([](TPreferenceValues &v) { v.NodeTrunc = 12.7; }) << false;
    QTest::newRow("MustHaveExport") << Change([](TPreferenceValues &v) { v.MustHaveExport = true; }) << true;
    // Only the level-1 labor flag needs a reopen. The plain labor and material flags in the next
    // rows do not.
    QTest::newRow("IncLaborL1") << Change([](TPreferenceValues &v) { v.IncLaborL1 = true; }) << true;
    QTest::newRow("IncLabor") << Change([](TPreferenceValues &v) { v.IncLabor = true; }) << false;
    QTest::newRow("IncMaterial") << Change([](TPreferenceValues &v) { v.IncMaterial = true; }) << false;
    QTest::newRow("ContactType") << Change([](TPreferenceValues &v) { v.ContactIndex = 3; }) << false;
    QTest::newRow("AutoFE") << Change([](TPreferenceValues &v) { v.AutoFE = true; }) << false;
    QTest::newRow("finished-end-names") << Change([](TPreferenceValues &v) {
        v.AutoFE = true;
        v.FE_Left = u"L"_s;
        v.FE_Right = u"R"_s;
    }) << false;
    QTest::newRow("SaveLog") << Change([](TPreferenceValues &v) { v.SaveLog = true; }) << false;
    QTest::newRow("ShowXml") << Change([](TPreferenceValues &v) { v.ShowXml = true; }) << false;
    QTest::newRow("logging") << Change([](TPreferenceValues &v) {
        v.INCMILELOG = true;
        v.INCREFLOG = true;
        v.MileIndex = 5;
    }) << false;
}

void TstPreferences::reopensOnlyForWorkingTableSettings()
{
    QFETCH(Change, change);
    QFETCH(bool, reopen);

    TPreferenceValues values = shown();
    // The lambda edits a copy of what the dialog shows, the same way a user would before pressing
    // OK.
    change(values);
    const PreferencesOutcome outcome = ApplyPreferences(m_app, values);

    QCOMPARE(outcome.reopenProject, reopen);
    // None of these rows touch Inbox, so the inbox is reported as Unchanged.
    QCOMPARE(outcome.inbox, InboxChange::Unchanged);
    // Whatever the outcome, every value is taken over.
    QCOMPARE(m_app.FlatLocation, values.FlatLocation);
    QCOMPARE(m_app.MustHaveExport, values.MustHaveExport);
    QCOMPARE(m_app.IncLabor, values.IncLabor);
    QCOMPARE(m_app.IncLaborL1, values.IncLaborL1);
    QCOMPARE(m_app.IncMaterial, values.IncMaterial);
    // Stored one higher than the index: in the ContactType row, index 3 becomes ContactType 4.
    QCOMPARE(m_app.ContactType, values.ContactIndex + 1);
    QCOMPARE(m_app.AutoFE, values.AutoFE);
    QCOMPARE(m_app.FE_Left, values.FE_Left);
    QCOMPARE(m_app.FE_Right, values.FE_Right);
    QCOMPARE(m_app.SaveLog, values.SaveLog);
    QCOMPARE(m_app.ShowXml, values.ShowXml);
    QCOMPARE(m_app.INCMILELOG, values.INCMILELOG);
    QCOMPARE(m_app.INCREFLOG, values.INCREFLOG);
    QCOMPARE(m_app.MILEINDEX, values.MileIndex);
}

// NodeTrunc is a double in the dialog but an int in the record, so each row gives the shown double
// and the int expected back.
void TstPreferences::nodeTruncIsTruncatedAndKeptInRange_data()
{
    QTest::addColumn<double>("shownValue");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("reopen");

    QTest::newRow("lowest") << 8.0 << 8 << true;
    QTest::newRow("highest") << 24.0 << 24 << true;
    QTest::newRow("fraction-dropped") << 15.9 << 15 << true;
    // Out of range on either side stores 10. Every such row reopens, because 10 differs from the
    // starting 12.
    QTest::newRow("below-range") << 7.0 << 10 << true;
    QTest::newRow("above-range") << 25.0 << 10 << true;
    // 1e12 is far beyond the int range and must still land on 10 rather than a wrapped value.
    QTest::newRow("far-out-of-int-range") << 1e12 << 10 << true;
    QTest::newRow("unchanged") << 12.0 << 12 << false;
}

void TstPreferences::nodeTruncIsTruncatedAndKeptInRange()
{
    QFETCH(double, shownValue);
    QFETCH(int, stored);
    QFETCH(bool, reopen);

    TPreferenceValues values = shown();
    values.NodeTrunc = shownValue;
    QCOMPARE(ApplyPreferences(m_app, values).reopenProject, reopen);
    QCOMPARE(m_app.NodeTrunc, stored);
}

void TstPreferences::finishedEndNames_data()
{
    QTest::addColumn<bool>("autoFE");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("storedLeft");
    QTest::addColumn<QString>("storedRight");

    // With AutoFE on, typed names are stored as they are, and an empty side gets its fixed name.
    QTest::newRow("typed-names") << true << u"LH"_s << u"RH"_s << u"LH"_s << u"RH"_s;
    QTest::newRow("empty-left-gets-default") << true << QString() << u"RH"_s << u"Left Fin End"_s << u"RH"_s;
    QTest::newRow("empty-right-gets-default") << true << u"LH"_s << QString() << u"LH"_s << u"Right Fin End"_s;
    // With AutoFE off, the typed names are ignored and the old names stay, even though the left
    // edit is empty.
    QTest::newRow("unchecked-keeps-names") << false << QString() << u"RH"_s << u"old left"_s << u"old right"_s;
}

void TstPreferences::finishedEndNames()
{
    QFETCH(bool, autoFE);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, storedLeft);
    QFETCH(QString, storedRight);

    // These old names are set first so the unchecked row can tell kept names from replaced ones.
    m_app.FE_Left = u"old left"_s;
    m_app.FE_Right = u"old right"_s;
    TPreferenceValues values = shown();
    values.AutoFE = autoFE;
    values.FE_Left = left;
    values.FE_Right = right;
    ApplyPreferences(m_app, values);

    QCOMPARE(m_app.AutoFE, autoFE);
    QCOMPARE(m_app.FE_Left, storedLeft);
    QCOMPARE(m_app.FE_Right, storedRight);
}

void TstPreferences::listsWithoutSelectionKeepOrClear()
{
    // Typed text in the contact list leaves the contact type alone; in the milestone list it
    // stores "no milestone".
    TPreferenceValues values = shown();
    values.ContactIndex = -1;
    values.MileIndex = -1;
    ApplyPreferences(m_app, values);
    // Stays 2 instead of becoming 0, which is index -1 plus one.
    QCOMPARE(m_app.ContactType, 2);
    // The milestone index -1 is stored as it is.
    QCOMPARE(m_app.MILEINDEX, -1);
}

void TstPreferences::inboxBelowChosenFolder_data()
{
    QTest::addColumn<QString>("typed");        // relative to the test folder; "" for empty
    QTest::addColumn<QString>("expected");     // relative to the test folder
    QTest::addColumn<bool>("existedBefore");

    // The native separator, so the trailing-separator row uses the form a user types on this
    // platform.
    const QString sep = QDir::separator();
    QTest::newRow("new-folder") << u"Jobs"_s << u"Jobs/MVInbox"_s << false;
    QTest::newRow("missing-parents") << u"a/b/c"_s << u"a/b/c/MVInbox"_s << false;
    QTest::newRow("trailing-separator") << u"Jobs"_s + sep << u"Jobs/MVInbox"_s << false;
    // MVInbox is appended even when the typed path already ends in it, giving two levels.
    QTest::newRow("already-ends-in-MVInbox") << u"Jobs/MVInbox"_s << u"Jobs/MVInbox/MVInbox"_s << false;
    QTest::newRow("existing-inbox") << u"Old"_s << u"Old/MVInbox"_s << true;
    // An emptied edit falls back to app/MVInbox below AppPath.
    QTest::newRow("emptied-edit") << QString() << u"app/MVInbox"_s << false;
}

void TstPreferences::inboxBelowChosenFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, existedBefore);

    const QString expectedPath = path(expected);
    // The existing-inbox row makes the final folder first, so ApplyPreferences finds it instead of
    // creating it.
    if (existedBefore)
        QVERIFY(QDir().mkpath(expectedPath));
    // The emptied-edit row still expects app/MVInbox after Inbox is moved here, so the fallback
    // follows AppPath and not this field.
    m_app.Inbox = path(u"elsewhere"_s);

    TPreferenceValues values = shown();
    // An empty QString stands for a cleared edit. Other rows give an absolute native path.
    values.Inbox = typed.isEmpty() ? QString() : path(typed);
    const PreferencesOutcome outcome = ApplyPreferences(m_app, values);

    QCOMPARE(m_app.Inbox, expectedPath);
    QVERIFY(QFileInfo(expectedPath).isDir());
    // Moving the inbox on its own does not call for a reopen.
    QCOMPARE(outcome.reopenProject, false);
    if (existedBefore) {
        QCOMPARE(outcome.inbox, InboxChange::Existing);
        // A folder that was already there gives no message. A new one is reported with its full
        // path.
        QCOMPARE(outcome.inboxMessage(m_app), QString());
    } else {
        QCOMPARE(outcome.inbox, InboxChange::Created);
        QCOMPARE(outcome.inboxMessage(m_app), u"Path created: "_s + expectedPath);
    }
}

void TstPreferences::untouchedInboxChangesNothing()
{
    TPreferenceValues values = shown();
    values.Inbox = path(u"Jobs"_s);
    ApplyPreferences(m_app, values);
    // After the first apply this is Jobs/MVInbox.
    const QString inbox = m_app.Inbox;

    // The edit now shows the whole inbox path: OK again must not go one level deeper.
    const PreferencesOutcome again = ApplyPreferences(m_app, shown());
    QCOMPARE(again.inbox, InboxChange::Unchanged);
    QCOMPARE(again.inboxMessage(m_app), QString());
    QCOMPARE(m_app.Inbox, inbox);
    // No deeper MVInbox folder appears on disk either.
    QVERIFY(!QFileInfo::exists(inbox + QDir::separator() + u"MVInbox"_s));
}

void TstPreferences::inboxThatCannotBeCreatedFallsBack()
{
    // A file where a folder of the path should be: refused by every system, root or not.
    QFile blocker(m_dir->filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TPreferenceValues values = shown();
    // Jobs would have to sit under a plain file, so making Jobs/MVInbox fails.
    values.Inbox = path(u"blocker/Jobs"_s);
    // A change that needs a reopen goes along with it, to show that the inbox failure does not
    // stop the rest.
    values.FlatLocation = true;
    const PreferencesOutcome outcome = ApplyPreferences(m_app, values);

    QCOMPARE(outcome.inbox, InboxChange::Failed);
    // inboxError carries the reason the folder could not be made, and the message embeds it word
    // for word.
    QVERIFY(!outcome.inboxError.isEmpty());
    // The message names the folder it could not make and the one used instead.
    QCOMPARE(outcome.inboxMessage(m_app),
             u"Unable to create folder\r\n"_s + QDir::toNativeSeparators(path(u"blocker/Jobs/MVInbox"_s)) + u": "_s
                 + outcome.inboxError + u"\r\nExports go to "_s + QDir::toNativeSeparators(path(u"app/MVInbox"_s))
                 + u" instead."_s);
    // The fallback path is stored, not the path that failed.
    QCOMPARE(m_app.Inbox, path(u"app/MVInbox"_s));
    // The other settings are still applied.
    QVERIFY(m_app.FlatLocation);
    QVERIFY(outcome.reopenProject);
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"
