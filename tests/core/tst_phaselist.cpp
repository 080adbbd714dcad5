/*
 * Tests the phase list helpers against small Paradox projects written into a temporary folder.
 * Most tests write phase.db and Toff_prd.db with writeProject, then bindProject points a query at
 * that folder through a database alias and loads the checklist statement. PhaseList::fill then
 * fills a TExportRec, and the test checks its count, sort order, selected index and link, and
 * exported marks. init and cleanup create and destroy the folder, session, database and query for
 * every test function. The remaining tests call reset, select, entryText, bindPhase and the three
 * grid statements without going through the checklist.
 */
#include "worktables/phaselist.h"
#include "base/settings/apprec.h"
#include "base/failure.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One phase to write into phase.db, together with the number of takeoff lines in Toff_prd.db that
// refer to it.
struct PhaseRow
{
    // Phase key, written to LINK_PHS in both tables.
    int link;
    QString name;
    QString desct;
    int lines;    // takeoff lines of the phase
};

// A project folder holding only what the phase list reads: phase.db and Toff_prd.db.
void writeProject(const QString &folder, const QList<PhaseRow> &phases)
{
    using paradox::FieldType;
    paradox::TableWriter phaseTable(folder, QStringLiteral("phase.db"),
                                    {{QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                                     {QStringLiteral("NAME"), FieldType::Alpha, 20},
                                     {QStringLiteral("DESCT"), FieldType::Alpha, 40}},
                                    1);
    paradox::TableWriter lines(folder, QStringLiteral("Toff_prd.db"),
                               {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::Long, 4},
                                {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                                {QStringLiteral("QTY"), FieldType::Number, 8}},
                               1);
    // Line ids run on across all phases, so every takeoff line gets a unique LINK_TAKEOFFPRD; for
    // example, phases with 2 and then 1 lines get ids 1, 2 and then 3.
    int lineId = 0;
    for (const PhaseRow &phase : phases) {
        phaseTable.append({phase.link, phase.name, phase.desct});
        for (int i = 0; i < phase.lines; ++i)
            lines.append({++lineId, phase.link, 1.0 + i});
    }
    // Both writers are closed before the caller binds a query to the folder and reads the tables.
    phaseTable.close();
    lines.close();
}

// Phases are keyed 10, 11, … and named "Phase 1", "Phase 2", …, each with one line. For counts
// below ten the names sort in creation order, so the phase at list index i has link 10 + i, which
// restoresRememberedPhase relies on.
QList<PhaseRow> phasesNamed(int count)
{
    QList<PhaseRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({10 + i, QStringLiteral("Phase %1").arg(i + 1), QStringLiteral("Part %1").arg(i + 1), 1});
    return rows;
}

} // namespace

class TstPhaseList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsPhasesWithLinesByName();
    void restoresRememberedPhase_data();
    void restoresRememberedPhase();
    void marksExportedPhases();
    void noPhaseWithLinesListsNothing();
    void missingTableFailsWithEmptyList();
    void resetKeepsRememberedMarks();
    void selectOutsideListSelectsNothing();
    void gridStatementsRunOnWorkingTables();

private:
    // Recreated by init for each test; writeProject and the working-table creation use its path.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::Session> m_session;
    std::unique_ptr<db::Database> m_project;
    // Bound to ProjectAlias and loaded with the checklist statement by bindProject.
    std::unique_ptr<db::Query> m_checklist;

    // Call only after the project tables have been written, because the query is bound to the
    // folder's contents.
    void bindProject();
};

void TstPhaseList::init()
{
    // A new empty folder for every test, so tables from one test never reach another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_session = std::make_unique<db::Session>();
}

void TstPhaseList::cleanup()
{
    // The query and database hold the session by reference, so they are released before it; the
    // folder is removed last.
    m_checklist.reset();
    m_project.reset();
    m_session.reset();
    m_dir.reset();
}

void TstPhaseList::bindProject()
{
    // Registers the folder under the alias ProjectAlias in this session; the query below finds the
    // tables by that alias, not by the path.
    m_project = std::make_unique<db::Database>(QStringLiteral("ProjectAlias"), *m_session);
    m_project->Params() << QStringLiteral("Path=") + m_dir->path();
    m_checklist = std::make_unique<db::Query>(*m_session);
    m_checklist->setDatabaseName(QStringLiteral("ProjectAlias"));
    m_checklist->setSQL(PhaseList::checklistSql());
}

// Four phases, one of them with no lines. Only three should be listed, in the order attic, Base,
// Walls. Each entry reads "name - description", with the separator kept even when the description
// is empty.
void TstPhaseList::listsPhasesWithLinesByName()
{
    writeProject(m_dir->path(), {{7, QStringLiteral("Walls"), QStringLiteral("Second floor"), 2},
                                 {3, QStringLiteral("Base"), QStringLiteral("Ground floor"), 1},
                                 {5, QStringLiteral("Empty"), QStringLiteral("Nothing taken off"), 0},
                                 {9, QStringLiteral("attic"), QString(), 4}});
    bindProject();

    TExportRec rec;
    PhaseList::fill(rec, *m_checklist);

    QCOMPARE(rec.PhaseCount, 3);
    QCOMPARE(rec.Phases.size(), 3);
    // Names sort without regard to case; a phase without lines is not listed.
    QCOMPARE(PhaseList::entryText(rec, 0), QStringLiteral("attic - "));
    QCOMPARE(PhaseList::entryText(rec, 1), QStringLiteral("Base - Ground floor"));
    QCOMPARE(PhaseList::entryText(rec, 2), QStringLiteral("Walls - Second floor"));
    QCOMPARE(rec.Phases.at(1).Link_Phs, 3);
    QCOMPARE(rec.Phases.at(2).Link_Phs, 7);
    // fill closes the checklist query once it has read the phases.
    QVERIFY(!m_checklist->Active());
}

// Each row gives the phase count, the stored PhaseIndex and the index fill should settle on. Any
// stored index outside 0..count-1, negative or too large, falls back to the first phase.
void TstPhaseList::restoresRememberedPhase_data()
{
    QTest::addColumn<int>("phaseCount");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expectedIndex");

    QTest::newRow("fourth of five") << 5 << 3 << 3;
    QTest::newRow("beyond three selects the first") << 3 << 3 << 0;
    QTest::newRow("none stored selects the first") << 3 << -1 << 0;
    QTest::newRow("negative selects the first") << 2 << -7 << 0;
    QTest::newRow("last of three") << 3 << 2 << 2;
}

void TstPhaseList::restoresRememberedPhase()
{
    QFETCH(int, phaseCount);
    QFETCH(int, stored);
    QFETCH(int, expectedIndex);

    writeProject(m_dir->path(), phasesNamed(phaseCount));
    bindProject();

    TExportRec rec;
    rec.PhaseIndex = stored;
    PhaseList::fill(rec, *m_checklist);
    QCOMPARE(rec.PhaseIndex, expectedIndex);
    // The link follows the chosen index, because phasesNamed keys the phase at index i with 10 +
    // i.
    QCOMPARE(rec.LinkPhs, 10 + expectedIndex);
}

// Links 12, 15, 3 and 4 are named A to D, so they sort to A, B, C, D. The remembered "12" and " 3"
// mark A and C, which shows that a remembered entry with a leading space still matches.
void TstPhaseList::marksExportedPhases()
{
    writeProject(m_dir->path(), {{12, QStringLiteral("A"), QStringLiteral("a"), 1},
                                 {15, QStringLiteral("B"), QStringLiteral("b"), 1},
                                 {3, QStringLiteral("C"), QStringLiteral("c"), 1},
                                 {4, QStringLiteral("D"), QStringLiteral("d"), 1}});
    bindProject();

    TExportRec rec;
    // 99 no longer has lines: it stays remembered but marks nothing.
    rec.RecentPhases = {QStringLiteral("12"), QStringLiteral(" 3"), QStringLiteral("99")};
    PhaseList::fill(rec, *m_checklist);

    QList<bool> marks;
    for (const TPhaseRec &phase : rec.Phases)
        marks.append(phase.Exported);
    QCOMPARE(marks, (QList<bool>{true, false, true, false}));
    // fill does not remove remembered entries that match no listed phase.
    QCOMPARE(rec.RecentPhases.size(), 3);
}

// No phase has lines, so the list comes out empty whatever PhaseIndex held before.
void TstPhaseList::noPhaseWithLinesListsNothing()
{
    writeProject(m_dir->path(), {{1, QStringLiteral("A"), QStringLiteral("a"), 0},
                                 {2, QStringLiteral("B"), QStringLiteral("b"), 0}});
    bindProject();

    TExportRec rec;
    rec.PhaseIndex = 1;
    PhaseList::fill(rec, *m_checklist);
    QCOMPARE(rec.PhaseCount, 0);
    QVERIFY(rec.Phases.isEmpty());
    // The link is -1 even though PhaseIndex was 1 before fill, since there is no entry to select.
    QCOMPARE(rec.LinkPhs, -1);

    // The selector then has no entry; applying it selects nothing.
    QVERIFY(!PhaseList::select(rec, -1));
    QCOMPARE(rec.PhaseIndex, -1);
    QCOMPARE(rec.LinkPhs, -1);
}

// Without phase.db, fill throws Failure but still clears the earlier list and count and leaves the
// query closed.
void TstPhaseList::missingTableFailsWithEmptyList()
{
    // Only the takeoff lines: phase.db is missing.
    paradox::TableWriter lines(m_dir->path(), QStringLiteral("Toff_prd.db"),
                               {{QStringLiteral("LINK_PHS"), paradox::FieldType::Long, 4},
                                {QStringLiteral("QTY"), paradox::FieldType::Number, 8}});
    lines.append({1, 2.0});
    lines.close();
    bindProject();

    TExportRec rec;
    // A stale entry and count, so the test shows fill clears them even on failure.
    rec.Phases = {TPhaseRec{QStringLiteral("old"), QString(), 4, true}};
    rec.PhaseCount = 1;
    QVERIFY_THROWS_EXCEPTION(Failure, PhaseList::fill(rec, *m_checklist));
    QVERIFY(rec.Phases.isEmpty());
    QCOMPARE(rec.PhaseCount, 0);
    QVERIFY(!m_checklist->Active());
}

// reset clears the link, line and export counts, export name and phase list, but keeps PhaseIndex
// and RecentPhases, so a later fill can restore the selection and marks.
void TstPhaseList::resetKeepsRememberedMarks()
{
    TExportRec rec;
    rec.PhaseIndex = 4;
    rec.LinkPhs = 8;
    rec.ItemLines = 12;
    rec.PhaseCount = 5;
    rec.ExportCount = 3;
    rec.ExportName = QStringLiteral("Job_Phase");
    rec.RecentPhases = {QStringLiteral("8")};
    rec.Phases = {TPhaseRec{QStringLiteral("A"), QString(), 8, true}};

    PhaseList::reset(rec);
    QCOMPARE(rec.PhaseIndex, 4);
    QCOMPARE(rec.RecentPhases, QStringList{QStringLiteral("8")});
    QCOMPARE(rec.LinkPhs, -1);
    QCOMPARE(rec.ItemLines, 0);
    QCOMPARE(rec.PhaseCount, 0);
    QCOMPARE(rec.ExportCount, 0);
    QVERIFY(rec.ExportName.isEmpty());
    QVERIFY(rec.Phases.isEmpty());
}

// Selecting index 1 of two entries sets that entry's link. Index 2 is past the end, so select
// returns false, sets PhaseIndex and LinkPhs to -1, and entryText gives an empty string.
void TstPhaseList::selectOutsideListSelectsNothing()
{
    TExportRec rec;
    rec.Phases = {TPhaseRec{QStringLiteral("A"), QStringLiteral("a"), 21, false},
                  TPhaseRec{QStringLiteral("B"), QStringLiteral("b"), 22, false}};
    QVERIFY(PhaseList::select(rec, 1));
    QCOMPARE(rec.PhaseIndex, 1);
    QCOMPARE(rec.LinkPhs, 22);
    QVERIFY(!PhaseList::select(rec, 2));
    QCOMPARE(rec.PhaseIndex, -1);
    QCOMPARE(rec.LinkPhs, -1);
    QVERIFY(PhaseList::entryText(rec, 2).isEmpty());
    // A grid source lists the phase it is given.
    db::Query source(*m_session);
    source.setSQL(PhaseList::materialsSql());
    PhaseList::bindPhase(source, 22);
    // bindPhase puts the phase key into the statement's LinkPhs parameter.
    QCOMPARE(source.Parameters().ParamByName(QStringLiteral("LinkPhs")).Value(), QVariant(22));
}

void TstPhaseList::gridStatementsRunOnWorkingTables()
{
    // The statements as written must pass the engine's dialect (table names for aliases,
    // double-quoted strings, joins); empty working tables are enough to show that.
    using db::FieldType;
    // Creates an empty table in the folder with the given columns; string columns get size 40 and
    // all other types get size 0.
    const auto make = [this](const QString &name, const QList<std::pair<QString, FieldType>> &columns) {
        db::Table t(*m_session);
        t.setDatabaseName(m_dir->path());
        t.setTableName(name);
        for (const auto &[field, type] : columns) {
            db::FieldDef def;
            def.name = field;
            def.type = type;
            def.size = type == FieldType::String ? 40 : 0;
            t.FieldDefs().append(def);
        }
        t.CreateTable();
    };
    make(QStringLiteral("xTkItems"),
         {{"LINEID", FieldType::Integer}, {"QTY", FieldType::Float}, {"ITEM", FieldType::String},
          {"WIDTH", FieldType::Float}, {"HEIGHT", FieldType::Float}, {"DEPTH", FieldType::Float},
          {"SPECIFICATION", FieldType::String}, {"PHASE", FieldType::String}, {"LINK_LOC", FieldType::Integer},
          {"LINK_PHS", FieldType::Integer}});
    make(QStringLiteral("xLocation"), {{"LOCATION", FieldType::String}, {"LINK_LOC", FieldType::Integer}});
    make(QStringLiteral("xTkCosts"),
         {{"LINK_TAKEOFFPRD", FieldType::Integer}, {"GRPTYPE", FieldType::String}, {"QTY", FieldType::Float},
          {"LIBRARY", FieldType::String}, {"CATEGORY", FieldType::String}, {"CATEXPORT", FieldType::String},
          {"DESCT", FieldType::String}, {"UOM", FieldType::String}});

    // Each statement is opened for phase 1 against the empty tables. It must return no rows but
    // still expose the Link_Phs and Qty fields.
    for (const QStringList &sql : {PhaseList::takeoffSql(), PhaseList::materialsSql(), PhaseList::laborSql()}) {
        db::Query q(*m_session);
        // Here the query names the folder path directly rather than going through an alias.
        q.setDatabaseName(m_dir->path());
        q.setSQL(sql);
        PhaseList::bindPhase(q, 1);
        q.Open();
        QCOMPARE(q.RecordCount(), 0);
        QVERIFY(q.FindField(QStringLiteral("Link_Phs")));
        QVERIFY(q.FindField(QStringLiteral("Qty")));
    }
}

// Runs the test as a console application, without a GUI application object.
QTEST_GUILESS_MAIN(TstPhaseList)
#include "tst_phaselist.moc"
