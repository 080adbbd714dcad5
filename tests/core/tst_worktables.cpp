/*
 * Tests TDataModule1, which reads a project's Paradox tables and builds the working tables
 * xLocation, xTkCosts, xTkItems and xTkOptions in a separate work folder. The fixture's Project
 * type writes the project tables into a fresh temporary folder that init creates for each test,
 * and RecordingUi records every status, message, progress range and position the module reports.
 * The build helper writes the project, clears earlier working tables, resets the abort flag and
 * builds, in that order. Each test then reads the tables back through the same db::Session and
 * checks rows, structure, messages, progress and abort state. Faults reach a test either as a
 * thrown Failure or as a recorded message with the abort flag set.
 */
#include "tst_worktables_fixture.h"

#include "base/settings/apprec.h"
#include "base/failure.h"
#include "devtools/demo/demoproject.h"
#include "base/records/takeoffrec.h"
#include "worktables/datamodule.h"
#include "db/field.h"
#include "db/query.h"
#include "db/table.h"
#include "worktables/locationoutline.h"
#include "base/records/projrec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace worktablesfixture;

namespace {

// One row of a working table, by column name.
using Row = QVariantMap;

// Runs one SQL statement against the tables in folder and returns every row. Column names are
// upper-cased, so lookups do not depend on the letter case SQLite reports.
QList<Row> select(db::Session &session, const QString &folder, const QString &sql)
{
    db::Query query(session);
    query.setDatabaseName(folder);
    query.SQL() = QStringList{sql};
    query.Open();
    QList<Row> rows;
    // An empty result gives an empty list; the query is closed again before the rows are returned.
    for (query.First(); !query.Eof(); query.Next()) {
        Row row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.insert(query.Fields(i).FieldName().toUpper(), query.Fields(i).Value());
        rows.append(row);
    }
    query.Close();
    return rows;
}

// A working table's file, "<name>.db" in any letter case.
bool tableExists(const QString &folder, const QString &name)
{
    // Only files are listed, so a folder that carries a table's name does not count as that table.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return std::any_of(files.cbegin(), files.cend(), [&name](const QString &file) {
        return file.compare(name + QStringLiteral(".db"), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

// Fixture for the working-table builds; every member is recreated in init so no test sees
// another's files or settings.
class TstWorkTables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void locationPathWalk_data();
    void locationPathWalk();
    void locationTable_data();
    void locationTable();
    void locationPathCutAt250();
    void locationNamesTwiceUnderOneParentStopTheBuild_data();
    void locationNamesTwiceUnderOneParentStopTheBuild();

    void damagedFieldNameNamesTableAndField_data();
    void damagedFieldNameNamesTableAndField();
    void itemTable();
    void itemTableWithoutLines();
    void optionTable();
    void duplicateOptionAbortsOptionsOnly();

    void costTable_data();
    void costTable();
    void costTableWithoutCostTypeNeedsAllLabor();
    void costTableRecalcMessage();
    void costTableOddFirstCostType();
    void costTableOneCharacterCostType();
    void costTableProgress();
    void bulkAndRowCopiesAgree_data();
    void bulkAndRowCopiesAgree();

    void abortedBuildLeavesNoCostsAndDeletesItems();
    void secondProjectReplacesFirst();
    void clearKeepsOtherFiles();

    void projectRecord();
    void projectRecordDefaults();
    void projectRecordKeptWhenProjectTableMissing();
    void contactsKeptWhenClientTableMissing();

    void sampleProject_data();
    void sampleProject();

private:
    db::Session m_session;
    // Writes the project and runs a complete build; see the definition for the order of its steps.
    void build(Project project);

    // Held by pointer so that init can make a new folder for each test and cleanup can delete it
    // after the session is closed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    // The work folder that receives the working tables, kept apart from the project folder.
    QString m_work;
    TAppRec m_app;
    TTakeoffRec m_env;
    TProjRec m_projRec;
    // Records what the module reports: statuses, messages, progress ranges and positions, and
    // event-loop runs.
    RecordingUi m_ui;
    // Made last in init, from the settings, records, recorder and session above, and reset in
    // cleanup before any of those are touched.
    std::unique_ptr<TDataModule1> m_dm;
};

void TstWorkTables::init()
{
    // A new temporary folder per test, so project and work files never carry over.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_project = m_dir->filePath(QStringLiteral("Projects/JOB1"));
    m_work = m_dir->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_project));
    QVERIFY(QDir().mkpath(m_work));
    m_app = TAppRec();
    m_app.MyTemp = m_work;
    // All labor is included by default; the tests that cover first-kind labor only turn this off.
    m_app.IncLaborL1 = true;
    m_env = TTakeoffRec();
    // projectRecordDefaults expects the estimator to fall back to this user name when the project
    // names none.
    m_env.UserName = QStringLiteral("jdoe");
    m_env.ProjectPath = m_project;
    m_projRec = TProjRec();
    m_ui = RecordingUi();
    // The same TAppRec fills two constructor parameters.
    m_dm = std::make_unique<TDataModule1>(m_app, m_app, m_env, m_projRec, m_ui, m_session);
}

void TstWorkTables::cleanup()
{
    // Guarded because a failed QVERIFY in init returns before the module exists.
    if (m_dm)
        m_dm->ClearWorkingTables();
    m_dm.reset();
    // The session is closed before the temporary folder is deleted.
    m_session.Close();
    m_dir.reset();
}

void TstWorkTables::build(Project project)
{
    // Clearing comes after the write and before the build, so no table from an earlier build is
    // mixed with the new one.
    project.write(m_project);
    m_dm->ClearWorkingTables();
    // An earlier aborted build leaves the flag set, and abortedBuildLeavesNoCostsAndDeletesItems
    // shows that steps skip their work while it is set.
    m_dm->setBuildAborted(false);
    m_dm->BuildWorkingTables();
}

void TstWorkTables::locationPathWalk_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("nodeTrunc");
    QTest::addColumn<QString>("expected");

    QTest::newRow("top") << 1 << false << 10 << "Building";
    QTest::newRow("nested") << 3 << false << 10 << "Building\\Second Floor\\Staff Room";
    // With cut on, each name is cut to nodeTrunc characters: Building, Second Floor and Staff Room
    // become Buil, Seco and Staf.
    QTest::newRow("nested-cut") << 3 << true << 4 << "Buil\\Seco\\Staf";
    // With cut off, nodeTrunc has no effect.
    QTest::newRow("cut-off-ignores-trunc") << 3 << false << 4 << "Building\\Second Floor\\Staff Room";
    // The parent link 99 names no location, so the walk stops there and the orphan counts as a
    // top-level location.
    QTest::newRow("orphan-is-top") << 4 << false << 10 << "Orphan Wing";
    // 5's parent is 6 and 6's parent is 5. The walk adds 6, finds 5 again and stops, so the path
    // reads Loop B then Loop A.
    QTest::newRow("loop-ends") << 5 << false << 10 << "Loop B\\Loop A";
    // A location that is its own parent gives just its own name.
    QTest::newRow("self-parent") << 7 << false << 10 << "Self";
    // An unknown link gives an empty path.
    QTest::newRow("unknown-link") << 42 << false << 10 << "";
}

void TstWorkTables::locationPathWalk()
{
    QFETCH(int, link);
    QFETCH(bool, cut);
    QFETCH(int, nodeTrunc);
    QFETCH(QString, expected);

    LocationOutline outline;
    outline.add(1, {0, true, QStringLiteral("Building")});
    outline.add(2, {1, true, QStringLiteral("Second Floor")});
    outline.add(3, {2, true, QStringLiteral("Staff Room")});
    outline.add(4, {99, true, QStringLiteral("Orphan Wing")});
    outline.add(5, {6, true, QStringLiteral("Loop A")});
    outline.add(6, {5, true, QStringLiteral("Loop B")});
    outline.add(7, {7, true, QStringLiteral("Self")});
    // The path runs from the top down, with its parts joined by single backslashes.
    QCOMPARE(BuildLocationPath(link, nodeTrunc, cut, outline), expected);
}

void TstWorkTables::locationTable_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("nodeTrunc");
    QTest::addColumn<QString>("roomPath");
    QTest::addColumn<QString>("orphanPath");

    // Without a flat outline, the names stay whole even though nodeTrunc is 8.
    QTest::newRow("full-names") << false << 8 << "Building\\Second Floor\\Staff Room" << "Orphan Wing";
    // Flat cuts each part to 8 characters. Building is exactly 8 and stays whole; Second Floor,
    // Staff Room and Orphan Wing are cut.
    QTest::newRow("flat-cut-to-8") << true << 8 << "Building\\Second F\\Staff Ro" << "Orphan W";
}

void TstWorkTables::locationTable()
{
    QFETCH(bool, flat);
    QFETCH(int, nodeTrunc);
    QFETCH(QString, roomPath);
    QFETCH(QString, orphanPath);
    // FlatLocation turns the cut on and NodeTrunc sets its length.
    m_app.FlatLocation = flat;
    m_app.NodeTrunc = nodeTrunc;
    build(Project::standard());
    QVERIFY(!m_dm->BuildAborted());

    // Read in the table's link order (descending), as the path pass walks it.
    db::Table table(m_session);
    table.setDatabaseName(m_work);
    table.setTableName(QStringLiteral("xLocation"));
    // This index is the descending one checked below, which is why the links come back from 6 down
    // to 1.
    table.setIndexName(QStringLiteral("LINK_LOCATION"));
    table.Open();
    QList<int> links;
    QHash<int, Row> byLink;
    for (table.First(); !table.Eof(); table.Next()) {
        Row row;
        for (int i = 0; i < table.FieldCount(); ++i)
            row.insert(table.Fields(i).FieldName(), table.Fields(i).Value());
        links.append(row.value(QStringLiteral("LINK_LOC")).toInt());
        byLink.insert(links.last(), row);
    }
    const QList<db::FieldDef> fields = table.FieldDefs();
    const QList<db::IndexDef> indexes = table.IndexDefs();
    table.Close();

    // The standard project holds six locations.
    QCOMPARE(links, (QList<int>{6, 5, 4, 3, 2, 1}));
    QCOMPARE(byLink[3].value(QStringLiteral("WIDEPATH")).toString(), roomPath);
    QCOMPARE(byLink[3].value(QStringLiteral("LOCATION")).toString(), QStringLiteral("Staff Room"));
    QCOMPARE(byLink[3].value(QStringLiteral("PARENT")).toInt(), 2);
    QCOMPARE(byLink[3].value(QStringLiteral("SECTION")).toString(), QStringLiteral("06 41 00"));
    QCOMPARE(byLink[1].value(QStringLiteral("WIDEPATH")).toString(), QStringLiteral("Building"));
    QCOMPARE(byLink[1].value(QStringLiteral("SCOPE")).toString(), QStringLiteral("Whole building"));
    QCOMPARE(byLink[1].value(QStringLiteral("DRAWING")).toString(), QStringLiteral("A-101"));
    QCOMPARE(byLink[4].value(QStringLiteral("WIDEPATH")).toString(), orphanPath);
    // From link 6 the walk adds its parent 5, meets 6 again and stops.
    QCOMPARE(byLink[6].value(QStringLiteral("WIDEPATH")).toString(), QStringLiteral("Loop A\\Loop B"));

    QStringList names;
    for (const db::FieldDef &def : fields)
        names.append(def.name + QLatin1Char(':') + QString::number(def.size));
    // Sizes of the texts follow the project's Location.db (NAME 40, DRAWING and SECTION 20).
    QCOMPARE(names, (QStringList{"PARENT:0", "LOCATION:40", "LINK_LOC:0", "LINK_LEVEL:0", "DRAWING:20",
                                 "SECTION:20", "SCOPE:1", "WIDEPATH:250"}));
    // Two indexes: a primary key on PARENT and LOCATION, which makes a repeated name under one
    // parent a key violation, and a descending one.
    QCOMPARE(indexes.size(), 2);
    QCOMPARE(indexes.at(0).fieldList(), (QStringList{"PARENT", "LOCATION"}));
    QVERIFY(indexes.at(0).options & db::ixPrimary);
    QVERIFY(indexes.at(1).options & db::ixDescending);

    // Counted 0 to count - 1, the last text always shown.
    QVERIFY(m_ui.statuses.contains(QStringLiteral("Building the location outline: location 5 of 6")));
}

void TstWorkTables::locationPathCutAt250()
{
    Project project = Project::standard();
    TableRows &locations = project["Location.db"];
    // The standard locations are replaced by a single chain seven levels deep.
    locations.rows.clear();
    // Seven levels of 39-character names: 7 * 39 + 6 separators = 279 characters.
    for (int level = 1; level <= 7; ++level) {
        // Level n is 38 copies of the letter that follows 'a' by n, then the digit n, so every
        // name is 39 characters and level 1 is all b's.
        locations.add({{"LINK_LOC", level}, {"PARENT", level - 1},
                       {"NAME", QString(38, QLatin1Char('a' + level)) + QString::number(level)}});
    }
    build(project);
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT WIDEPATH FROM xLocation WHERE LINK_LOC = 7"));
    QCOMPARE(rows.size(), 1);
    const QString path = rows.first().value(QStringLiteral("WIDEPATH")).toString();
    // Cut to WIDEPATH's 250 characters. Six names and six separators take 240, leaving 10
    // characters of the seventh name.
    QCOMPARE(path.size(), 250);
    // The cut falls at the end: the path still starts with the top level's full name and its
    // separator.
    QVERIFY(path.startsWith(QString(38, QLatin1Char('b')) + QStringLiteral("1\\")));
}

void TstWorkTables::locationNamesTwiceUnderOneParentStopTheBuild_data()
{
    QTest::addColumn<int>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The message names the parent's path and both location links.
    QTest::newRow("nested") << 2 << "Staff Room"
                            << "Key violation in table XLOCATION: two locations named \"Staff Room\" lie under "
                               "\"Building\\Second Floor\" (location links 3 and 8). Rename one of them in Quantra.";
    QTest::newRow("top-level") << 0 << "Building"
                               << "Key violation in table XLOCATION: two locations named \"Building\" lie at the top "
                                  "level (location links 1 and 8). Rename one of them in Quantra.";
}

void TstWorkTables::locationNamesTwiceUnderOneParentStopTheBuild()
{
    QFETCH(int, parent);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Project project = Project::standard();
    // Link 8 repeats a name under the same parent, so its row collides with the PARENT and
    // LOCATION key.
    project["Location.db"].add({{"LINK_LOC", 8}, {"PARENT", parent}, {"NAME", name}});
    // Written directly rather than through build: the work folder from init is still empty.
    project.write(m_project);
    m_dm->setBuildAborted(false);
    try {
        m_dm->BuildWorkingTables();
        // Reached only if the build did not throw.
        QFAIL("the build went on");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), expected);
    }
    // The failure stops the build before the cost and item steps create their tables.
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKCOSTS")));
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKITEMS")));
}

void TstWorkTables::damagedFieldNameNamesTableAndField_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("missing");
    // Each row names the table file, the field to damage in its header, and the column as the
    // build's SQL spells it, with the T. alias.
    QTest::newRow("takeoff-lines") << "toff_prd.db" << QByteArray("LINK_LOC") << "T.Link_Loc";
    QTest::newRow("cost-lines") << "TOFF_CST.db" << QByteArray("LINK_COST") << "T.Link_cost";
}

void TstWorkTables::damagedFieldNameNamesTableAndField()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, field);
    QFETCH(QString, missing);
    Project::standard().write(m_project);
    // The field's name in the table header is garbled; the records are whole.
    const QString fileName = paradox::Table::findFile(m_project, table);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // A field name in the header ends with a NUL byte, so searching for the name plus NUL finds
    // its header entry.
    const qsizetype at = bytes.indexOf(field + '\0');
    QVERIFY(at > 0);
    // Overwriting the second character leaves the header's layout and every record intact while
    // the name no longer matches.
    bytes[at + 1] = '\x7f';
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    m_dm->setBuildAborted(false);
    QString reported;
    try {
        m_dm->BuildWorkingTables();
    } catch (const Failure &failure) {
        reported = failure.message();
    }
    // The fault may be thrown or recorded as a message, so both are joined and searched together.
    reported += m_ui.messages.join(QLatin1Char('\n'));
    // Expected: SQLite's own error, a CRLF, then the file and the field name without its alias,
    // for example Link_Loc from T.Link_Loc.
    QVERIFY2(reported.contains(QStringLiteral("no such column: ") + missing + QStringLiteral("\r\nThe table ")
                               + QDir::toNativeSeparators(fileName) + QStringLiteral(" has no field ")
                               + missing.section(QLatin1Char('.'), 1)),
             qPrintable(reported));
}

void TstWorkTables::itemTable()
{
    build(Project::standard());
    // Ordered by LINEID so that row positions are fixed.
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT * FROM xTkItems ORDER BY LINEID"));
    QList<int> ids;
    for (const Row &row : rows)
        ids.append(row.value(QStringLiteral("LINEID")).toInt());
    // Lines whose product, library, phase or revision is missing are left out.
    QCOMPARE(ids, (QList<int>{1, 2, 3}));

    const Row &first = rows.at(0);
    // G1 keeps its surrounding blanks, while the same group appears trimmed inside SPECIFICATION.
    QCOMPARE(first.value(QStringLiteral("G1")).toString(), QStringLiteral("  Maple  "));
    // SPECIFICATION joins three group names with '|'.
    QCOMPARE(first.value(QStringLiteral("SPECIFICATION")).toString(), QStringLiteral("Maple|Doors|Blum"));
    QCOMPARE(first.value(QStringLiteral("ITEM")).toString(), QStringLiteral("Base Cabinet - 2 Doors"));
    QCOMPARE(first.value(QStringLiteral("EXPORT")).toString(), QStringLiteral("B2D"));
    QCOMPARE(first.value(QStringLiteral("CATEGORY")).toString(), QStringLiteral("Base Cabinets"));
    QCOMPARE(first.value(QStringLiteral("LIBRARY")).toString(), QStringLiteral("Casework"));
    QCOMPARE(first.value(QStringLiteral("SECTIONNAME")).toString(), QStringLiteral("Base"));
    QCOMPARE(first.value(QStringLiteral("PHASE")).toString(), QStringLiteral("Phase 1"));
    QCOMPARE(first.value(QStringLiteral("PHASETITLE")).toString(), QStringLiteral("Ground floor"));
    QCOMPARE(first.value(QStringLiteral("REVISION")).toString(), QStringLiteral("Rev 0"));
    QCOMPARE(first.value(QStringLiteral("REVISIONTITLE")).toString(), QStringLiteral("Tender"));
    QCOMPARE(first.value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("by the window"));
    QCOMPARE(first.value(QStringLiteral("WIDTH")).toDouble(), 36.0);
    QCOMPARE(first.value(QStringLiteral("QTY")).toDouble(), 1.0);
    QCOMPARE(first.value(QStringLiteral("LINK_LOC")).toInt(), 3);
    QCOMPARE(first.value(QStringLiteral("LINK_PROD")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("LINK_PHS")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("LINK_REV")).toInt(), 1);

    // A line with no groups gets None in each of the three places.
    QCOMPARE(rows.at(1).value(QStringLiteral("SPECIFICATION")).toString(), QStringLiteral("None|None|None"));
    QCOMPARE(rows.at(2).value(QStringLiteral("SPECIFICATION")).toString(), QStringLiteral("None|Doors|None"));
    // A description longer than the field is cut to its 40 characters.
    QCOMPARE(rows.at(2).value(QStringLiteral("ITEM")).toString(),
             QStringLiteral("Base Blind Corner Cabinet with Lazy Susa"));

    // The item step's first status, then its per-line counter, which ends at the number of lines.
    QVERIFY(m_ui.statuses.contains(QStringLiteral("Reading the takeoff lines")));
    QVERIFY(m_ui.statuses.contains(QStringLiteral("Reading takeoff line 3 of 3")));
}

void TstWorkTables::itemTableWithoutLines()
{
    Project project = Project::standard();
    // Options are emptied as well, so both steps run over nothing.
    project["toff_prd.db"].rows.clear();
    project["toff_opt.db"].rows.clear();
    build(project);
    QVERIFY(!m_dm->BuildAborted());
    // The item table is still created, just with no rows.
    QVERIFY(tableExists(m_work, QStringLiteral("XTKITEMS")));
    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xTkItems")).isEmpty());
    // The item step's range, then the option step's: both empty.
    QCOMPARE(m_ui.ranges.mid(m_ui.ranges.size() - 2), (QList<int>{0, 0}));
    // The progress position is reset to 0 at the end.
    QCOMPARE(m_ui.positions.last(), 0);
}

void TstWorkTables::optionTable()
{
    build(Project::standard());
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT * FROM xTkOptions"));
    QStringList seen;
    for (const Row &row : rows) {
        // Each option as LINEID/OPTID/NAME/EXPORT/OPTSTRVALUE/OPTVALUE.
        seen.append(QStringLiteral("%1/%2/%3/%4/%5/%6")
                        .arg(row.value(QStringLiteral("LINEID")).toInt())
                        .arg(row.value(QStringLiteral("OPTID")).toInt())
                        .arg(row.value(QStringLiteral("NAME")).toString(), row.value(QStringLiteral("EXPORT")).toString(),
                             row.value(QStringLiteral("OPTSTRVALUE")).toString())
                        .arg(row.value(QStringLiteral("OPTVALUE")).toDouble()));
    }
    // Options of symbols without an export code are not copied; rows are appended in the
    // order of the export code.
    QCOMPARE(seen.size(), 3);
    // ASHELVES sorts before ZHINGE, so it is the first row; the two ZHINGE rows are checked
    // without an order.
    QCOMPARE(seen.at(0), QStringLiteral("1/2/Shelves/ASHELVES//2"));
    QVERIFY(seen.contains(QStringLiteral("1/1/Hinge side/ZHINGE/Left/0")));
    QVERIFY(seen.contains(QStringLiteral("2/1/Hinge side/ZHINGE/Right/0")));
    QVERIFY(m_ui.statuses.contains(QStringLiteral("Reading the product options")));
    // The option counter ends at 3 of 3, the last status of the build.
    QCOMPARE(m_ui.statuses.last(), QStringLiteral("Reading product option 3 of 3"));
    QCOMPARE(m_ui.positions.last(), 0);
}

void TstWorkTables::duplicateOptionAbortsOptionsOnly()
{
    Project project = Project::standard();
    // An unkeyed option table may hold one line and symbol twice with different values;
    // both pass DISTINCT and collide on the working table's key.
    project["toff_opt.db"].layout.keyFieldCount = 0;
    project["toff_opt.db"].add({{"LINK_TAKEOFFPRD", 2}, {"LINK_SYMBOL", 1}, {"STR_VAL", "Left"}});
    build(project);
    // Only the option table is given up: one message, the option table deleted, the item and cost
    // tables kept.
    QVERIFY(m_dm->BuildAborted());
    QCOMPARE(m_ui.messages.size(), 1);
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKOPTIONS")));
    QVERIFY(tableExists(m_work, QStringLiteral("XTKITEMS")));
    QVERIFY(tableExists(m_work, QStringLiteral("XTKCOSTS")));
}

void TstWorkTables::costTable_data()
{
    QTest::addColumn<bool>("withCostType");
    QTest::addColumn<bool>("incLaborL1");
    QTest::addColumn<QStringList>("expected");

    // LINK_TAKEOFFPRD/GRPTYPE/GRPTYPE2/QTY/COST/QTY2/COST2/CATEXPORT/DESCT/UOM/WASTE
    QTest::newRow("costtype-all-labor")
        << true << true
        << QStringList{"1/C/M0/4/100/0/0/BASE/3/4 Maple Plywood/Each/12",
                       "1/C/M1/0/0/1/5/UnDefined/Shop supplies/Each/3",
                       "1/L/L0/2.5/80/0/0/LAB-ASSY/Cabinet assembly/Hour/-",
                       "2/L/L1/0/0/1/40/UnDefined/Delivery to site/Hour/-"};
    // Without IncLaborL1 the L1 labor line is left out, while the M1 material line stays.
    QTest::newRow("costtype-l0-labor-only")
        << true << false
        << QStringList{"1/C/M0/4/100/0/0/BASE/3/4 Maple Plywood/Each/12",
                       "1/C/M1/0/0/1/5/UnDefined/Shop supplies/Each/3",
                       "1/L/L0/2.5/80/0/0/LAB-ASSY/Cabinet assembly/Hour/-"};
    // Without COSTTYPE, material lines are M0 and labor lines take their product's type.
    QTest::newRow("no-costtype")
        << false << true
        << QStringList{"1/C/M0/4/100/0/0/BASE/3/4 Maple Plywood/Each/12",
                       "1/C/M0/1/5/0/0/UnDefined/Shop supplies/Each/3",
                       "1/L/L0/2.5/80/0/0/LAB-ASSY/Cabinet assembly/Hour/-",
                       "2/L/L1/0/0/1/40/UnDefined/Delivery to site/Hour/-"};
}

void TstWorkTables::costTable()
{
    QFETCH(bool, withCostType);
    QFETCH(bool, incLaborL1);
    QFETCH(QStringList, expected);
    m_app.IncLaborL1 = incLaborL1;
    build(Project::standard(withCostType));
    QVERIFY(m_ui.messages.isEmpty());
    QVERIFY(!m_dm->BuildAborted());

    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT * FROM xTkCosts"));
    QStringList seen;
    // Invalid or null values print as "-"; anything else uses db::displayText.
    const auto text = [](const QVariant &v) { return v.isValid() && !v.isNull() ? db::displayText(v) : QStringLiteral("-"); };
    for (const Row &row : rows) {
        QStringList parts;
        for (const char *column : {"LINK_TAKEOFFPRD", "GRPTYPE", "GRPTYPE2", "QTY", "COST", "QTY2", "COST2",
                                   "CATEXPORT", "DESCT", "UOM", "WASTE"})
            parts.append(text(row.value(QString::fromLatin1(column))));
        seen.append(parts.join(QLatin1Char('/')));
    }
    QCOMPARE(seen, expected);
    // No copy maps the project table's key (LINK): every row leaves it blank, and the
    // key copied with the structure lets them all in.
    for (const Row &row : rows)
        QVERIFY(row.value(QStringLiteral("LINK")).isNull());

    // The structure: the project's fields with the seventh replaced, then the seven added.
    db::Table costs(m_session);
    costs.setDatabaseName(m_work);
    costs.setTableName(QStringLiteral("xTkCosts"));
    costs.Open();
    QStringList names;
    for (int i = 0; i < costs.FieldCount(); ++i)
        names.append(costs.Fields(i).FieldName().toUpper());
    // The seventh field (index 6) is the two-character GRPTYPE2.
    QCOMPARE(costs.Fields(6).FieldName().toUpper(), QStringLiteral("GRPTYPE2"));
    QCOMPARE(costs.Fields(6).Size(), 2);
    // The seven columns added after the project's fields, in order.
    QCOMPARE(names.mid(names.size() - 7),
             (QStringList{"COST2", "LIBRARY", "CATEGORY", "CATEXPORT", "DESCT", "UOM", "WASTE"}));
    QCOMPARE(costs.FieldByName(QStringLiteral("LINK")).DataType(), db::FieldType::Integer);
    QCOMPARE(costs.FieldByName(QStringLiteral("COST2")).DataType(), db::FieldType::Currency);
    // The project table's key comes along; the copies leave it blank, which it allows.
    QVERIFY(!costs.IndexDefs().isEmpty());
    QVERIFY(costs.IndexDefs().first().options & db::ixPrimary);
    costs.Close();
}

void TstWorkTables::costTableWithoutCostTypeNeedsAllLabor()
{
    m_app.IncLaborL1 = false;
    Project project = Project::standard(false);
    project.write(m_project);
    m_dm->setBuildAborted(false);
    // The message quotes this label in the name of the setting.
    m_env.Labels.Labor2 = QStringLiteral("Site");
    // The L0 filter names a column the older table lacks: the build stops, and says what
    // reads such a project.
    try {
        m_dm->BuildWorkingTables();
        QFAIL("the build went on");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(),
                 QStringLiteral("no such column: T.CostType\r\nThe project's cost table (TOFF_CST.db) has no COSTTYPE "
                                "column: the project was made by an older Quantra. Turning on \"Include labor Site\" "
                                "(IncLaborL1) on the Project page of Preferences reads its labor lines."));
    }
    // The failure comes before the item step, so it leaves no item table.
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKITEMS")));

    // As the message says: with the setting on, the same project builds.
    m_app.IncLaborL1 = true;
    // The failed build leaves earlier tables and the abort state behind, so both are cleared
    // before the rebuild.
    m_dm->ClearWorkingTables();
    m_dm->setBuildAborted(false);
    m_dm->BuildWorkingTables();
    QVERIFY(!m_dm->BuildAborted());
    QVERIFY(tableExists(m_work, QStringLiteral("XTKITEMS")));
}

void TstWorkTables::costTableRecalcMessage()
{
    Project project = Project::standard();
    // A labor line without its cost type: the project was never recalculated.
    project["TOFF_CST.db"].rows[3].remove(QStringLiteral("COSTTYPE"));
    build(project);
    // The exact text shown, recorded as a message instead of being thrown.
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("Project needs ad Recalc prior to starting Quantradesk")});
    QVERIFY(m_dm->BuildAborted());

    // All four cost rows are still copied, even though the build is aborted.
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT GRPTYPE2, QTY, QTY2, CATEXPORT FROM xTkCosts"));
    QCOMPARE(rows.size(), 4);
    // Rows before the blank one were split; the blank one and the rest were not; every
    // blank cost code still became UnDefined.
    QCOMPARE(rows.at(1).value(QStringLiteral("QTY2")).toDouble(), 1.0);
    QVERIFY(rows.at(3).value(QStringLiteral("QTY2")).isNull());
    QCOMPARE(rows.at(3).value(QStringLiteral("QTY")).toDouble(), 1.0);
    QCOMPARE(rows.at(3).value(QStringLiteral("CATEXPORT")).toString(), QStringLiteral("UnDefined"));
    // The steps after it create their tables and delete them again.
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKITEMS")));
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKOPTIONS")));
    QVERIFY(tableExists(m_work, QStringLiteral("XTKCOSTS")));
}

void TstWorkTables::costTableOddFirstCostType()
{
    Project project = Project::standard();
    // The first line's cost type is not two characters long: the split is skipped without a word.
    project["TOFF_CST.db"].rows[0].insert(QStringLiteral("COSTTYPE"), QStringLiteral("M"));
    build(project);
    QVERIFY(m_ui.messages.isEmpty());
    // The build is aborted even though no message was shown.
    QVERIFY(m_dm->BuildAborted());
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT QTY, QTY2, CATEXPORT FROM xTkCosts"));
    // None of the four rows has QTY2 set.
    QCOMPARE(rows.size(), 4);
    for (const Row &row : rows)
        QVERIFY(row.value(QStringLiteral("QTY2")).isNull());
    // A blank cost code still becomes UnDefined even without the split.
    QCOMPARE(rows.at(1).value(QStringLiteral("CATEXPORT")).toString(), QStringLiteral("UnDefined"));
    // The abort removes the item table.
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKITEMS")));
}

void TstWorkTables::costTableOneCharacterCostType()
{
    Project project = Project::standard();
    // A one-character cost type on a line that the row-by-row split reaches (a blank cost
    // type further on sends the split that way): it has no second character, so the line
    // is not a first-kind one, as in the one-statement split.
    project["TOFF_CST.db"].rows[1].insert(QStringLiteral("COSTTYPE"), QStringLiteral("M"));
    project["TOFF_CST.db"].rows[3].remove(QStringLiteral("COSTTYPE"));
    build(project);
    const QList<Row> rows = select(m_session, m_work, QStringLiteral("SELECT GRPTYPE2, QTY, QTY2 FROM xTkCosts"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(1).value(QStringLiteral("GRPTYPE2")).toString(), QStringLiteral("M"));
    QCOMPARE(rows.at(1).value(QStringLiteral("QTY")).toDouble(), 0.0);
    QCOMPARE(rows.at(1).value(QStringLiteral("QTY2")).toDouble(), 1.0);
    // The blank cost type on the fourth line still gives the recalculation message.
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("Project needs ad Recalc prior to starting Quantradesk")});
}

void TstWorkTables::costTableProgress()
{
    build(Project::standard());
    // The cost step's first milestone; the item step's first status marks the end of the cost
    // step's part.
    const int start = int(m_ui.statuses.indexOf(QStringLiteral("Reading the material and labor costs: step 1 of 10")));
    QVERIFY(start >= 0);
    const int items = int(m_ui.statuses.indexOf(QStringLiteral("Reading the takeoff lines")));
    QVERIFY(items > start);
    // The milestones in order, each copy counting the project's cost lines in between.
    const QStringList step = m_ui.statuses.mid(start, items - start);
    const QStringList milestones{"Reading the material and labor costs: step 1 of 10", "Material costs read: step 5 of 10",
                                 "Labor costs read: step 8 of 10"};
    QStringList seen;
    for (const QString &text : step) {
        if (milestones.contains(text))
            seen.append(text);
        else
            QVERIFY2(QRegularExpression(QStringLiteral("^Reading the (material|labor) costs: cost line \\d+ of 6$"))
                         .match(text).hasMatch(), qPrintable(text));
    }
    QCOMPARE(seen, milestones);
    QVERIFY(step.contains(QStringLiteral("Reading the material costs: cost line 6 of 6")));
    QVERIFY(step.contains(QStringLiteral("Reading the labor costs: cost line 6 of 6")));
    // The cost step reports a progress range of 1000.
    QVERIFY(m_ui.ranges.contains(1000));
    // The cost step's positions stand between the location pass and the item step, rising
    // through the fixed points of its parts.
    const QList<int> all = m_ui.positions;
    // The first position at 1000 is where the cost step ends.
    const int endAt = int(all.indexOf(1000));
    QVERIFY(endAt > 0);
    int beginAt = endAt;
    // Walks back while the positions do not fall. The first fall marks where the location pass's
    // positions end.
    while (beginAt > 0 && all.at(beginAt - 1) <= all.at(beginAt))
        --beginAt;
    const QList<int> costs = all.mid(beginAt, endAt - beginAt + 1);
    QVERIFY(std::is_sorted(costs.cbegin(), costs.cend()));
    // The fixed points that the cost step's parts pass through.
    for (int point : {0, 200, 500, 600, 700, 800, 1000})
        QVERIFY2(costs.contains(point), qPrintable(QString::number(point)));
    // After the build, the progress position is back at 0.
    QCOMPARE(all.last(), 0);
    // The event loop ran at least twice during the build.
    QVERIFY(m_ui.eventRuns >= 2);
}

// Every stored value of the four working tables in row order, with its SQLite type.
QStringList dumpWorkingTables(db::Session &session, const QString &folder)
{
    QStringList dump;
    for (const QString &table : {QStringLiteral("xLocation"), QStringLiteral("xTkCosts"), QStringLiteral("xTkItems"),
                                 QStringLiteral("xTkOptions")}) {
        db::Table t(session);
        t.setDatabaseName(folder);
        t.setTableName(table);
        try {
            // A table that cannot be opened is listed as "none", so an absent table is part of the
            // comparison too.
            t.Open();
        } catch (const Failure &) {
            dump.append(table + QStringLiteral(": none"));
            continue;
        }
        QStringList columns;
        for (int i = 0; i < t.FieldCount(); ++i)
            columns.append(QStringLiteral("quote(%1)").arg(t.Fields(i).FieldName()));
        t.Close();
        db::Query query(session);
        query.setDatabaseName(folder);
        // All columns are joined with '|' into one column R, and rows are taken in rowid order,
        // which is the order they were inserted.
        query.SQL() = QStringList{QStringLiteral("SELECT %1 AS R FROM %2 ORDER BY rowid")
                                      .arg(columns.join(QStringLiteral(" || '|' || ")), table)};
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            dump.append(table + QStringLiteral(": ") + query.Fields(0).AsString());
        query.Close();
    }
    return dump;
}

void TstWorkTables::bulkAndRowCopiesAgree_data()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("standard") << "standard";
    QTest::newRow("no cost type column") << "no-costtype";
    QTest::newRow("not recalculated") << "recalc";
    QTest::newRow("odd first cost type") << "odd-first";
    QTest::newRow("texts and numbers to convert") << "convert";
    QTest::newRow("duplicate option") << "duplicate-option";
    QTest::newRow("labor of the first kind only") << "l0-only";
}

// The copies in one statement and the row-by-row copies make the same tables, value for
// value and row for row, and say the same.
void TstWorkTables::bulkAndRowCopiesAgree()
{
    QFETCH(QString, variant);
    // Every variant except no-costtype keeps the COSTTYPE column.
    Project project = Project::standard(variant != QLatin1String("no-costtype"));
    auto &costs = project["TOFF_CST.db"].rows;
    if (variant == QLatin1String("recalc")) {
        costs[3].remove(QStringLiteral("COSTTYPE"));
    } else if (variant == QLatin1String("odd-first")) {
        costs[0].insert(QStringLiteral("COSTTYPE"), QStringLiteral("M"));
    } else if (variant == QLatin1String("convert")) {
        // Money rounded to four places, an empty cost, names cut by characters (not bytes),
        // groups with white space that QString trims.
        costs[0].insert(QStringLiteral("COST"), 12.345678);
        costs[1].remove(QStringLiteral("COST"));
        costs[2].insert(QStringLiteral("QTY"), 1.0 / 3.0);
        // A description longer than the field, made of accented letters, so a cut counted in bytes
        // would differ from one counted in characters.
        project["material.db"].rows[0].insert(QStringLiteral("DESCT"),
                                              QStringLiteral("Érable ") + QString(60, QChar(0xE9)));
        project["prod_lib.db"].rows[0].insert(QStringLiteral("NAME"), QStringLiteral("Ébénisterie générale de Québec"));
        // A group cut at 20 characters with blanks before the cut, and one ending in a unit
        // separator, which is no white space.
        project["groups.db"].add({{"LINK_GROUP", 4}, {"NAME", "\v Hinges and more  x"}});
        project["groups.db"].add({{"LINK_GROUP", 5}, {"NAME", "Pulls\x1f"}});
        project["toff_prd.db"].rows[1].insert(QStringLiteral("LINK_CON"), 4);
        project["toff_prd.db"].rows[1].insert(QStringLiteral("LINK_HDW"), 5);
        // A tab and no-break spaces, which QString::trimmed treats as white space.
        project["groups.db"].rows[1].insert(QStringLiteral("NAME"), QStringLiteral("\t\u00A0Doors\u00A0"));
        // A group made only of blanks.
        project["groups.db"].rows[2].insert(QStringLiteral("NAME"), QStringLiteral("   "));
        project["product.db"].rows[1].insert(QStringLiteral("DESCT"), QString(50, QChar(0xC0)));
    } else if (variant == QLatin1String("duplicate-option")) {
        project["toff_opt.db"].layout.keyFieldCount = 0;
        project["toff_opt.db"].add({{"LINK_TAKEOFFPRD", 2}, {"LINK_SYMBOL", 1}, {"STR_VAL", "Left"}});
    } else if (variant == QLatin1String("l0-only")) {
        // First-kind labor only.
        m_app.IncLaborL1 = false;
    }

    build(project);
    const QStringList bulk = dumpWorkingTables(m_session, m_work);
    const QStringList bulkMessages = m_ui.messages;
    const bool bulkAborted = m_dm->BuildAborted();
    // More than four lines means at least one table held rows, not just four "none" lines.
    QVERIFY(bulk.size() > 4);

    const QString bulkLastStatus = m_ui.statuses.last();

    // A fresh recorder, so only the second build's messages are compared.
    m_ui = RecordingUi();
    // The same build again, this time copying row by row.
    m_dm->setBulkCopies(false);
    build(project);
    QCOMPARE(bulk, dumpWorkingTables(m_session, m_work));
    QCOMPARE(bulkMessages, m_ui.messages);
    QCOMPARE(bulkAborted, m_dm->BuildAborted());

    // The cost table built on a thread of its own beside the item and option tables.
    m_ui = RecordingUi();
    m_dm->setBulkCopies(true);
    m_dm->setParallelSteps(true);
    build(project);
    QCOMPARE(bulk, dumpWorkingTables(m_session, m_work));
    QCOMPARE(bulkMessages, m_ui.messages);
    QCOMPARE(bulkAborted, m_dm->BuildAborted());
    // The last status is compared only for a build that finished.
    if (!bulkAborted)
        QCOMPARE(m_ui.statuses.last(), bulkLastStatus);
}

void TstWorkTables::abortedBuildLeavesNoCostsAndDeletesItems()
{
    Project::standard().write(m_project);
    // A failure in an earlier step: the cost step does nothing, the item and option steps
    // create their tables and delete them again.
    db::Database *temp = &m_dm->TempDatabase;
    temp->Close();
    temp->Params() = QStringList{QStringLiteral("Path=") + m_work};
    temp->Open();
    m_dm->ProjectDatabase.Close();
    m_dm->ProjectDatabase.Params() = QStringList{QStringLiteral("Path=") + m_project};
    m_dm->ProjectDatabase.Open();
    // Set in advance to stand for a failure in an earlier step.
    m_dm->setBuildAborted(true);
    m_dm->BuildCostTable();
    m_dm->BuildItemTable();
    m_dm->BuildOptionTable();
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKCOSTS")));
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKITEMS")));
    QVERIFY(!tableExists(m_work, QStringLiteral("XTKOPTIONS")));
    // The cost step posts no status at all, while the item step still posts its first status.
    QVERIFY(!m_ui.statuses.contains(QStringLiteral("Reading the material and labor costs: step 1 of 10")));
    QVERIFY(m_ui.statuses.contains(QStringLiteral("Reading the takeoff lines")));
    // Skipping or deleting the tables shows no message.
    QVERIFY(m_ui.messages.isEmpty());
}

void TstWorkTables::secondProjectReplacesFirst()
{
    build(Project::standard());
    QVERIFY(tableExists(m_work, QStringLiteral("XTKCOSTS")));

    // A second project without locations or takeoff: nothing of the first may remain.
    Project second = Project::standard();
    second["Location.db"].rows.clear();
    second["toff_prd.db"].rows.clear();
    second["toff_opt.db"].rows.clear();
    second["TOFF_CST.db"].rows.clear();
    const QString otherProject = m_dir->filePath(QStringLiteral("Projects/JOB2"));
    QVERIFY(QDir().mkpath(otherProject));
    second.write(otherProject);
    m_dm->ClearWorkingTables();
    // Clearing leaves the work folder with no files at all, hidden ones included.
    QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The next build reads the second project's folder.
    m_env.ProjectPath = otherProject;
    m_dm->setBuildAborted(false);
    m_dm->BuildWorkingTables();
    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xLocation")).isEmpty());
    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xTkItems")).isEmpty());
    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xTkCosts")).isEmpty());
}

void TstWorkTables::clearKeepsOtherFiles()
{
    build(Project::standard());
    const auto touch = [this](const QString &name) {
        QFile file(m_work + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    // Files sharing a table's base name, in any letter case, with .PX or with no extension:
    // clearing removes them.
    touch(QStringLiteral("xtkitems.PX"));
    touch(QStringLiteral("XLocation"));
    // A hidden name, another base name and an unrelated file: these are kept.
    touch(QStringLiteral(".xTkCosts.db"));
    touch(QStringLiteral("xTkItemsOld.db"));
    touch(QStringLiteral("notes.txt"));
    QStringList kept{".xTkCosts.db", "notes.txt", "xTkItemsOld.db"};
#ifndef Q_OS_WIN // there one name is one file: no folder can take a table's name beside it
    QVERIFY(QDir(m_work).mkdir(QStringLiteral("xTkOptions.db")));
    kept.append(QStringLiteral("xTkOptions.db"));
#endif
    QFile readOnly(m_work + QStringLiteral("/XTKOPTIONS.MB"));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    // The owner may only read the file; clearing still removes it and reports nothing.
    readOnly.setPermissions(QFileDevice::ReadOwner);

    m_dm->ClearWorkingTables();
    // Sorted by name, to match the order of kept.
    QStringList left = QDir(m_work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, kept);
    QVERIFY(m_ui.messages.isEmpty());
}

void TstWorkTables::projectRecord()
{
    build(Project::standard());
    QCOMPARE(m_projRec.Estimator, QStringLiteral("Dana Estimator"));
    QCOMPARE(m_projRec.TableVer, QStringLiteral("3.1.0.7"));
    QCOMPARE(m_projRec.ClosingDate.date(), QDate(2024, 5, 17));
    QCOMPARE(m_projRec.ClosingTime.time(), QTime(14, 30));
    QCOMPARE(m_projRec.PlanDate.date(), QDate(2024, 4, 2));
    QCOMPARE(m_projRec.ProjectedStart.date(), QDate(2024, 6, 3));
    QCOMPARE(m_projRec.ProjectedDuration, 45);
    QCOMPARE(m_projRec.CostMaterial, 1250.5);
    QCOMPARE(m_projRec.CostLabor, 830.25);
    QCOMPARE(m_projRec.QtyLabor, 12.5);
    QCOMPARE(m_projRec.Tax2, 7.0);
    QCOMPARE(m_projRec.MuMaterial, 12);
    QCOMPARE(m_projRec.MuProfit, 8);
    QCOMPARE(m_projRec.MuLabor, 0);

    // Contacts are numbered 1 to 4, one for each LINK_CONTACT column.
    const TContactRec &one = m_projRec.Contacts[1];
    QCOMPARE(one.Link, 1);
    QCOMPARE(one.Name, QStringLiteral("Harbour Homes"));
    QCOMPARE(one.MainContact, QStringLiteral("Lee Park"));
    QCOMPARE(one.Address, QStringLiteral("12 Wharf St"));
    QCOMPARE(one.CityProv, QStringLiteral("Halifax, NS"));
    QCOMPARE(one.Postal, QStringLiteral("B3H 1A1"));
    QCOMPARE(one.Phone, QStringLiteral("902-555-0101"));
    QCOMPARE(one.Fax, QStringLiteral("902-555-0102"));
    // LINK_CONTACT2 blank: link -1, nothing found.
    QCOMPARE(m_projRec.Contacts[2].Link, -1);
    QCOMPARE(m_projRec.Contacts[2].Name, QString());
    QCOMPARE(m_projRec.Contacts[2].CityProv, QString());
    // A link that names no Client row keeps the link and empties the texts.
    QCOMPARE(m_projRec.Contacts[3].Link, 77);
    QCOMPARE(m_projRec.Contacts[3].Name, QString());
    // City and Prov both blank.
    QCOMPARE(m_projRec.Contacts[4].Name, QStringLiteral("No Address Ltd"));
    // Blank city and province are still joined with ", ".
    QCOMPARE(m_projRec.Contacts[4].CityProv, QStringLiteral(", "));
    QVERIFY(m_ui.messages.isEmpty());
}

void TstWorkTables::projectRecordDefaults()
{
    Project project = Project::standard();
    // A project row holding only the first contact link, so every other field takes its default.
    project["Project.db"].rows = {QVariantMap{{"LINK_CONTACT1", 2}}};
    build(project);
    // With no estimator on file, the user name set in init is used.
    QCOMPARE(m_projRec.Estimator, QStringLiteral("jdoe"));
    QCOMPARE(m_projRec.TableVer, QStringLiteral("0.0.0.0"));
    // The closing time defaults to 15:00 on a fixed base date in UTC, while the date fields
    // default to today.
    QCOMPARE(m_projRec.ClosingTime, QDateTime(QDate(1899, 12, 30), QTime(15, 0), Qt::UTC));
    QCOMPARE(m_projRec.ClosingDate.date(), QDate::currentDate());
    QCOMPARE(m_projRec.PlanDate.date(), QDate::currentDate());
    QCOMPARE(m_projRec.ProjectedStart.date(), QDate::currentDate());
    QCOMPARE(m_projRec.ProjectedDuration, 0);
    QCOMPARE(m_projRec.CostMaterial, 0.0);
    QCOMPARE(m_projRec.Contacts[1].Name, QStringLiteral("No Address Ltd"));
    // Contact links that are absent give -1.
    for (int n = 2; n <= 4; ++n)
        QCOMPARE(m_projRec.Contacts[n].Link, -1);
}

void TstWorkTables::projectRecordKeptWhenProjectTableMissing()
{
    build(Project::standard());
    QCOMPARE(m_projRec.Contacts[1].Name, QStringLiteral("Harbour Homes"));

    // The next project lacks Project.db: the message shows, the record keeps the last
    // project's values, and the build goes on.
    QVERIFY(QFile::remove(m_project + QStringLiteral("/Project.db")));
    m_dm->ClearWorkingTables();
    m_dm->setBuildAborted(false);
    m_ui.messages.clear();
    m_dm->BuildWorkingTables();
    QCOMPARE(m_ui.messages.size(), 1);
    // The message starts with the table name and a CRLF.
    QVERIFY(m_ui.messages.first().startsWith(QStringLiteral("Error opening project.db\r\n")));
    QCOMPARE(m_projRec.Estimator, QStringLiteral("Dana Estimator"));
    QCOMPARE(m_projRec.Contacts[1].Name, QStringLiteral("Harbour Homes"));
    // The build goes on and is not aborted.
    QVERIFY(!m_dm->BuildAborted());
    QVERIFY(tableExists(m_work, QStringLiteral("XTKITEMS")));
}

void TstWorkTables::contactsKeptWhenClientTableMissing()
{
    build(Project::standard());
    Project next = Project::standard();
    next["Project.db"].rows.first().insert(QStringLiteral("P_ESTIMATOR"), QStringLiteral("Sam Next"));
    next["Project.db"].rows.first().insert(QStringLiteral("LINK_CONTACT2"), 2);
    // Dropped from the fixture so the write does not recreate it, then deleted from the folder the
    // first build wrote.
    next.tables.remove(QStringLiteral("client.db"));
    QVERIFY(QFile::remove(m_project + QStringLiteral("/Client.db")));
    m_ui.messages.clear();
    build(next);
    // The contact links are read, their texts stay; the header after them is read anew.
    QCOMPARE(m_ui.messages.size(), 1);
    // The failure is reported as an error opening the item query.
    QVERIFY(m_ui.messages.first().startsWith(QStringLiteral("Error opening item query.\r\n")));
    QCOMPARE(m_projRec.Contacts[2].Link, 2);
    QCOMPARE(m_projRec.Contacts[2].Name, QString());
    QCOMPARE(m_projRec.Contacts[1].Name, QStringLiteral("Harbour Homes"));
    QCOMPARE(m_projRec.Estimator, QStringLiteral("Sam Next"));
}

void TstWorkTables::sampleProject_data()
{
    QTest::addColumn<bool>("withCostType");
    QTest::addColumn<bool>("incLaborL1");
    QTest::addColumn<bool>("flat");

    QTest::newRow("costtype-all-labor") << true << true << false;
    QTest::newRow("costtype-l0-labor-flat") << true << false << true;
    QTest::newRow("older-cost-table") << false << true << false;
}

void TstWorkTables::sampleProject()
{
    QFETCH(bool, withCostType);
    QFETCH(bool, incLaborL1);
    QFETCH(bool, flat);
    // A generated project of 400 lines; write returns how many locations and lines it made.
    demo::DemoProject::Setup setup;
    setup.title = QStringLiteral("Sample");
    setup.kind = demo::DemoProject::Kind::School;
    setup.lines = 400;
    setup.withCostType = withCostType;
    setup.secondContact = false;
    const demo::DemoProject::Counts counts = demo::DemoProject::write(m_project, setup);
    m_app.IncLaborL1 = incLaborL1;
    m_app.FlatLocation = flat;
    // The cut length that the flat path check below relies on.
    m_app.NodeTrunc = 6;
    m_dm->setBuildAborted(false);
    m_dm->BuildWorkingTables();
    // If the build aborted, the recorded messages are printed.
    QVERIFY2(!m_dm->BuildAborted(), qPrintable(m_ui.messages.join(QLatin1Char('\n'))));
    QVERIFY(m_ui.messages.isEmpty());

    const QList<Row> locations = select(m_session, m_work, QStringLiteral("SELECT LOCATION, WIDEPATH FROM xLocation"));
    QCOMPARE(locations.size(), counts.locations);
    for (const Row &row : locations) {
        const QStringList parts = row.value(QStringLiteral("WIDEPATH")).toString().split(QLatin1Char('\\'));
        // No path starts with a separator.
        QVERIFY(!parts.first().isEmpty());
        if (flat) {
            for (const QString &part : parts)
                QVERIFY(part.size() <= 6);
        }
        // The last part is the location's own name, cut when flat, so the name starts with it.
        QVERIFY(row.value(QStringLiteral("LOCATION")).toString().startsWith(parts.last()));
    }

    // Every copied line found its joins; the filtered ones are the sample's planted faults.
    const QList<Row> items = select(m_session, m_work, QStringLiteral("SELECT COUNT(*) AS N FROM xTkItems"));
    QVERIFY(items.first().value(QStringLiteral("N")).toInt() > 0);
    // Lines without their joins are filtered out, so the count can fall below the number of lines
    // written.
    QVERIFY(items.first().value(QStringLiteral("N")).toInt() <= counts.lines);
    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xTkItems WHERE SPECIFICATION = \"\"")).isEmpty());
    QVERIFY(!select(m_session, m_work, QStringLiteral("SELECT * FROM xTkOptions")).isEmpty());

    QVERIFY(select(m_session, m_work, QStringLiteral("SELECT * FROM xTkCosts WHERE CATEXPORT = \"\"")).isEmpty());
    // At least one cost line had no cost code and was given UnDefined.
    QVERIFY(!select(m_session, m_work, QStringLiteral("SELECT * FROM xTkCosts WHERE CATEXPORT = \"UnDefined\"")).isEmpty());
    const QList<Row> labor = select(m_session, m_work, QStringLiteral("SELECT WASTE FROM xTkCosts WHERE GRPTYPE = \"L\""));
    QVERIFY(!labor.isEmpty());
    // Labor rows carry no waste.
    for (const Row &row : labor)
        QVERIFY(row.value(QStringLiteral("WASTE")).isNull());
    const QList<Row> kinds = select(m_session, m_work, QStringLiteral("SELECT GRPTYPE2, QTY, COST, QTY2, COST2 FROM xTkCosts"));
    QVERIFY(!kinds.isEmpty());
    for (const Row &row : kinds) {
        const QString type = row.value(QStringLiteral("GRPTYPE2")).toString();
        QCOMPARE(type.size(), 2);
        // Second character 0 marks the first kind, which keeps QTY and COST and has nothing in
        // QTY2 and COST2; any other kind is the other way round.
        if (type.at(1) == QLatin1Char('0')) {
            QCOMPARE(row.value(QStringLiteral("QTY2")).toDouble(), 0.0);
            QCOMPARE(row.value(QStringLiteral("COST2")).toDouble(), 0.0);
        } else {
            QCOMPARE(row.value(QStringLiteral("QTY")).toDouble(), 0.0);
            QCOMPARE(row.value(QStringLiteral("COST")).toDouble(), 0.0);
        }
        // Without IncLaborL1, every labor row is L0.
        if (!incLaborL1 && row.value(QStringLiteral("GRPTYPE2")).toString().startsWith(QLatin1Char('L')))
            QCOMPARE(type, QStringLiteral("L0"));
    }
    // The sample has no second contact, so its link is -1.
    QCOMPARE(m_projRec.Contacts[2].Link, -1);
}

QTEST_GUILESS_MAIN(TstWorkTables)
#include "tst_worktables.moc"
