/*
 * Qt Test suite for the open-project dialog, run against a demo installation written once into a
 * temporary folder, plus an extra space whose project list is empty. Before each test, init gives
 * the shared takeoff state a fresh in-memory registry listing three spaces and hooks that collect
 * log lines and notifications into m_log and m_messages; cleanup removes them again. Each test
 * builds the dialog over the shared session and takeoff state, shows it, and drives it by mouse
 * and keyboard. It then checks OpenRec, the project query's SQL, the grid rows and the environment
 * the dialog changed. The anonymous-namespace helpers read grid columns by field name and click
 * cells and header titles.
 */
#include "devtools/demo/demoinstallation.h"
#include "devtools/demo/quantralayouts.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "takeoff/memoryregistrystore.h"
#include "widgets/takeoff/mysortgrid.h"
#include "widgets/takeoff/openprojectfrm.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "db/session.h"
#include "testpaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Registry key that init fills with PATH1, PATH2 and PATH4. The dialog reads its list of project
// spaces from it, and showsProjectListAndSpaces expects all three in that order, so the missing
// PATH3 does not end the list.
const QString userKey = u"Software\\Corvath Software Corp.\\Quantra\\2.0\\users\\anna\\MRUList"_s;

// Reads through the dataset model rather than the view, so the values follow the query's current
// row order. An empty dataset gives an empty list.
QStringList gridColumn(TMySortGrid *grid, const QString &field)
{
    QStringList values;
    for (int row = 0; row < grid->datasetModel().rowCount(); ++row)
        values << grid->datasetModel().value(row, field).toString();
    return values;
}

// Returns -1 when no row holds the name, since QStringList::indexOf does. Several callers pass the
// result straight to cellCentre without checking it.
int rowOf(TMySortGrid *grid, const QString &shortName)
{
    return int(gridColumn(grid, u"ShortName"_s).indexOf(shortName));
}

// Gives the centre of the row's first cell in viewport coordinates, which is what
// QTest::mouseClick on grid->viewport() expects. An invalid row gives an empty rect and a
// meaningless point.
QPoint cellCentre(TMySortGrid *grid, int row)
{
    return grid->visualRect(grid->datasetModel().index(row, 0)).center();
}

// Clicks 10 pixels inside the section's left edge, half way down, in header-viewport coordinates.
// This keeps the click off the boundary between sections, so it lands on the title and sorts
// instead of resizing.
void clickTitle(TMySortGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// Each private slot is one test, and a slot with a _data partner runs once per data row. Test
// order matters only through the state that init and cleanup reset.
class TstOpenProjectFrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsProjectListAndSpaces();
    void picksProject_data();
    void picksProject();
    void listedProjectWithoutFolderOpensNothing();
    void shortNameOutsideProjectsOpensNothing_data();
    void shortNameOutsideProjectsOpensNothing();
    void cancelLeavesNoProject_data();
    void cancelLeavesNoProject();
    void sortsByClickingTitles();
    void searchesTitlesAsTyped();
    void keepsOrderWidthsAndLastProject();
    void searchClearsWhenSelectionMovesAway();
    void switchesProjectSpace();
    void rejectsSpaceWithoutSystemAndProjects_data();
    void rejectsSpaceWithoutSystemAndProjects();
    void emptySpaceKeepsOpenButtonAsItWas();
    void registrySpaceInOtherCaseIsNotTheDataFolder();
    void unreadableListDisablesOpen_data();
    void unreadableListDisablesOpen();
    void getProjectFindsWholeTitlesInAnyCase_data();
    void getProjectFindsWholeTitlesInAnyCase();
    void getProjectFailureKeepsChoice();
    void cellColoursBandEveryFourthRow_data();
    void cellColoursBandEveryFourthRow();

private:
    // Shared environment, registry and hooks passed to every dialog. init and cleanup reset it so
    // one test's space switch or hooks do not leak into the next.
    TakeoffState m_takeoff;
    // One database session shared by all dialogs. switchesProjectSpace closes it and then checks
    // that the switch re-pointed it.
    db::Session m_session;
    void showDialog(TOpenProjectFrm &dialog);

    // Root for every folder built in initTestCase. It lives for the whole run, so the demo and
    // empty spaces outlast each test.
    QTemporaryDir m_dir;
    QString m_dataPath;
    QString m_archivePath;
    QString m_emptySpace;
    // Filled by the log and notify hooks set in init. Tests compare m_messages to prove that an
    // error box was or was not raised, and m_log to prove it was also logged.
    QStringList m_log;
    QStringList m_messages;
};

void TstOpenProjectFrm::initTestCase()
{
    // Nothing below can be written if the temporary folder failed to be created.
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.lines = 10;
    // Only the data folder is kept from the installation's result. The archive space below is a
    // folder inside the same root, and switchesProjectSpace relies on it holding one project.
    m_dataPath = demo::DemoInstallation::write(m_dir.path(), options).dataPath;
    m_archivePath = m_dir.filePath(u"archive"_s);

    // A space whose project list is empty.
    m_emptySpace = m_dir.filePath(u"empty"_s);
    QVERIFY(QDir().mkpath(m_emptySpace + u"/System"_s));
    QVERIFY(QDir().mkpath(m_emptySpace + u"/Projects"_s));
    const demo::TableLayout layout = demo::projnameLayout();
    // Creates the project-list table with the demo layout but appends no rows, so the space has a
    // valid yet empty list. close() finishes writing the table.
    paradox::TableWriter writer(m_emptySpace + u"/System"_s, layout.fileName, layout.fields, layout.keyFieldCount);
    writer.close();
}

void TstOpenProjectFrm::init()
{
    m_log.clear();
    m_messages.clear();
    // The lambdas capture this, which is why cleanup replaces the hooks before the fixture could
    // be gone.
    m_takeoff.hooks.log = [this](const QString &line) { m_log << line; };
    m_takeoff.hooks.notify = [this](const QString &message) { m_messages << message; };
    auto store = std::make_unique<MemoryRegistryStore>();
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH1"_s, m_dataPath);
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH2"_s, m_archivePath);
    // PATH4 names a folder that is never created, to show that a listed space does not have to
    // exist in order to be offered.
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH4"_s, m_dir.filePath(u"gone"_s));
    m_takeoff.setRegistry(std::move(store));
    // Reset first, then set only the fields these tests depend on. ProjectOpen starts true so the
    // space-switch tests can see it cleared or kept.
    InitTakeoffRec(m_takeoff.env);
    m_takeoff.env.DataPath = m_dataPath;
    m_takeoff.env.UserName = u"anna"_s;
    m_takeoff.env.ProjectOpen = true;
}

void TstOpenProjectFrm::cleanup()
{
    m_takeoff.hooks = TakeoffHooks();
    // Drops the in-memory store so the next init starts from only the paths it sets.
    m_takeoff.setRegistry(nullptr);
    InitTakeoffRec(m_takeoff.env);
}

void TstOpenProjectFrm::showDialog(TOpenProjectFrm &dialog)
{
    dialog.show();
    // The window must be active, or the key clicks and the focus checks would go nowhere. If the
    // wait fails, QVERIFY returns from this helper only.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

void TstOpenProjectFrm::showsProjectListAndSpaces()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    // Set beforehand to prove that showing the dialog clears an earlier choice.
    dialog.OpenRec.Found = true;
    showDialog(dialog);
    QCOMPARE(dialog.windowTitle(), u"Select Project to Open"_s);
    QVERIFY(!dialog.OpenRec.Found);
    QVERIFY(dialog.qryProjects().Active());

    TMySortGrid *grid = dialog.dbGridProjects;
    QCOMPARE(grid->datasetModel().headerData(0, Qt::Horizontal).toString(), u"Project Title"_s);
    QCOMPARE(grid->datasetModel().headerData(1, Qt::Horizontal).toString(), u"Folder"_s);
    QCOMPARE(grid->datasetModel().headerData(2, Qt::Horizontal).toString(), u"Last Modified"_s);
    QCOMPARE(grid->datasetModel().columnCount(), 3);
    QStringList titles = gridColumn(grid, u"LongName"_s);
    // Sorted here because the grid's order is not fixed until a title is clicked.
    titles.sort();
    // A blank ReservedLibrary is listed; the reserved library is not.
    QCOMPARE(titles, (QStringList{u"Harbourview Condominiums - Towers A & B"_s, u"Lakeshore Dental Clinic"_s,
                                  u"St. Brendan Elementary School Renewal"_s, u"Westgate Retail Fit-out"_s}));
    QVERIFY(dialog.btnOk->isEnabled());
    QVERIFY(dialog.wwDBLookupCombo1->isEnabled());
    QVERIFY(!dialog.btnAddPath->isEnabled());
    QCOMPARE(QApplication::focusWidget(), grid);

    // Same order as the registry values PATH1, PATH2 and PATH4. Index 0 is current because PATH1
    // equals the data path.
    QCOMPARE(dialog.TBPATHList, (QStringList{m_dataPath, m_archivePath, m_dir.filePath(u"gone"_s)}));
    QCOMPARE(comboItems(dialog.cbDirPath), dialog.TBPATHList);
    QCOMPARE(dialog.cbDirPath->currentIndex(), 0);
    QCOMPARE(dialog.cbDirPath->currentText(), m_dataPath);
    QVERIFY(m_messages.isEmpty());
}

void TstOpenProjectFrm::picksProject_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double-click") << u"double-click"_s;
    QTest::newRow("click-and-open-button") << u"open-button"_s;
    QTest::newRow("click-and-enter") << u"enter"_s;
}

void TstOpenProjectFrm::picksProject()
{
    QFETCH(QString, how);
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    const int row = rowOf(grid, u"LAKEDENT"_s);
    QVERIFY(row >= 0);
    const QPoint at = cellCentre(grid, row);
    // The first click only selects the row. The data row then decides whether a double-click, the
    // Open button or Return accepts it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(grid->currentRow(), row);
    if (how == u"double-click"_s)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    else if (how == u"enter"_s)
        QTest::keyClick(grid, Qt::Key_Return);
    else
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.OpenRec.Found);
    QCOMPARE(dialog.OpenRec.ShortName, u"LAKEDENT"_s);
    QCOMPARE(dialog.OpenRec.LongName, u"Lakeshore Dental Clinic"_s);
    QCOMPARE(dialog.OpenRec.PassWord, u"tender24"_s);
    QCOMPARE(dialog.OpenRec.ProjPath, joinFolder(joinFolder(m_dataPath, u"Projects"_s), u"LAKEDENT"_s));
    // Accepting closes the project query.
    QVERIFY(!dialog.qryProjects().Active());
}

void TstOpenProjectFrm::listedProjectWithoutFolderOpensNothing()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    // WESTGATE is listed in the project list but has no folder under Projects.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, rowOf(grid, u"WESTGATE"_s)));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    // The dialog still accepts. Found stays false and the Missing fields carry the title and
    // folder instead, with no message box.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.OpenRec.Found);
    QVERIFY(dialog.OpenRec.ShortName.isEmpty());
    // The main window says what happened: it is told which project and which folder.
    QCOMPARE(dialog.OpenRec.MissingTitle, u"Westgate Retail Fit-out"_s);
    QCOMPARE(dialog.OpenRec.MissingFolder, joinFolder(joinFolder(m_dataPath, u"Projects"_s), u"WESTGATE"_s));
    QVERIFY(m_messages.isEmpty());
}

void TstOpenProjectFrm::shortNameOutsideProjectsOpensNothing_data()
{
    QTest::addColumn<QString>("shortName");
    // Each name would reach outside Projects or below it if it were joined to the path, through a
    // parent step, a subfolder, a backslash parent or a drive-relative form.
    QTest::newRow("parent") << u".."_s;
    QTest::newRow("subfolder") << u"a/b"_s;
    QTest::newRow("parent-by-backslash") << u"..\\x"_s;
    QTest::newRow("drive-relative") << u"C:x"_s;
}

void TstOpenProjectFrm::shortNameOutsideProjectsOpensNothing()
{
    QFETCH(QString, shortName);
    // A space whose list holds the name, with a folder of that name where one can be made.
    QTemporaryDir space;
    QVERIFY(QDir().mkpath(space.filePath(u"System"_s)));
    // For names where the path can exist, this makes the target folder real, so a refusal cannot
    // be put down to a missing folder.
    QVERIFY(QDir().mkpath(space.filePath(u"Projects/"_s + shortName)));
    const demo::TableLayout layout = demo::projnameLayout();
    paradox::TableWriter writer(space.filePath(u"System"_s), layout.fileName, layout.fields, layout.keyFieldCount);
    // Values follow the order of the demo layout's fields. The title is "Escape", which GetProject
    // looks up further down.
    writer.append({shortName, u"Escape"_s, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), QDate(2024, 1, 1), QVariant(),
                   0, u"anna"_s});
    writer.close();
    m_takeoff.env.DataPath = space.path();

    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    // The list really shows the name, so the refusal comes at opening time and not from filtering.
    QCOMPARE(gridColumn(grid, u"ShortName"_s), QStringList{shortName});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0));
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.OpenRec.Found);
    QVERIFY(dialog.OpenRec.ProjPath.isEmpty());

    // A lookup by title must refuse the same name.
    dialog.GetProject(u"Escape"_s);
    QVERIFY(!dialog.OpenRec.Found);
    QVERIFY(dialog.OpenRec.ProjPath.isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TstOpenProjectFrm::cancelLeavesNoProject_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel-button") << false;
    QTest::newRow("escape-key") << true;
}

void TstOpenProjectFrm::cancelLeavesNoProject()
{
    QFETCH(bool, escape);
    TOpenProjectFrm dialog(m_session, m_takeoff);
    // A choice made before showing, which cancelling must clear.
    dialog.GetProject(u"Harbourview Condominiums - Towers A & B"_s);
    QVERIFY(dialog.OpenRec.Found);
    showDialog(dialog);
    if (escape)
        QTest::keyClick(dialog.dbGridProjects, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.OpenRec.Found);
    QVERIFY(!dialog.qryProjects().Active());
}

void TstOpenProjectFrm::sortsByClickingTitles()
{
    // Base statement with the reserved-library rows left out. Each title click adds an ORDER BY
    // clause to it.
    const QString base = u"Select * from Projname where not(Projname.reservedlibrary =1)"_s;
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;

    clickTitle(grid, 0);
    // A first click sorts by that column ascending. The one-key form has no trailing space.
    QCOMPARE(dialog.qryProjects().SQL(), QStringList{base + u" ORDER BY LONGNAME ASC"_s});
    QCOMPARE(gridColumn(grid, u"ShortName"_s),
             (QStringList{u"HARBOUR"_s, u"LAKEDENT"_s, u"STBRENDAN"_s, u"WESTGATE"_s}));
    QCOMPARE(grid->SortedColumn(), 0);
    QVERIFY(!grid->SortDescending());

    // A second click on the same title reverses it, giving WESTGATE, STBRENDAN, LAKEDENT, HARBOUR.
    clickTitle(grid, 0);
    QCOMPARE(gridColumn(grid, u"ShortName"_s),
             (QStringList{u"WESTGATE"_s, u"STBRENDAN"_s, u"LAKEDENT"_s, u"HARBOUR"_s}));
    QVERIFY(grid->SortDescending());

    // The selected project stays selected in its new place: Enter opens it, not another.
    grid->setCurrentIndex(grid->model()->index(rowOf(grid, u"LAKEDENT"_s), 0));
    clickTitle(grid, 1);
    // The new column leads and the previous key, LONGNAME DESC, stays as the tie-breaker. This
    // two-key form ends with a space.
    QCOMPARE(dialog.qryProjects().SQL(), QStringList{base + u" ORDER BY SHORTNAME ASC, LONGNAME DESC "_s});
    QCOMPARE(grid->SortedColumn(), 1);
    // Ascending by short name puts LAKEDENT at row 1 (HARBOUR, LAKEDENT, ...). After the next
    // click it is at row 2 (WESTGATE, STBRENDAN, LAKEDENT, ...).
    QCOMPARE(grid->currentRow(), 1);
    clickTitle(grid, 1);
    QCOMPARE(grid->currentRow(), 2);
    // Reads the current row into OpenRec, so this proves the selection moved with the row after
    // the re-sort.
    dialog.GetProjectData();
    QCOMPARE(dialog.OpenRec.ShortName, u"LAKEDENT"_s);
    // The third click sets ascending again, which is the order the reshowing below expects.
    clickTitle(grid, 1);

    // The order stays with the query for the next showing; the lookup follows it.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    showDialog(dialog);
    QCOMPARE(dialog.qryProjects().SQL(), QStringList{base + u" ORDER BY SHORTNAME ASC, LONGNAME DESC "_s});
    QCOMPARE(gridColumn(grid, u"ShortName"_s),
             (QStringList{u"HARBOUR"_s, u"LAKEDENT"_s, u"STBRENDAN"_s, u"WESTGATE"_s}));
    // The lookup combo lists titles in the grid's order, so its first item is HARBOUR's title.
    QCOMPARE(dialog.wwDBLookupCombo1->itemText(0), u"Harbourview Condominiums - Towers A & B"_s);
    QVERIFY(m_messages.isEmpty());
}

void TstOpenProjectFrm::searchesTitlesAsTyped()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    QLineEdit *edit = dialog.wwDBLookupCombo1->lineEdit();
    edit->setFocus();
    // Matching is by title prefix. "st" moves to STBRENDAN and completes the text inline, with the
    // rest selected so further typing replaces it.
    QTest::keyClicks(edit, u"st"_s);
    QCOMPARE(grid->currentRow(), rowOf(grid, u"STBRENDAN"_s));
    QCOMPARE(edit->text(), u"St. Brendan Elementary School Renewal"_s);
    QCOMPARE(edit->selectedText(), u". Brendan Elementary School Renewal"_s);

    // Typing on replaces the proposed rest.
    edit->setText(QString());
    // Upper case still finds "Lakeshore ...", so the search ignores case.
    QTest::keyClicks(edit, u"LAKE"_s);
    QCOMPARE(grid->currentRow(), rowOf(grid, u"LAKEDENT"_s));
    // Return in the search box accepts the matched project just as Open does.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(dialog.OpenRec.Found);
    QCOMPARE(dialog.OpenRec.ShortName, u"LAKEDENT"_s);
}

void TstOpenProjectFrm::keepsOrderWidthsAndLastProject()
{
    const QString base = u"Select * from Projname where not(Projname.reservedlibrary =1)"_s;
    QString order;
    QList<int> widths;
    {
        // Scoped so that this dialog is destroyed before the order and widths are handed to a new
        // one, as happens between runs.
        TOpenProjectFrm dialog(m_session, m_takeoff);
        showDialog(dialog);
        QCOMPARE(dialog.sortOrder(), QString());
        clickTitle(dialog.dbGridProjects, 0);
        // Clicks on column 0 then reverse it and switch to column 1, giving the same two-key order
        // traced in sortsByClickingTitles.
        clickTitle(dialog.dbGridProjects, 0);
        clickTitle(dialog.dbGridProjects, 1);
        order = dialog.sortOrder();
        dialog.dbGridProjects->setColumnWidth(0, 180);
        widths = dialog.columnWidths();
    }
    QCOMPARE(order, u"SHORTNAME ASC, LONGNAME DESC"_s);
    // Two widths are kept; the first holds the 180 set above.
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths.first(), 180);

    // The next run: the same statement, the arrow where it was, the widths, the last project.
    m_takeoff.env.ProjectOpen = false;
    TOpenProjectFrm dialog(m_session, m_takeoff);
    dialog.setSortOrder(order);
    dialog.setColumnWidths(widths);
    dialog.preferredTitle = u"st. brendan elementary school renewal"_s;
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    QCOMPARE(dialog.qryProjects().SQL(), QStringList{base + u" ORDER BY SHORTNAME ASC, LONGNAME DESC "_s});
    QCOMPARE(gridColumn(grid, u"ShortName"_s), (QStringList{u"HARBOUR"_s, u"LAKEDENT"_s, u"STBRENDAN"_s, u"WESTGATE"_s}));
    // The arrow marks column 1 ascending, taken from the leading key of the restored order.
    QCOMPARE(grid->SortedColumn(), 1);
    QVERIFY(!grid->SortDescending());
    QCOMPARE(grid->columnWidth(0), 180);
    QCOMPARE(grid->currentRow(), rowOf(grid, u"STBRENDAN"_s));
    // The next click on the same title reverses it, as it would have in the last run.
    clickTitle(grid, 1);
    // The reversal changes only the leading key; the tie-breaker stays LONGNAME DESC.
    QCOMPARE(dialog.qryProjects().SQL(), QStringList{base + u" ORDER BY SHORTNAME DESC, LONGNAME DESC "_s});

    // What the settings file says reaches the statement only as column names and directions.
    TOpenProjectFrm other(m_session, m_takeoff);
    // Of these entries only "Modified DESC" names a column with a valid direction. The entry with
    // a semicolon, the one naming Password and the one with the direction "sideways" are all
    // dropped.
    other.setSortOrder(u"LongName asc; drop table Projname, Password DESC, ShortName sideways, Modified DESC"_s);
    QCOMPARE(other.qryProjects().SQL(), QStringList{base + u" ORDER BY MODIFIED DESC"_s});
    const QList<int> before = other.columnWidths();
    // One bad width makes the whole list be refused, including the 20, so the widths stay as they
    // were.
    other.setColumnWidths({-5, 20});
    QCOMPARE(other.columnWidths(), before);
}

void TstOpenProjectFrm::searchClearsWhenSelectionMovesAway()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    TMySortGrid *grid = dialog.dbGridProjects;
    QLineEdit *edit = dialog.wwDBLookupCombo1->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, u"lake"_s);
    QCOMPARE(grid->currentRow(), rowOf(grid, u"LAKEDENT"_s));
    QVERIFY(!edit->text().isEmpty());

    // A click on another project: the search text no longer stands for the selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, rowOf(grid, u"HARBOUR"_s)));
    QCOMPARE(grid->currentRow(), rowOf(grid, u"HARBOUR"_s));
    QCOMPARE(edit->text(), QString());

    // Shown again, the dialog starts with an empty search.
    QTest::keyClicks(edit, u"west"_s);
    // Text typed and then cancelled does not survive the next showing.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    showDialog(dialog);
    QCOMPARE(edit->text(), QString());
}

void TstOpenProjectFrm::switchesProjectSpace()
{
    // Starts from a closed session, so the NetFileDir check below shows that the switch itself
    // pointed the session at the new space.
    m_session.Close();
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    // Down moves the combo from the data path at index 0 to the archive at index 1, and picking it
    // switches spaces at once.
    QTest::keyClick(dialog.cbDirPath, Qt::Key_Down);

    QCOMPARE(m_takeoff.env.DataPath, QDir::toNativeSeparators(m_archivePath));
    // Changing space clears ProjectOpen, because the open project belongs to the old space.
    QVERIFY(!m_takeoff.env.ProjectOpen);
    QCOMPARE(m_session.NetFileDir(), QDir::toNativeSeparators(m_archivePath));
    QCOMPARE(gridColumn(dialog.dbGridProjects, u"LongName"_s), QStringList{u"Old Mill Lofts"_s});
    QCOMPARE(dialog.wwDBLookupCombo1->count(), 1);
    QVERIFY(m_messages.isEmpty());

    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    QVERIFY(dialog.OpenRec.Found);
    // Compared with samePath because the dialog keeps native separators while the expected path is
    // built with joinFolder.
    QVERIFY2(testpaths::samePath(dialog.OpenRec.ProjPath, joinFolder(joinFolder(m_archivePath, u"Projects"_s), u"OLDMILL"_s)),
             qPrintable(dialog.OpenRec.ProjPath));
}

void TstOpenProjectFrm::rejectsSpaceWithoutSystemAndProjects_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed-partial-path") << true;
    QTest::newRow("listed-space-gone") << false;
}

void TstOpenProjectFrm::rejectsSpaceWithoutSystemAndProjects()
{
    QFETCH(bool, typed);
    auto store = std::make_unique<MemoryRegistryStore>();
    // The missing folder comes first, so the data path is at index 1 and Up in the listed case
    // reaches the missing one.
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH1"_s, m_dir.filePath(u"gone"_s));
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH2"_s, m_dataPath);
    m_takeoff.setRegistry(std::move(store));
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    QString path;
    if (typed) {
        QLineEdit *edit = dialog.cbDirPath->lineEdit();
        edit->setFocus();
        edit->selectAll();
        // Typing over the whole text leaves just "C:", which has neither a System nor a Projects
        // folder.
        QTest::keyClicks(edit, u"C:"_s);
        // Checked when the typing is done, not at each key.
        QVERIFY(m_messages.isEmpty());
        QTest::keyClick(edit, Qt::Key_Return);
        // After the warning the dialog stays open.
        QVERIFY(dialog.isVisible());
        path = u"C:"_s;
    } else {
        QTest::keyClick(dialog.cbDirPath, Qt::Key_Up);
        path = QDir::toNativeSeparators(m_dir.filePath(u"gone"_s));
    }
    const QChar sep = QDir::separator();
    // Both required folders are named in one message. With "C:" and a "/" separator it reads
    // "C:/System;/Projects does not exist.".
    const QString warning = path + sep + u"System;"_s + sep + u"Projects does not exist."_s;
    QCOMPARE(m_messages, QStringList{warning});
    QVERIFY(m_log.contains(warning));
    // After rejecting a space, the combo, DataPath, ProjectOpen and the four-row list all return
    // to the data space.
    QCOMPARE(dialog.cbDirPath->currentText(), m_dataPath);
    QCOMPARE(m_takeoff.env.DataPath, m_dataPath);
    QVERIFY(m_takeoff.env.ProjectOpen);
    QCOMPARE(dialog.dbGridProjects->datasetModel().rowCount(), 4);
}

void TstOpenProjectFrm::emptySpaceKeepsOpenButtonAsItWas()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    QVERIFY(dialog.btnOk->isEnabled());
    QLineEdit *edit = dialog.cbDirPath->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // Pasted at once, with a trailing separator that the space loses.
    edit->insert(m_emptySpace + QDir::separator());
    emit edit->editingFinished();
    // The trailing separator is dropped and the path is stored in native form.
    QCOMPARE(m_takeoff.env.DataPath, QDir::toNativeSeparators(m_emptySpace));
    QCOMPARE(dialog.dbGridProjects->datasetModel().rowCount(), 0);
    // Switching to an empty list inside the open dialog leaves the button's state alone.
    QVERIFY(dialog.btnOk->isEnabled());
    QVERIFY(m_messages.isEmpty());

    // Shown again in that space, the empty list disables Open.
    dialog.reject();
    // Only a fresh showing re-checks the list and disables Open.
    showDialog(dialog);
    QVERIFY(!dialog.btnOk->isEnabled());
}

void TstOpenProjectFrm::registrySpaceInOtherCaseIsNotTheDataFolder()
{
    auto store = std::make_unique<MemoryRegistryStore>();
    store->setString(TRegRoots::LOCAL_MACHINE, userKey, u"PATH1"_s, m_dataPath.toUpper());
    m_takeoff.setRegistry(std::move(store));
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    // The upper-case registry entry is not matched to the data path, so the data path is added
    // after it at index 1 and made current. Paths are compared with case.
    QCOMPARE(comboItems(dialog.cbDirPath), (QStringList{m_dataPath.toUpper(), m_dataPath}));
    QCOMPARE(dialog.cbDirPath->currentIndex(), 1);
}

void TstOpenProjectFrm::unreadableListDisablesOpen_data()
{
    QTest::addColumn<bool>("systemFolder");
    QTest::newRow("no-data-folder") << false;
    QTest::newRow("system-folder-without-list") << true;
}

void TstOpenProjectFrm::unreadableListDisablesOpen()
{
    QFETCH(bool, systemFolder);
    QTemporaryDir noData;
    if (systemFolder)
        QVERIFY(QDir(noData.path()).mkdir(u"System"_s));
    m_takeoff.env.DataPath = noData.path();
    TOpenProjectFrm dialog(m_session, m_takeoff);
    showDialog(dialog);
    QVERIFY(!dialog.btnOk->isEnabled());
    QVERIFY(!dialog.wwDBLookupCombo1->isEnabled());
    // With no data folder at all the label explains the problem. When a System folder exists but
    // its list is missing, an error message is raised instead.
    QCOMPARE(dialog.lblNoDataFolder->isVisible(), !systemFolder);
    if (systemFolder) {
        QCOMPARE(m_messages.size(), 1);
        const QString prefix = u"Quantra's project list cannot be read: "_s + joinFolder(noData.path(), u"System"_s)
            + u"\r\n"_s;
        QVERIFY2(m_messages.first().startsWith(prefix), qPrintable(m_messages.first()));
        QVERIFY(m_log.contains(m_messages.first()));
    } else {
        // Said in the dialog, with the way out, instead of an error box.
        QVERIFY(m_messages.isEmpty());
        QVERIFY(dialog.lblNoDataFolder->text().contains(QDir::toNativeSeparators(noData.path())));
        QVERIFY(dialog.btnBrowse->isEnabled());
    }
    // The data folder is still offered as a space to leave from.
    QCOMPARE(dialog.cbDirPath->currentText(), noData.path());
}

void TstOpenProjectFrm::getProjectFindsWholeTitlesInAnyCase_data()
{
    QTest::addColumn<QString>("title");
    // An empty short name marks a title that must not be found.
    QTest::addColumn<QString>("shortName"); // empty: not found
    QTest::newRow("other-case") << u"harbourview condominiums - TOWERS A & B"_s << u"HARBOUR"_s;
    // A blank ReservedLibrary counts as not reserved, so this project is found.
    QTest::newRow("blank-reserved-library") << u"St. Brendan Elementary School Renewal"_s << u"STBRENDAN"_s;
    QTest::newRow("prefix") << u"Harbourview"_s << QString();
    QTest::newRow("reserved-library") << u"Master Casework Library"_s << QString();
    // Listed but without a folder, GetProject does not find it, while IsProjectHere below still
    // reports it as listed.
    QTest::newRow("listed-without-folder") << u"Westgate Retail Fit-out"_s << QString();
}

void TstOpenProjectFrm::getProjectFindsWholeTitlesInAnyCase()
{
    QFETCH(QString, title);
    QFETCH(QString, shortName);
    TOpenProjectFrm dialog(m_session, m_takeoff);
    // Preset so that each not-found row proves that a failed lookup clears Found.
    dialog.OpenRec.Found = true;
    dialog.GetProject(title);
    QCOMPARE(dialog.OpenRec.Found, !shortName.isEmpty());
    QCOMPARE(dialog.OpenRec.ShortName, shortName);
    QVERIFY(!dialog.qryProjects().Active());

    // IsProjectHere answers for the list, folder or not, and leaves the choice alone.
    const TOpenRec before = dialog.OpenRec;
    // Only these four titles are in the list. "Harbourview" is just a prefix and the reserved
    // library is left out by the query.
    const bool listed = !shortName.isEmpty() || title == u"Westgate Retail Fit-out"_s;
    QCOMPARE(dialog.IsProjectHere(title), listed);
    QCOMPARE(dialog.OpenRec.ShortName, before.ShortName);
    QVERIFY(m_messages.isEmpty());
}

void TstOpenProjectFrm::getProjectFailureKeepsChoice()
{
    TOpenProjectFrm dialog(m_session, m_takeoff);
    dialog.GetProject(u"Lakeshore Dental Clinic"_s);
    QVERIFY(dialog.OpenRec.Found);
    QTemporaryDir noData;
    // Moves the data path to an empty folder after the first lookup has succeeded, so the second
    // lookup fails while a valid choice is held.
    m_takeoff.env.DataPath = noData.path();
    const QString database = joinFolder(noData.path(), u"System"_s);

    dialog.GetProject(u"Lakeshore Dental Clinic"_s);
    // A failed read keeps the earlier choice, unlike a read that succeeds but finds nothing.
    QVERIFY(dialog.OpenRec.Found);
    QCOMPARE(dialog.OpenRec.ShortName, u"LAKEDENT"_s);
    QVERIFY(!dialog.IsProjectHere(u"Lakeshore Dental Clinic"_s));

    QCOMPARE(m_messages.size(), 2);
    // Each message names the method and the title on its first line, then the database folder,
    // each ended by CRLF.
    QVERIFY(m_messages.at(0).startsWith(u"Error - GetProject Lakeshore Dental Clinic\r\n"_s + database + u"\r\n"_s));
    QVERIFY(m_messages.at(1).startsWith(u"Error - IsProjectHere Lakeshore Dental Clinic\r\n"_s + database
                                        + u"\r\n"_s));
    QVERIFY(m_log.contains(m_messages.at(0)));
    QVERIFY(m_log.contains(m_messages.at(1)));
}

void TstOpenProjectFrm::cellColoursBandEveryFourthRow_data()
{
    QTest::addColumn<int>("screenRow");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("font");
    QTest::addColumn<QColor>("background");
    QTest::newRow("top-row") << 0 << false << QColor(Qt::black) << QColor(Qt::white);
    // Counting screen rows from 0, rows 3 and 7 get the tinted background while rows 0 and 4 stay
    // white, so every fourth row is banded.
    QTest::newRow("fourth-row") << 3 << false << QColor(Qt::black) << QColor(0xFF, 0xFF, 0xE1);
    QTest::newRow("eighth-row") << 7 << false << QColor(Qt::black) << QColor(0xFF, 0xFF, 0xE1);
    QTest::newRow("fifth-row") << 4 << false << QColor(Qt::black) << QColor(Qt::white);
    // A selected row gets white text and an invalid background colour, which leaves the view's
    // highlight to paint the cell.
    QTest::newRow("selected-keeps-highlight") << 3 << true << QColor(Qt::white) << QColor();
}

void TstOpenProjectFrm::cellColoursBandEveryFourthRow()
{
    QFETCH(int, screenRow);
    QFETCH(bool, selected);
    QFETCH(QColor, font);
    QFETCH(QColor, background);
    QColor f;
    QColor b;
    // Static, so no dialog or data is needed. The colours come back through the two reference
    // arguments.
    TOpenProjectFrm::dbGridProjectsCalcCellColors(screenRow, selected, f, b);
    QCOMPARE(f, font);
    QCOMPARE(b, background);
}

// Generates main() and creates the QApplication that the widget tests need. The moc include below
// is required because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TstOpenProjectFrm)

#include "tst_openprojectfrm.moc"
