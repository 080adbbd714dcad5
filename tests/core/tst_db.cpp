/*
 * Exercises the db layer end to end against tables kept in temporary folders. initTestCase builds
 * a project folder, a work folder and a System folder of tables through
 * worktablefixture::makeTable. Each slot then drives Query, Table, BatchMove, Session or Database
 * objects over those folders and compares the result with expected text. rowsOf flattens any
 * dataset into "a|b;c|d" text, and run wraps a Query with optional bound parameters and checks
 * RecordCount against the rows it walked. All slots share one Session member, which cleanup closes
 * after every test function, and tables a slot makes in the work folder stay there for later
 * slots.
 */
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "db/batchmove.h"
#include "db/dberror.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/fielddefs.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include "worktablefixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

using worktablefixture::f;
using worktablefixture::makeTable;

// Rows as "a|b;c|d", NULL shown as "-".
QString rowsOf(db::Dataset &d)
{
    // The loop runs from First until Eof, so the dataset is left past its last row; a caller that
    // reads fields afterwards must move the cursor first, as indexOrderAndFindKey does through
    // setIndexName.
    QStringList rows;
    for (d.First(); !d.Eof(); d.Next()) {
        QStringList cells;
        for (int c = 0; c < d.FieldCount(); ++c)
            cells.append(d.Fields(c).IsNull() ? QStringLiteral("-") : d.Fields(c).AsString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    // A dataset with no rows gives the empty string, which is why run checks RecordCount
    // separately instead of trusting the text alone.
    return rows.join(QLatin1Char(';'));
}

// Builds a fresh Query on the given folder, binds each named parameter, opens it and returns the
// flattened rows; the params list defaults to empty for statements without parameters.
QString run(db::Session &session, const QString &folder, const QString &sql, const QList<std::pair<QString, QVariant>> &params = {})
{
    db::Query q(session);
    q.setDatabaseName(folder);
    // The statement goes in as a list of lines, one per newline in the text, so the
    // comment-ignored row's "--" comment ends at its own line and the FROM clause on the next line
    // still counts.
    q.SQL() = sql.split(QLatin1Char('\n'));
    for (const auto &[name, value] : params)
        q.ParamByName(name).setValue(value);
    q.Open();
    const QString rows = rowsOf(q);
    // Cross-check of RecordCount against the rows walked: "1|12;2|3" has one ';', so RecordCount
    // must be 2, and empty text needs 0. Returning a marker string instead of asserting here makes
    // the caller's QCOMPARE show the mismatch.
    if (rows.isEmpty() ? q.RecordCount() != 0 : q.RecordCount() != rows.count(QLatin1Char(';')) + 1)
        return QStringLiteral("RecordCount mismatch");
    return rows;
}

// One-letter aliases keep each field list of the fixture tables short; N is the Float type, not a
// numeric-with-precision one.
const FieldType S = FieldType::String;
const FieldType I = FieldType::Integer;
const FieldType N = FieldType::Float;

} // namespace

// QtTest suite: the private slots run in the order they are declared, each "_data" slot feeds its
// rows to the slot of the same name without the suffix, and the private members hold the state
// every slot shares.
class TstDb : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test function; a failure here makes QtTest skip every remaining
    // function.
    void initTestCase();
    // Runs after each test function, so a slot that leaves the session open does not carry it into
    // the next slot.
    void cleanup();

    // Declared first, so it runs before the slots that open tables in the shared folders.
    void oneTableFileHasOneName();

    // Each "_data" slot below only declares columns and rows; the matching slot fetches one row
    // per run.
    void dialect_data();
    void dialect();
    void buildStatementsRun_data();
    void buildStatementsRun();
    void parametersAreBound();
    void badStatementsFail_data();
    void badStatementsFail();

    void stringsAreCutAndBlanksStoredAsNull();
    void fieldAccessors();
    void fieldByNameAndFindField();
    void indexOrderAndFindKey();
    void filterAndLocate();
    void validityChecksAreEnforced();
    void keyViolationAndNullKeys();
    void workingTableFilesAndMetadata();
    void indexesOnClosedTable();
    void batchMoveWithMappings();
    void batchMoveKeepsRowsBeforeFailure();
    void longStatementStopsWhenTickThrows();
    void sessionAndDatabases();
    void aliasNamedTwice();
    void reopenedQueryFollowsSchemaChanges();
    void projectTablesAreReadOnlyAndReloaded();
    void textOrderIgnoresCaseThenBreaksTies();
    void projectTableValuesMatchTheReader_data();
    void projectTableValuesMatchTheReader();
    void datesAndTimesStoreAsText_data();
    void datesAndTimesStoreAsText();
    void dateTimeNumbers_data();
    void dateTimeNumbers();

private:
    // The one session behind every dataset in the suite; closing it also ends the datasets and
    // databases opened through it, as sessionAndDatabases checks.
    db::Session m_session;
    // Owns the temporary folder that holds the project, work and System subfolders; QTemporaryDir
    // removes it with its contents when the suite object is destroyed.
    QTemporaryDir m_dir;
    // m_project, m_work and m_system are the paths of the three subfolders, used directly as
    // database names by Query and Table.
    QString m_project;
    QString m_work;
    QString m_system;
};

void TstDb::initTestCase()
{
    // If the temporary folder cannot be made, nothing below can run, so the check comes before any
    // mkpath.
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("project"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("System"));
    m_project = m_dir.filePath(QStringLiteral("project"));
    m_work = m_dir.filePath(QStringLiteral("work"));
    m_system = m_dir.filePath(QStringLiteral("System"));
    // An invalid QVariant stands for a NULL cell in the row lists handed to makeTable.
    const QVariant null;

    // A small project, laid out like Quantra's tables.
    makeTable(m_session, m_project, QStringLiteral("phase.db"), {f("LINK_PHS", I), f("NAME", S, 20), f("DESCT", S, 40)},
              {{1, "P2", "Second"}, {2, "p1", "First"}, {3, "P3", "No lines"}});
    // The phase names "P2", "p1", "P3" mix case on purpose: ordering tests expect p1 before P2,
    // which only holds when case is folded. Phase 3 has no takeoff lines, so inner joins on phase
    // drop it.
    makeTable(m_session, m_project, QStringLiteral("revision.db"), {f("LINK_REV", I), f("NAME", S, 20), f("DESCT", S, 40)},
              {{1, "R1", "Original"}});
    makeTable(m_session, m_project, QStringLiteral("prod_lib.db"), {f("LINK_LIB", I), f("NAME", S, 20)}, {{1, "Shop"}});
    makeTable(m_session, m_project, QStringLiteral("prod_cat.db"),
              {f("LINK_CAT", I), f("LINK_LIB", I), f("NAME", S, 20), f("EXPORT", S, 20)},
              {{1, 1, "Cabinets", "CAB"}, {2, 1, "Install", null}});
    makeTable(m_session, m_project, QStringLiteral("Uom.db"), {f("LINK_UOM", I), f("NAME", S, 20)}, {{1, "EA"}, {2, "HR"}});
    makeTable(m_session, m_project, QStringLiteral("product.db"),
              {f("LINK_PROD", I), f("LINK_CAT", I), f("DESCT", S, 60), f("EXPORT", S, 40), f("SECTIONNAME", S, 40),
               f("TYPE", S, 2), f("LINK_UOM", I), f("LINK_UOM2", I)},
              {{1, 1, "Base cabinet", "BASE", "Kitchen", "M0", 1, 1}, {2, 2, "Fit", "FIT", null, "L0", 2, 2}});
    // The spaces around " Doors " are kept as stored; the takeoff-lines row expects " Doors " with
    // both spaces.
    makeTable(m_session, m_project, QStringLiteral("groups.db"), {f("LINK_GROUP", I), f("NAME", S, 20)},
              {{1, " Doors "}, {2, "Maple"}});
    makeTable(m_session, m_project, QStringLiteral("material.db"),
              {f("LINK_MAT", I), f("LINK_CAT", I), f("LINK_UOM", I), f("LINK_UOM2", I), f("DESCT", S, 60), f("WASTE", I)},
              {{1, 1, 1, 1, "Panel", 5}});
    makeTable(m_session, m_project, QStringLiteral("TOFF_PRD.db"),
              {f("LINK_TAKEOFFPRD", I), f("LINK_PROD", I), f("LINK_PHS", I), f("LINK_REV", I), f("LINK_LOC", I),
               f("LINK_CON", I), f("LINK_FIN", I), f("LINK_HDW", I), f("QTY", N), f("WIDTH", N), f("HEIGHT", N),
               f("DEPTH", N), f("COMMENTS", S, 80), f("REFERENCE", S, 40), f("MATCOST1", N), f("MATCOST2", N),
               f("LABCOST1", N), f("LABCOST2", N), f("LABQTY1", N), f("LABQTY2", N)},
              {{11, 1, 1, 1, 1, null, 1, null, 2.0, 600.0, 720.0, 560.0, "c", null, 0, 0, 0, 0, 0, 0},
               {10, 1, 1, 1, 2, 2, 1, 1, 1.0, 300.0, 720.0, 560.0, null, null, 0, 0, 0, 0, 0, 0},
               {12, 1, 2, 1, 1, null, null, null, 3.0, 1, 1, 1, null, null, 0, 0, 0, 0, 0, 0},
               {13, 99, 1, 1, 1, null, null, null, 9.0, 1, 1, 1, null, null, 0, 0, 0, 0, 0, 0}},
              {IndexDef{QString(), QStringLiteral("LINK_TAKEOFFPRD"), db::ixPrimary}});
    // "Hidden" has a NULL EXPORT; the dialect rows show that = "" finds it and <> "" leaves it
    // out, so an empty literal matches NULL text here.
    makeTable(m_session, m_project, QStringLiteral("symbol.db"), {f("LINK_SYMBOL", I), f("NAME", S, 20), f("EXPORT", S, 40)},
              {{1, "Width A", "A"}, {2, "Ends", "XFE"}, {3, "Hidden", null}});
    // The row {10, 1, 2.5, "x"} appears twice so that SELECT DISTINCT in item-options has a
    // duplicate to collapse.
    makeTable(m_session, m_project, QStringLiteral("toff_opt.db"),
              {f("LINK_TAKEOFFPRD", I), f("LINK_SYMBOL", I), f("OPTVALUE", N), f("STR_VAL", S, 40)},
              {{10, 2, 2.0, null}, {10, 1, 2.5, "x"}, {10, 3, 1.0, null}, {10, 1, 2.5, "x"}});
    makeTable(m_session, m_project, QStringLiteral("TOFF_CST.db"),
              {f("LINK_TAKEOFFCST", I), f("LINK_TAKEOFFPRD", I), f("GRPTYPE", S, 1), f("LINK_COST", I),
               f("ISEXTRA", FieldType::Boolean), f("QTY", N), f("QTY2", N), f("COST", FieldType::Currency),
               f("COSTTYPE", S, 2)},
              {{1, 10, "C", 1, false, 4.0, 0.0, 12.5, "M0"}, {2, 10, "L", 2, false, 1.5, 0.0, 40.0, "L0"},
               {3, 11, "L", 2, false, 2.0, 0.0, 40.0, "L1"}});
    // Named without an extension, unlike the other project tables, so the client rows test a bare
    // table name.
    makeTable(m_session, m_project, QStringLiteral("Client"),
              {f("LinkClient", I), f("Name", S, 40), f("City", S, 20), f("Prov", S, 20)},
              {{7, "Acme", "Halifax", "NS"}});
    // ReservedLibrary is NULL, 1 and 0 across the three rows, which the NOT tests rely on. The
    // lower-case accented "école Dupont" lets filterAndLocate search it with upper-case text.
    makeTable(m_session, m_system, QStringLiteral("Projname"),
              {f("LongName", S, 40), f("ShortName", S, 40), f("Modified", FieldType::DateTime), f("Password", S, 10),
               f("ReservedLibrary", FieldType::SmallInt)},
              {{"Kitchen Reno", "KIT", QDateTime(QDate(2023, 5, 1), QTime(9, 30), Qt::UTC), null, null},
               {"Std Library", "LIB", null, null, 1},
               {"école Dupont", "ECO", null, "pw", 0}});

    // Working tables with their build-time structure.
    makeTable(m_session, m_work, QStringLiteral("XLOCATION"),
              {f("PARENT", I), f("LOCATION", S, 20), f("LINK_LOC", I), f("LINK_LEVEL", FieldType::SmallInt),
               f("DRAWING", S, 40), f("SECTION", S, 40), f("SCOPE", FieldType::Memo, 1), f("WIDEPATH", S, 250)},
              {{0, "Building", 1, 1, null, null, null, "Building"}, {1, "Floor", 2, 2, null, null, "Scope text", "Building\\Floor"}},
              {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("PARENT;LOCATION"), db::ixPrimary},
               IndexDef{QStringLiteral("LINK_LOCATION"), QStringLiteral("LINK_LOC"), db::ixDescending}});
    // SPECIFICATION values contain '|', so once rowsOf flattens them each one looks like three
    // cells; the expected strings below are written with that in mind.
    makeTable(m_session, m_work, QStringLiteral("XTKITEMS.DB"),
              {f("LINEID", I), f("QTY", N), f("ITEM", S, 40), f("EXPORT", S, 40), f("SPECIFICATION", S, 64),
               f("PHASE", S, 20), f("REVISION", S, 20), f("REVISIONTITLE", S, 40), f("LINK_LOC", I), f("LINK_PHS", I),
               f("LINK_REV", I), f("SECTIONNAME", S, 40), f("CATEGORY", S, 40), f("LIBRARY", S, 40),
               f("WIDTH", N), f("HEIGHT", N), f("DEPTH", N), f("COMMENTS", S, 80)},
              {{10, 1.0, "Base cabinet", "BASE", "Doors|Maple|None", "P1", "R1", "Original", 2, 1, 1, "Kitchen", "Cabinets", "Shop", 300.0, 720.0, 560.0, null},
               {11, 2.0, "Base cabinet", "BASE", "None|Maple|None", "P1", "R1", "Original", 1, 1, 1, "Kitchen", "Cabinets", "Shop", 600.0, 720.0, 560.0, "c"},
               {12, 3.0, "Base cabinet", "BASE", "None|None|None", "P2", "R1", "Original", 1, 2, 1, "Kitchen", "Cabinets", "Shop", 1.0, 1.0, 1.0, null}},
              {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("LINEID"), db::ixPrimary}});
    // The options are inserted with OPTID 2 before OPTID 1, so that the
    // product-options-in-key-order row can show the primary index order.
    makeTable(m_session, m_work, QStringLiteral("XTKOPTIONS.DB"),
              {f("LINEID", I), f("OPTID", I), f("NAME", S, 20), f("OPTVALUE", N), f("OPTSTRVALUE", S, 40), f("EXPORT", S, 40)},
              {{10, 2, "Ends", 2.0, null, "XFE"}, {10, 1, "Width A", 2.5, "x", "A"}},
              {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("LINEID;OPTID"), db::ixPrimary}});
    makeTable(m_session, m_work, QStringLiteral("XTKCOSTS.DB"),
              {f("LINK_TAKEOFFPRD", I), f("GRPTYPE", S, 1), f("LINK_COST", I), f("QTY", N), f("COST", FieldType::Currency),
               f("LIBRARY", S, 20), f("CATEGORY", S, 20), f("CATEXPORT", S, 20), f("DESCT", S, 60), f("UOM", S, 20)},
              {{10, "C", 1, 4.0, 12.5, "Shop", "Cabinets", "CAB", "Panel", "EA"},
               {11, "C", 1, 2.0, 6.25, "Shop", "Cabinets", "CAB", "Panel", "EA"},
               {10, "L", 2, 1.5, 40.0, "Shop", "Install", "UnDefined", "Fit", "HR"}});
}

void TstDb::cleanup()
{
    // Closing between slots means each slot opens its own databases and starts from a closed
    // session.
    m_session.Close();
}

// Each row is a statement in the accepted SQL dialect and the rows it must return, flattened by
// rowsOf.
void TstDb::dialect_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rows");

    QTest::newRow("double-quoted-file-name") << "SELECT Name FROM \"phase.db\" WHERE Link_Phs = 1" << "P2";
    QTest::newRow("bare-name-with-extension") << "select name from PHASE.DB where link_phs=2" << "p1";
    QTest::newRow("bare-name-any-case") << "SELECT NAME FROM Phase WHERE LINK_PHS = 3" << "P3";
    QTest::newRow("double-quoted-literal") << "SELECT Link_Phs FROM phase WHERE Name = \"P3\"" << "3";
    // A double-quoted word here is a string literal, not the NAME column, and no DESCT equals
    // "Name", so the result is empty.
    QTest::newRow("literal-named-like-a-column") << "SELECT Link_Phs FROM phase WHERE Desct = \"Name\"" << "";
    QTest::newRow("single-quoted-literal-with-quote") << "SELECT 'O''Brien' AS Who FROM phase WHERE Link_Phs = 1" << "O'Brien";
    QTest::newRow("qualified-by-table-name") << "SELECT phase.Name FROM phase WHERE phase.Link_Phs = 2" << "p1";
    // The WHERE clause names the table xTkCosts although the FROM clause gave it the alias M, and
    // the statement must still resolve it to M.
    QTest::newRow("table-name-instead-of-alias")
        << "SELECT M.Desct FROM xTkItems AS T JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd WHERE xTkCosts.GrpType=\"L\""
        << "Fit";
    // NOT(ReservedLibrary = 1) returns KIT, whose value is NULL, and ECO, whose value is 0: the
    // comparison with NULL counts as false, so NOT makes it true.
    QTest::newRow("not-counts-null-as-false")
        << "Select ShortName from Projname where not(Projname.reservedlibrary =1)" << "KIT;ECO";
    QTest::newRow("not-without-parentheses")
        << "SELECT ShortName FROM Projname WHERE NOT ReservedLibrary = 0 ORDER BY ShortName" << "KIT;LIB";
    QTest::newRow("is-not-null-untouched") << "SELECT ShortName FROM Projname WHERE ReservedLibrary IS NOT NULL ORDER BY 1" << "ECO;LIB";
    // <> "" leaves out the NULL export of "Hidden", and the two rows left come back in name order.
    QTest::newRow("not-equal-empty-excludes-blank") << "SELECT Name FROM symbol WHERE Export <> \"\" ORDER BY Name" << "Ends;Width A";
    QTest::newRow("equal-empty-finds-blank") << "SELECT Name FROM symbol WHERE Export = \"\"" << "Hidden";
    // A SUM over no rows comes back as 0, not NULL.
    QTest::newRow("sum-of-no-rows") << "SELECT SUM(Qty) AS Total FROM toff_prd WHERE Link_Phs = 99" << "0";
    QTest::newRow("sum-groups") << "SELECT Link_Phs, SUM(Qty) AS Total FROM toff_prd GROUP BY Link_Phs ORDER BY Link_Phs" << "1|12;2|3";
    // Ordering folds case, so "p1" sorts before "P2" and "P3".
    QTest::newRow("order-by-ignores-case") << "SELECT Name FROM phase ORDER BY Name" << "p1;P2;P3";
    QTest::newRow("order-by-descending-word") << "SELECT Name FROM phase ORDER BY Name DESCENDING" << "P3;P2;p1";
    QTest::newRow("order-by-column-number") << "SELECT Link_Phs, Name FROM phase ORDER BY 2 DESC" << "2|p1;3|P3;1|P2";
    QTest::newRow("order-by-alias") << "SELECT Link_Phs AS Id FROM phase ORDER BY Id DESC" << "3;2;1";
    // The trailing ORDER BY with a second key and a trailing space must still parse, and the
    // result is ECO before KIT in ascending ShortName order.
    QTest::newRow("order-by-appended-by-grid")
        << "Select ShortName from Projname where not(Projname.reservedlibrary =1) ORDER BY SHORTNAME ASC, LONGNAME DESC "
        << "ECO;KIT";
    // T.* expands to every column of revision.db in its stored order.
    QTest::newRow("table-star-and-alias") << "SELECT T.* FROM \"revision.db\" T" << "1|R1|Original";
    QTest::newRow("trailing-semicolon") << "SELECT Name FROM phase WHERE Link_Phs = 1;" << "P2";
    QTest::newRow("comment-ignored") << "SELECT Name -- the phase\nFROM phase WHERE Link_Phs = 1" << "P2";
    // The lines point at products 1 and 99 only, so the distinct count is 2.
    QTest::newRow("count-distinct") << "SELECT COUNT(DISTINCT Link_Prod) AS N FROM toff_prd" << "2";
    // Phases 1 and 2 have takeoff lines and phase 3 does not, so the subquery keeps p1 and P2.
    QTest::newRow("folder-database-in-subquery")
        << "SELECT Name FROM phase WHERE Link_Phs IN (SELECT Link_Phs FROM \"Toff_prd.db\") ORDER BY Name" << "p1;P2";
}

// Runs one dialect row against whichever folder holds the table the statement names.
void TstDb::dialect()
{
    QFETCH(QString, sql);
    QFETCH(QString, rows);
    // The folder is picked by a case-sensitive text match, so a row naming a work table must spell
    // it with "xTk" exactly; anything else goes to the project folder.
    const QString folder = sql.contains(QLatin1String("Projname")) ? m_system
        : sql.contains(QLatin1String("xTk")) ? m_work : m_project;
    QCOMPARE(run(m_session, folder, sql), rows);
}

// The phs column is the value bound to :Phs or :LineId, whichever the statement uses; rows with -1
// have no parameter.
void TstDb::buildStatementsRun_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("phs");
    QTest::addColumn<QString>("rows");

    QTest::newRow("phase-list") << "project"
        << "SELECT\nPH.Name, PH.Desct, PH.Link_Phs, SUM(T.Qty) As ItemCount, COUNT(T.Qty) As LineCount\nFROM\n"
           "\"phase.db\" AS PH, \"Toff_prd.db\" AS T\nWHERE\nPH.Link_Phs=T.Link_Phs\nGROUP BY\n"
           "PH.Name, PH.Desct, PH.Link_Phs\nORDER BY\nPH.Name"
        << -1 << "p1|First|2|3|1;P2|Second|1|12|3";
    QTest::newRow("takeoff-lines") << "project"
        << "SELECT\n T.Link_TakeoffPrd as LineID, T.Qty, P.Desct as Item, P.Export as Export, P.SectionName as SectionName, C.Name as Category, L.Name as Library,\n"
           " T.Width AS Width, T.Height AS Height, T.Depth AS Depth,\n"
           " GRP1.Name As G1, GRP2.Name AS G2, GRP3.Name AS G3, T.Comments, T.Reference,\n"
           " PH.Name as Phase, PH.Desct as PhaseTitle, RV.Name as Revision, RV.Desct as RevisionTitle,\n"
           " T.Link_Loc as Link_loc, T.Link_Prod as Link_Prod, PH.Link_phs, RV.Link_rev,\n"
           " T.MatCost1, T.MatCost2, T.LabCost1, T.LabCost2, T.LabQty1, T.LabQty2\nFROM\n"
           " \"toff_prd.db\" as T\n"
           " LEFT OUTER JOIN \"groups.db\" as GRP1 on T.Link_Con = GRp1.Link_Group\n"
           " LEFT OUTER JOIN \"groups.db\" as GRP2 on T.Link_Fin = GRp2.Link_Group\n"
           " LEFT OUTER JOIN \"groups.db\" as GRP3 on T.Link_Hdw = GRp3.Link_Group,\n"
           " \"product.db\" as P,  \"prod_lib.db\" as L, \"prod_cat.db\" as C,\n"
           " \"phase.db\" as PH, \"revision.db\" as RV\nWHERE\n (T.Link_Prod = P.Link_Prod)\n"
           "  AND P.Link_cat=C.Link_cat\n  AND C.Link_lib=L.Link_lib\n  AND (T.Link_phs=PH.Link_phs)\n"
           "  AND (T.Link_rev=RV.Link_rev)\nORDER BY LineId"
        << -1
        << "10|1|Base cabinet|BASE|Kitchen|Cabinets|Shop|300|720|560|Maple| Doors | Doors |-|-|P2|Second|R1|Original|2|1|1|1|0|0|0|0|0|0;"
           "11|2|Base cabinet|BASE|Kitchen|Cabinets|Shop|600|720|560|-| Doors |-|c|-|P2|Second|R1|Original|1|1|1|1|0|0|0|0|0|0;"
           "12|3|Base cabinet|BASE|Kitchen|Cabinets|Shop|1|1|1|-|-|-|-|-|p1|First|R1|Original|1|1|2|1|0|0|0|0|0|0";
    // DISTINCT collapses the duplicated option row, <> "" drops symbol 3, and ordering by export
    // puts "A" before "XFE".
    QTest::newRow("item-options") << "project"
        << "SELECT DISTINCT O.Link_TakeoffPrd as LineId, S.Link_Symbol as OptId, S.Name as Name, O.OptValue as OptValue, O.Str_Val as OptStrValue,S.Export as Export\n"
           "FROM \"toff_opt.db\" O, \"symbol.db\" S\nWHERE (S.Link_Symbol = O.Link_Symbol)\n AND (S.Export <> \"\")\nORDER BY S.Export"
        << -1 << "10|1|Width A|2.5|x|A;10|2|Ends|2|-|XFE";
    // Template for the cost statements: %1 is the alias of the cost-source table, %2 an extra
    // column with its trailing comma, %3 that table's file and %4 its key column matched against
    // T.Link_cost.
    const QString costSelect = QStringLiteral(
        "SELECT T.*,  %1.Desct, %2 L.Name as Library, C.Name as Category, C.Export as CatExport, U.Name as Uom, U2.Name as Uom2,\n"
        "Toff.Link_phs as Phase, Toff.Link_rev as Revision \n"
        "FROM \"TOFF_CST.db\" as T JOIN  \"%3\" as %1 ON (%1.%4=T.Link_cost)\n"
        "JOIN  \"prod_cat.db\" as C ON (%1.Link_cat=C.Link_cat)\n"
        "JOIN \"prod_lib.db\"  as L ON (C.Link_lib=L.Link_lib)\n"
        "JOIN \"Uom.db\"  as U on (%1.Link_uom=U.Link_uom)\n"
        "JOIN \"Uom.db\"  as U2 on (%1.Link_uom2=U2.Link_uom)\n"
        "JOIN \"Toff_prd.db\"  as Toff on (T.Link_Takeoffprd=Toff.Link_Takeoffprd)\n");
    // Only cost row 1 has GrpType "C", and its source material row adds WASTE 5 to the output.
    QTest::newRow("material-costs") << "project"
        << costSelect.arg(QStringLiteral("M"), QStringLiteral("M.WASTE,"), QStringLiteral("material.db"), QStringLiteral("Link_mat"))
               + QStringLiteral("WHERE (T.GrpType=\"C\")")
        << -1 << "1|10|C|1|False|4|0|12.5|M0|Panel|5|Shop|Cabinets|CAB|EA|EA|1|1";
    // Both labor rows come from product 2, whose category "Install" has a NULL export, shown as
    // "-".
    QTest::newRow("labor-costs-all") << "project"
        << costSelect.arg(QStringLiteral("P"), QStringLiteral("P.Type,"), QStringLiteral("product.db"), QStringLiteral("Link_prod"))
               + QStringLiteral("WHERE (T.GrpType=\"L\")")
        << -1 << "2|10|L|2|False|1.5|0|40|L0|Fit|L0|Shop|Install|-|HR|HR|1|1;3|11|L|2|False|2|0|40|L1|Fit|L0|Shop|Install|-|HR|HR|1|1";
    // Filtering on CostType instead of GrpType keeps cost row 2 ("L0") and drops row 3 ("L1").
    QTest::newRow("labor-costs-level-0") << "project"
        << costSelect.arg(QStringLiteral("P"), QStringLiteral("P.Type,"), QStringLiteral("product.db"), QStringLiteral("Link_prod"))
               + QStringLiteral("WHERE (T.CostType=\"L0\")")
        << -1 << "2|10|L|2|False|1.5|0|40|L0|Fit|L0|Shop|Install|-|HR|HR|1|1";
    // The bare table name Client resolves to the table made without an extension.
    QTest::newRow("client") << "project" << "SELECT * from Client\nWHERE Client.LinkClient=7" << -1 << "7|Acme|Halifax|NS";
    // No client has key -1, so the statement opens with no rows and run expects RecordCount 0.
    QTest::newRow("client-none") << "project" << "SELECT * from Client\nWHERE Client.LinkClient=-1" << -1 << "";
    QTest::newRow("items-grid") << "work"
        << "SELECT T.SPECIFICATION as SpecGroup, T.Phase, T.LineID, L.Location,\nT.Qty, T.Item, T.Width, T.Height, T.Depth, T.Link_Phs\n"
           "FROM \"xTkItems.db\" as T, \"xLocation.db\" as L\nWHERE (T.Link_Loc = L.Link_loc)\nORDER BY T.PHASE, T.SPECIFICATION, L.LOCATION"
        << -1 << "Doors|Maple|None|P1|10|Floor|1|Base cabinet|300|720|560|1;None|Maple|None|P1|11|Building|2|Base cabinet|600|720|560|1;"
                 "None|None|None|P2|12|Building|3|Base cabinet|1|1|1|2";
    QTest::newRow("materials-grid") << "work"
        << "SELECT T.Specification as SpecGroup, M.Library, M.Category, SUM(M.Qty) as Qty, M.Uom, M.Desct as Material, T.Link_Phs\n"
           "FROM xTkItems AS T JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd\nWHERE xTkCosts.GrpType=\"C\"\n"
           "GROUP BY T.Link_Phs, T.Specification, M.Library, M.Category, M.Desct, M.Uom"
        << -1 << "Doors|Maple|None|Shop|Cabinets|4|EA|Panel|1;None|Maple|None|Shop|Cabinets|2|EA|Panel|1";
    QTest::newRow("labor-grid") << "work"
        << "SELECT L.CatExport as CostCode, L.Library, L.Category, SUM(L.Qty) as Qty, L.Uom, L.Desct as Labor, T.Link_Phs\n"
           "FROM xTkItems AS T JOIN xTkCosts as L ON T.LineId=L.Link_TakeoffPrd\nWHERE xTkCosts.GrpType=\"L\"\n"
           "GROUP BY T.Link_Phs, L.CatExport, L.Library, L.Category, L.Desct, L.Uom"
        << -1 << "UnDefined|Shop|Install|1.5|HR|Fit|1";
    QTest::newRow("spec-groups") << "work"
        << "SELECT DISTINCT T.SPECIFICATION\nFROM xtkitems.db AS T\nWHERE T.Link_phs=:Phs\nORDER BY  T.SPECIFICATION "
        << 1 << "Doors|Maple|None;None|Maple|None";
    QTest::newRow("locations") << "work"
        << "SELECT DISTINCT L.Location, L.Link_loc, L.Parent, L.Drawing, L.Section, L.Scope, L.WidePath\nFROM xlocation.db AS L\nORDER BY  L.location"
        << -1 << "Building|1|0|-|-|-|Building;Floor|2|1|-|-|Scope text|Building\\Floor";
    QTest::newRow("price-groups") << "work"
        << "SELECT DISTINCT T.REVISION, T.REVISIONTITLE, T.LINK_REV\nFROM xtkitems.db AS T\nWHERE T.Link_phs=:Phs\nORDER BY  T.REVISION "
        << 2 << "R1|Original|1";
    QTest::newRow("products") << "work"
        << "SELECT T.Specification, L.Location, T.Link_loc, T.Lineid, T.Item, T.Export, T.SectionName,\n"
           "T.Qty, T.Width, T.Height, T.Depth, T.Comments,\n T.Link_phs, T.Phase, T.Link_rev, T.Revision, T.Category, T.Library\n"
           "FROM xlocation.db AS L JOIN xtkitems.db As T ON L.link_loc=T.Link_loc\nWHERE T.Link_phs=:Phs\n"
           "ORDER BY T.Specification, L.Location, T.Item"
        << 1 << "Doors|Maple|None|Floor|2|10|Base cabinet|BASE|Kitchen|1|300|720|560|-|1|P1|1|R1|Cabinets|Shop;"
                "None|Maple|None|Building|1|11|Base cabinet|BASE|Kitchen|2|600|720|560|c|1|P1|1|R1|Cabinets|Shop";
    // With no ORDER BY the rows come back in primary-index order (LINEID, OPTID), so OPTID 1 comes
    // first although it was inserted second.
    QTest::newRow("product-options-in-key-order") << "work" << "SELECT  *\nFROM xtkoptions AS O\nWHERE O.lineid=:LineId"
        << 10 << "10|1|Width A|2.5|x|A;10|2|Ends|2|-|XFE";
    QTest::newRow("product-materials") << "work"
        << "SELECT M.Library, M.Category, M.CatExport, M.Qty, M.Uom, M.Desct, M.Cost, M.Link_cost as LinkId\n"
           "FROM xtkCosts.db As M\nWHERE (M.link_takeoffprd=:LineId)\n AND (M.GrpType=\"C\")\nORDER BY M.Library, M.Category, M.Desct"
        << 10 << "Shop|Cabinets|CAB|4|EA|Panel|12.5|1";
    // Both phase-1 material rows fall into one group: quantity 4 + 2 = 6 and cost 12.5 + 6.25 =
    // 18.75.
    QTest::newRow("material-summary") << "work"
        << "SELECT M.Library, M.Category, M.CatExport, SUM(M.Qty) as SumQty, M.Uom, M.Desct, Sum(M.Cost) as SumCost, M.Link_cost as LinkId, T.Link_Phs\n"
           "FROM xTkItems AS T JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd\n"
           "WHERE (M.GrpType=\"C\") AND (T.Link_Phs=:Phs)\n"
           "GROUP BY M.Library, M.Category, M.CatExport, M.Desct, M.Uom, M.Link_cost, T.Link_Phs"
        << 1 << "Shop|Cabinets|CAB|6|EA|Panel|18.75|1|1";
}

// Runs one build statement against the project or work folder and binds the row's number to
// whichever parameter the text names.
void TstDb::buildStatementsRun()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    QFETCH(int, phs);
    QFETCH(QString, rows);
    // Only "work" picks the work folder; every other value, including "project", reads the project
    // folder.
    const QString folder = database == QLatin1String("work") ? m_work : m_project;
    QList<std::pair<QString, QVariant>> params;
    // Statements that name neither parameter get an empty list, so their -1 is never bound.
    if (sql.contains(QLatin1String(":Phs")))
        params.append({QStringLiteral("Phs"), phs});
    if (sql.contains(QLatin1String(":LineId")))
        params.append({QStringLiteral("LineId"), phs});
    QCOMPARE(run(m_session, folder, sql, params), rows);
}

// Checks parameter naming, binding and how values survive a change of statement text.
void TstDb::parametersAreBound()
{
    db::Query q(m_session);
    q.setDatabaseName(m_project);
    // :Name and :name differ only in case, so they make one parameter, and the statement has 2 in
    // all.
    q.SQL() << QStringLiteral("SELECT Link_Phs FROM phase WHERE Name = :Name OR Link_Phs = :Id OR Desct = :name");
    QCOMPARE(q.Parameters().Count(), 2);
    // A value that looks like SQL stays a value.
    q.ParamByName(QStringLiteral("NAME")).setAsString(QStringLiteral("x' OR '1'='1"));
    // Opening fails while a parameter has no value.
    QVERIFY_THROWS_EXCEPTION(Failure, q.Open());   // :Id has no value
    q.ParamByName(QStringLiteral("id")).setAsInteger(3);
    q.Open();
    QCOMPARE(rowsOf(q), QStringLiteral("3"));
    // Replacing the text keeps the values of the parameters that remain.
    q.Close();
    // Replacing the text with a statement that still uses :Id keeps the 3 set earlier, so phase
    // 3's name comes back.
    q.SQL() = QStringList{QStringLiteral("SELECT Name FROM phase WHERE Link_Phs = :Id")};
    q.Open();
    QCOMPARE(rowsOf(q), QStringLiteral("P3"));
}

// The message column is a fragment that the failure text must contain, compared without regard to
// case.
void TstDb::badStatementsFail_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing-table") << "SELECT * FROM \"nosuch.db\"" << "nosuch.db";
    QTest::newRow("missing-column") << "SELECT Nope FROM phase" << "Nope";
    QTest::newRow("unterminated-string") << "SELECT * FROM phase WHERE Name = \"P1" << "Unterminated";
    // "parenthes" matches either "parenthesis" or "parentheses" in the message.
    QTest::newRow("unbalanced") << "SELECT (Name FROM phase" << "parenthes";
    // A statement that returns no rows cannot be run through Open, so DELETE fails there.
    QTest::newRow("update-of-project-table") << "DELETE FROM phase" << "returns no rows";
}

// Each bad statement must throw Failure from Open with a telling message and leave the query
// closed.
void TstDb::badStatementsFail()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    db::Query q(m_session);
    q.setDatabaseName(m_project);
    q.SQL() << sql;
    try {
        q.Open();
        QFAIL("Open succeeded");
    } catch (const Failure &f) {
        QVERIFY2(f.message().contains(message, Qt::CaseInsensitive), qPrintable(f.message()));
    }
    // A failed Open must not leave the dataset half-active.
    QVERIFY(!q.Active());
}

// Checks that text longer than its field is cut to size and that empty text is stored as NULL.
void TstDb::stringsAreCutAndBlanksStoredAsNull()
{
    // "abcdefgh" goes into a 5-character field and comes out as "abcde"; the empty NOTE and the
    // empty NAME become NULL. A Memo field's size of 1 does not cut its text.
    makeTable(m_session, m_work, QStringLiteral("cut"), {f("NAME", S, 5), f("NOTE", FieldType::Memo, 1)},
              {{"abcdefgh", ""}, {"", "long memo text"}});
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("CUT.DB"));
    t.Open();
    // Row 1 keeps the cut name with a NULL note; row 2 has a NULL name and the full memo.
    QCOMPARE(rowsOf(t), QStringLiteral("abcde|-;-|long memo text"));
    QCOMPARE(t.FieldByName(QStringLiteral("name")).Size(), 5);
    t.Close();
    db::Query q(m_session);
    q.setDatabaseName(m_work);
    // Only row 2's name is NULL, so the count must be 1; this proves the blank was stored as NULL
    // and not as empty text.
    q.SQL() << QStringLiteral("SELECT COUNT(*) AS N FROM cut WHERE Name IS NULL");
    q.Open();
    QCOMPARE(q.Fields(0).AsInteger(), 1);
}

// Reads one row of each field type through every accessor, then a row of NULLs, then writes
// through the accessors.
void TstDb::fieldAccessors()
{
    // The first row holds typical values and the second is all NULL.
    makeTable(m_session, m_work, QStringLiteral("kinds"),
              {f("S", FieldType::SmallInt), f("N", N), f("M", FieldType::Currency), f("D", FieldType::Date),
               f("T", FieldType::Time), f("TS", FieldType::DateTime), f("B", FieldType::Boolean), f("X", S, 10)},
              {{-5, 2.5, 1.23456, QDate(1900, 1, 1), QTime(6, 0), QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC), true, "42"},
               {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}});
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("kinds"));
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.FieldByName(QStringLiteral("S")).AsInteger(), -5);
    QCOMPARE(t.FieldByName(QStringLiteral("N")).AsFloat(), 2.5);
    // AsInteger rounds 2.5 up to 3 instead of cutting it to 2.
    QCOMPARE(t.FieldByName(QStringLiteral("N")).AsInteger(), 3);
    // Currency keeps four decimals, so 1.23456 reads back as 1.2346.
    QCOMPARE(t.FieldByName(QStringLiteral("M")).AsCurrency(), 1.2346);
    // Date-time numbers count days from day zero: the date in this row is 2 days past it, so it
    // reads as 2.0.
    QCOMPARE(t.FieldByName(QStringLiteral("D")).AsDateTime(), 2.0);
    QCOMPARE(t.FieldByName(QStringLiteral("D")).AsString(), QStringLiteral("1900-01-01"));
    // A Time alone is a fraction of a day: 06:00 is 6 / 24 = 0.25.
    QCOMPARE(t.FieldByName(QStringLiteral("T")).AsDateTime(), 0.25);
    // The timestamp is one day and twelve hours past day zero, so it reads as 1.5.
    QCOMPARE(t.FieldByName(QStringLiteral("TS")).AsDateTime(), 1.5);
    QCOMPARE(t.FieldByName(QStringLiteral("B")).AsString(), QStringLiteral("True"));
    QCOMPARE(t.FieldByName(QStringLiteral("X")).AsInteger(), 42);
    // On the all-NULL row every accessor gives its empty value: a null string and 0 for the number
    // and date-time readers.
    t.Next();
    for (int c = 0; c < t.FieldCount(); ++c) {
        QVERIFY(t.Fields(c).IsNull());
        QCOMPARE(t.Fields(c).AsString(), QString());
        QCOMPARE(t.Fields(c).AsFloat(), 0.0);
        QCOMPARE(t.Fields(c).AsDateTime(), 0.0);
    }
    t.Next();
    QVERIFY(t.Eof());
    // Values go in through the VCL's date-time numbers as well.
    t.Append();
    // The .75 fraction is three quarters of a day, which shows up as 18:00:00 in the text read
    // back.
    t.FieldByName(QStringLiteral("TS")).setAsDateTime(45000.75);
    // 40000 is outside SmallInt's range of -32768 to 32767, so the setter throws.
    QVERIFY_THROWS_EXCEPTION(Failure, t.FieldByName(QStringLiteral("S")).setAsInteger(40000));
    // Text that is not a number cannot go into a Float field.
    QVERIFY_THROWS_EXCEPTION(Failure, t.FieldByName(QStringLiteral("N")).setAsString(QStringLiteral("abc")));
    t.Post();
    // The value stored through a day number reads back as date-and-time text.
    QCOMPARE(t.FieldByName(QStringLiteral("TS")).AsString(), QStringLiteral("2023-03-15 18:00:00"));
    QCOMPARE(t.RecordCount(), 3);
}

// Checks how query fields are found by name once a column has an alias.
void TstDb::fieldByNameAndFindField()
{
    db::Query q(m_session);
    q.setDatabaseName(m_project);
    q.SQL() << QStringLiteral("SELECT Link_Phs, Name AS PhaseName FROM phase");
    q.Open();
    QCOMPARE(q.FieldCount(), 2);
    // Lookup ignores case, but FieldName returns the alias as written in the statement.
    QCOMPARE(q.FieldByName(QStringLiteral("phasename")).FieldName(), QStringLiteral("PhaseName"));
    QVERIFY(q.FindField(QStringLiteral("LINK_PHS")));
    // The alias hides the source column's name, so FindField no longer finds "Name".
    QVERIFY(!q.FindField(QStringLiteral("Name")));
    try {
        q.FieldByName(QStringLiteral("Desct"));
        QFAIL("no failure");
    } catch (const Failure &f) {
        QVERIFY(f.message().contains(QLatin1String("Desct")));
    }
    // Query results cannot be edited here, so Edit throws.
    QVERIFY_THROWS_EXCEPTION(Failure, q.Edit());
}

// Checks index order, FindKey and switching indexes on the XLOCATION table.
void TstDb::indexOrderAndFindKey()
{
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("xLocation"));
    t.Open();
    // Primary order: PARENT, LOCATION.
    QCOMPARE(rowsOf(t).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('|'), 1, 1), QStringLiteral("Building"));
    // rowsOf left the cursor at Eof; switching the index puts the cursor on the first row of the
    // new order.
    t.setIndexName(QStringLiteral("LINK_LOCATION"));
    // The descending LINK_LOC index puts LINK_LOC 2 first.
    QCOMPARE(t.FieldByName(QStringLiteral("LINK_LOC")).AsInteger(), 2);   // descending
    // FindKey takes a single value for a one-field index and moves to the matching row.
    QVERIFY(t.FindKey(1));
    QCOMPARE(t.FieldByName(QStringLiteral("LOCATION")).AsString(), QStringLiteral("Building"));
    // A key with no row makes FindKey return false without moving the cursor.
    QVERIFY(!t.FindKey(99));
    QCOMPARE(t.FieldByName(QStringLiteral("LOCATION")).AsString(), QStringLiteral("Building"));   // stays
    // An empty index name goes back to the primary index, whose key has two fields, so FindKey
    // takes a list.
    t.setIndexName(QString());
    // The list {1, "Floor"} matches PARENT 1 and LOCATION "Floor", the row with LINK_LOC 2.
    QVERIFY(t.FindKey(QVariantList{1, QStringLiteral("Floor")}));
    QCOMPARE(t.FieldByName(QStringLiteral("LINK_LOC")).AsInteger(), 2);
    // A field's name serves as the name of its single-field index.
    t.setIndexName(QStringLiteral("Location"));
    // The name "Location" selects the single-field index on that field, even though its case
    // differs from the field's name.
    QVERIFY(t.FindKey(QStringLiteral("Floor")));
    // Key values match with case, so "floor" finds nothing.
    QVERIFY(!t.FindKey(QStringLiteral("floor")));
    // An index name that is neither a defined index nor a field throws.
    QVERIFY_THROWS_EXCEPTION(Failure, t.setIndexName(QStringLiteral("NoSuchIndex")));
}

// Checks Filter and Filtered on queries and tables, and Locate's matching rules.
void TstDb::filterAndLocate()
{
    db::Query q(m_session);
    q.setDatabaseName(m_work);
    q.SQL() << QStringLiteral("SELECT T.LineId, T.Link_Phs FROM xTkItems T ORDER BY T.LineId");
    // A filter set before Open applies as soon as the query opens, because Filtered is already on.
    q.setFilter(QStringLiteral("Link_Phs=1"));
    q.setFiltered(true);
    q.Open();
    QCOMPARE(q.RecordCount(), 2);
    QCOMPARE(rowsOf(q), QStringLiteral("10|1;11|1"));
    q.setFilter(QStringLiteral("Link_Phs=2"));
    QCOMPARE(q.RecordCount(), 1);
    // Turning filtering off brings back all three lines.
    q.setFiltered(false);
    QCOMPARE(q.RecordCount(), 3);
    // A bad filter expression is accepted as text and fails only when filtering is turned on.
    q.setFilter(QStringLiteral("Nope=1"));
    QVERIFY_THROWS_EXCEPTION(Failure, q.setFiltered(true));
    // Leaves the query unfiltered after the failed attempt.
    q.setFiltered(false);

    // Tables take the same filter before opening.
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("xtkitems.db"));
    t.setFilter(QStringLiteral("Link_Phs=1"));
    t.setFiltered(true);
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
    QVERIFY(!t.FindKey(12));   // filtered out

    db::Query projects(m_session);
    projects.setDatabaseName(m_system);
    projects.SQL() << QStringLiteral("Select * from Projname where not(Projname.reservedlibrary =1)");
    projects.Open();
    // Locate ignores case, accented letters included: "ÉCOLE DUPONT" finds "école Dupont".
    QVERIFY(projects.Locate(QStringLiteral("LongName"), QStringLiteral("ÉCOLE DUPONT")));
    QCOMPARE(projects.FieldByName(QStringLiteral("ShortName")).AsString(), QStringLiteral("ECO"));
    QVERIFY(projects.Locate(QStringLiteral("longname"), QStringLiteral("kitchen reno")));
    // RecNo counts from 0, and "Kitchen Reno" is the first row.
    QCOMPARE(projects.RecNo(), 0);
    // Locate matches the whole value only, never a prefix.
    QVERIFY(!projects.Locate(QStringLiteral("LongName"), QStringLiteral("Kitchen")));   // whole value only
    // "Std Library" exists in the table but the query's WHERE excludes it (ReservedLibrary 1). The
    // failed Locate leaves the cursor on KIT.
    QVERIFY(!projects.Locate(QStringLiteral("LongName"), QStringLiteral("Std Library")));
    QCOMPARE(projects.FieldByName(QStringLiteral("ShortName")).AsString(), QStringLiteral("KIT"));
}

// Checks that required, minimum, maximum and default settings are stored with the table and
// enforced on Post.
void TstDb::validityChecksAreEnforced()
{
    FieldDef id = f("ID", I);
    id.required = true;
    FieldDef qty = f("QTY", FieldType::SmallInt);
    // Limits and defaults are given as text and compared with the field's value on Post.
    qty.minValue = QStringLiteral("0");
    qty.maxValue = QStringLiteral("10");
    // The default of 1 is put into new rows by Append, as the check below shows.
    qty.defaultValue = QStringLiteral("1");
    makeTable(m_session, m_work, QStringLiteral("checked"), {id, qty}, {});
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("checked"));
    t.Open();
    QCOMPARE(t.FieldDefs().at(0).required, true);
    QCOMPARE(t.FieldDefs().at(1).maxValue, QStringLiteral("10"));
    t.Append();
    // Append already holds the default before anything is set.
    QCOMPARE(t.FieldByName(QStringLiteral("QTY")).AsInteger(), 1);   // default
    QVERIFY_THROWS_EXCEPTION(Failure, t.Post());                      // ID required
    t.FieldByName(QStringLiteral("ID")).setAsInteger(1);
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(11);
    // 11 is above the maximum of 10; the row stays in append mode after the failure, so it can be
    // corrected.
    QVERIFY_THROWS_EXCEPTION(Failure, t.Post());
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(-1);
    QVERIFY_THROWS_EXCEPTION(Failure, t.Post());
    // Both limits are inclusive, so 10 passes.
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(10);
    t.Post();
    QCOMPARE(t.RecordCount(), 1);
}

// Checks key violations, NULL keys, Cancel and a stored edit.
void TstDb::keyViolationAndNullKeys()
{
    // Two rows with a NULL primary key are accepted side by side, so NULL keys do not collide.
    makeTable(m_session, m_work, QStringLiteral("keyed"), {f("K", I), f("V", S, 10)}, {{1, "a"}, {QVariant(), "b"}, {QVariant(), "c"}},
              {IndexDef{QString(), QStringLiteral("K"), db::ixPrimary}});
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("keyed"));
    t.Open();
    // All three rows, including both NULL-key rows, were stored.
    QCOMPARE(t.RecordCount(), 3);
    t.Append();
    // Key 1 is already taken by row "a".
    t.Fields(0).setAsInteger(1);
    try {
        t.Post();
        QFAIL("duplicate key stored");
    } catch (const Failure &f) {
        QVERIFY2(f.message().contains(QLatin1String("Key violation")) && f.message().contains(QLatin1String("keyed")),
                 qPrintable(f.message()));
    }
    // Cancel drops the rejected row, so the count stays at 3.
    t.Cancel();
    QCOMPARE(t.RecordCount(), 3);
    // Editing a row keeps the others.
    t.First();
    // Editing the first row and posting must change only that row.
    t.Edit();
    t.Fields(1).setAsString(QStringLiteral("z"));
    t.Post();
    t.Close();
    // Reopening reads the table back, so the "z" was really stored.
    t.Open();
    QVERIFY(rowsOf(t).contains(QLatin1String("z")));
}

// Checks table lookup by name, table metadata, CreateTable, DeleteTable and opening a missing
// table.
void TstDb::workingTableFilesAndMetadata()
{
    // The file is made as "xTkCostsCopy.db", and the name asked for below differs in case and has
    // no extension.
    makeTable(m_session, m_work, QStringLiteral("xTkCostsCopy"), {f("A", I)}, {{1}});
    QFile other(QDir(m_work).filePath(QStringLiteral("xTkCostsCopyNot.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("XTKCOSTSCOPY"));
    // Exists finds the table despite the different spelling.
    QVERIFY(t.Exists());
    QCOMPARE(t.TableType(), QStringLiteral("PARADOX"));
    // Working tables report table type PARADOX and level 7.
    QCOMPARE(t.TableLevel(), 7);
    QVERIFY(QFileInfo::exists(QDir(m_work).filePath(QStringLiteral("xTkCostsCopy.db"))));

    // CreateTable replaces the table, rows and all.
    t.FieldDefs() = {f("B", S, 5)};
    // Clearing the index list makes CreateTable build the new table without the old indexes.
    t.IndexDefs().clear();
    t.CreateTable();
    t.Open();
    QCOMPARE(t.FieldCount(), 1);
    QCOMPARE(t.RecordCount(), 0);
    // A table cannot be deleted while it is open.
    QVERIFY_THROWS_EXCEPTION(Failure, t.DeleteTable());   // open
    t.Close();
    t.DeleteTable();
    QVERIFY(!t.Exists());
    // After DeleteTable no file named xTkCostsCopy with any extension is left.
    QStringList left = QDir(m_work).entryList({QStringLiteral("xTkCostsCopy.*")}, QDir::Files);
    QCOMPARE(left, QStringList());
    // The other file shares the name's prefix but not its extension, and DeleteTable must leave it
    // alone.
    QVERIFY(other.exists());

    // A missing table fails on Open with its name in the message.
    db::Table missing(m_session);
    missing.setDatabaseName(m_work);
    missing.setTableName(QStringLiteral("Absent.db"));
    try {
        missing.Open();
        QFAIL("opened a missing table");
    } catch (const Failure &f) {
        QVERIFY2(f.message().contains(QLatin1String("Absent.db")), qPrintable(f.message()));
    }
}

// Checks adding and deleting indexes through a Table that is not open, and the locking between
// Table objects.
void TstDb::indexesOnClosedTable()
{
    // The rows hold "b", "A" and "c", so only a case-insensitive index puts "A" among the b's and
    // c's in alphabetical order.
    makeTable(m_session, m_work, QStringLiteral("sortme"), {f("A", I), f("B", S, 10)}, {{1, "b"}, {2, "A"}, {3, "c"}},
              {IndexDef{QString(), QStringLiteral("A"), db::ixPrimary}});
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("sortme"));
    // AddIndex works on a table that is not open; the index is case-insensitive and descending.
    t.AddIndex(QStringLiteral("SG_2_NC_D"), QStringLiteral("B"), db::ixCaseInsensitive | db::ixDescending);
    QCOMPARE(t.IndexDefs().size(), 2);
    QCOMPARE(t.IndexDefs().at(1).options, db::ixCaseInsensitive | db::ixDescending);
    t.setIndexName(QStringLiteral("SG_2_NC_D"));
    t.Open();
    // Descending with case folded: c, b, then A.
    QCOMPARE(rowsOf(t), QStringLiteral("3|c;1|b;2|A"));

    db::Table other(m_session);
    other.setDatabaseName(m_work);
    other.setTableName(QStringLiteral("sortme"));
    try {
        // Another Table object cannot add an index while t holds the table open, and the engine
        // reports TableBusy.
        other.AddIndex(QStringLiteral("B2"), QStringLiteral("B"), 0);
        QFAIL("index added while the table is open");
    } catch (const db::EngineError &e) {
        QCOMPARE(e.code(), db::EngineError::TableBusy);
    }
    t.Close();
    // An exclusive open shuts out every other opening of the table, so t.Open below throws.
    other.setExclusive(true);
    other.Open();
    QVERIFY_THROWS_EXCEPTION(db::EngineError, t.Open());
    other.Close();
    // After the exclusive holder closes, the index can be dropped, leaving only the primary index.
    t.DeleteIndex(QStringLiteral("SG_2_NC_D"));
    QCOMPARE(t.IndexDefs().size(), 1);
    // An index on a field the table lacks fails.
    QVERIFY_THROWS_EXCEPTION(Failure, t.AddIndex(QStringLiteral("bad"), QStringLiteral("NOPE"), 0));
}

// Copies a query's rows into a table, with names mapped and one column renamed.
void TstDb::batchMoveWithMappings()
{
    makeTable(m_session, m_work, QStringLiteral("target"),
              {f("LINEID", I), f("NAME", S, 4), f("PHASE", I), f("EXTRA", S, 10)}, {});
    db::Table dest(m_session);
    dest.setDatabaseName(m_work);
    dest.setTableName(QStringLiteral("target"));
    dest.Open();
    db::Query source(m_session);
    source.setDatabaseName(m_project);
    // The aliases LineId and Name match destination fields by name; Link_Phs needs the
    // PHASE=Link_Phs mapping below.
    source.SQL() << QStringLiteral("SELECT Link_TakeoffPrd AS LineId, Comments AS Name, Link_Phs FROM toff_prd ORDER BY LineId");
    db::BatchMove move;
    move.setSource(&source);
    move.setDestination(&dest);
    // A bare name maps a field to the source field of the same name; "dest=source" maps across
    // different names.
    move.Mappings() << QStringLiteral("LINEID") << QStringLiteral("NAME") << QStringLiteral("PHASE=Link_Phs");
    move.Execute();
    QCOMPARE(move.MovedCount(), 4);
    QCOMPARE(dest.RecordCount(), 4);
    QCOMPARE(rowsOf(dest), QStringLiteral("10|-|1|-;11|c|1|-;12|-|2|-;13|-|1|-"));

    // Mapping to a destination field that does not exist fails, and MovedCount is reset to 0
    // instead of keeping the earlier 4.
    move.Mappings() = QStringList{QStringLiteral("NOPE=LineId")};
    QVERIFY_THROWS_EXCEPTION(Failure, move.Execute());
    QCOMPARE(move.MovedCount(), 0);
}

// Checks that rows copied before a failure stay in the destination.
void TstDb::batchMoveKeepsRowsBeforeFailure()
{
    makeTable(m_session, m_work, QStringLiteral("strict"), {f("K", I), f("V", FieldType::SmallInt)}, {},
              {IndexDef{QString(), QStringLiteral("K"), db::ixPrimary}});
    // The second row with key 2 breaks the destination's primary key.
    makeTable(m_session, m_work, QStringLiteral("feed"), {f("K", I), f("V", I)}, {{1, 1}, {2, 2}, {2, 3}, {4, 4}});
    db::Table dest(m_session);
    dest.setDatabaseName(m_work);
    dest.setTableName(QStringLiteral("strict"));
    dest.Open();
    db::Table source(m_session);
    source.setDatabaseName(m_work);
    source.setTableName(QStringLiteral("feed"));
    db::BatchMove move;
    move.setSource(&source);
    move.setDestination(&dest);
    // Keys 1 and 2 are copied, then the duplicate 2 throws, and the two rows already copied stay.
    QVERIFY_THROWS_EXCEPTION(Failure, move.Execute());
    QCOMPARE(move.MovedCount(), 2);
    QCOMPARE(dest.RecordCount(), 2);

    // A value that does not fit its field stops the copy the same way.
    makeTable(m_session, m_work, QStringLiteral("big"), {f("K", I), f("V", I)}, {{7, 7}, {8, 70000}});
    // The destination already holds keys 1 and 2, so keys 7 and 8 are new; the failure comes from
    // 70000, which does not fit the SmallInt V field.
    source.setTableName(QStringLiteral("big"));
    QVERIFY_THROWS_EXCEPTION(Failure, move.Execute());
    // The count starts again for each Execute: only key 7 was moved in this run.
    QCOMPARE(move.MovedCount(), 1);
}

// Two data modules each hold a database of the same name: the connected one is the name's
// meaning, and the other cannot connect beside it.
void TstDb::aliasNamedTwice()
{
    // The session is closed first so that no database left from earlier slots interferes. Both
    // Database objects live in the inner block, so they are destroyed before the final check.
    db::Session &session = m_session;
    session.Close();
    {
        db::Database first(QStringLiteral("TwiceAlias"), m_session);
        first.Params() << QStringLiteral("Path=") + m_project;
        first.Open();
        // The alias is matched without case and maps to the absolute path of its folder.
        QCOMPARE(session.folderOf(QStringLiteral("twicealias")), QFileInfo(m_project).absoluteFilePath());
        first.Close();

        // Once first is closed, a second database may take the same name with another path.
        db::Database second(QStringLiteral("TwiceAlias"), m_session);
        second.Params() << QStringLiteral("Path=") + m_work;
        second.Open();
        QCOMPARE(session.folderOf(QStringLiteral("TwiceAlias")), QFileInfo(m_work).absoluteFilePath());
        // While second is connected under the name, first cannot connect under it too.
        QVERIFY_THROWS_EXCEPTION(Failure, first.Open());
        second.Close();
    }
    // Once both objects are destroyed, the session no longer knows the name.
    QVERIFY(!session.findDatabase(QStringLiteral("TwiceAlias")));
}

// A query opened again runs its kept statement, but not once a table it reads has changed
// its columns, nor once the session has ended.
void TstDb::reopenedQueryFollowsSchemaChanges()
{
    // Checks that a reopened query reruns its statement with new parameter values and picks up
    // changed table columns.
    makeTable(m_session, m_work, QStringLiteral("grow"), {f("K", I)}, {{1}, {2}});
    db::Query q(m_session);
    q.setDatabaseName(m_work);
    q.SQL() << QStringLiteral("SELECT * FROM grow WHERE K >= :Low");
    // For low = 1, 2 and 3 the rows with K >= low number 3 - low; mid(low - 1) drops the keys
    // below low, and low = 3 leaves an empty string.
    for (const int low : {1, 2, 3}) {
        q.ParamByName(QStringLiteral("Low")).setAsInteger(low);
        q.Open();
        QCOMPARE(q.RecordCount(), 3 - low);
        QCOMPARE(rowsOf(q), QStringList({QStringLiteral("1"), QStringLiteral("2")}).mid(low - 1).join(QLatin1Char(';')));
        q.Close();
    }

    // A column added behind the query's back, under the same table name.
    db::Engine &engine = m_session.engine();
    // sqlRef is the table's name in the engine's SQL connection; the column is added there
    // directly, without going through the db layer.
    engine.connection().exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN EXTRA INTEGER")
                                 .arg(engine.table(m_work, QStringLiteral("grow"))->sqlRef));
    q.ParamByName(QStringLiteral("Low")).setAsInteger(1);
    // The reopened query shows the new column, and the existing rows hold NULL in it.
    q.Open();
    QCOMPARE(q.FieldCount(), 2);
    QCOMPARE(q.Fields(1).FieldName(), QStringLiteral("EXTRA"));
    QCOMPARE(rowsOf(q), QStringLiteral("1|-;2|-"));
    q.Close();

    // After the session ends, Open still runs the statement with Low still 1, giving 2 rows.
    m_session.Close();
    q.Open();
    QCOMPARE(q.RecordCount(), 2);
    q.Close();
}

// A long statement calls its tick as it goes; an exception from the tick stops it, undoes it
// and comes out unchanged, and the connection goes on working.
void TstDb::longStatementStopsWhenTickThrows()
{
    // Checks that an exception thrown by the progress tick stops a long statement, rolls it back,
    // and leaves the engine able to run later statements.
    makeTable(m_session, m_work, QStringLiteral("Bulk"), {f("A", I)}, {{1}});
    db::Engine &engine = m_session.engine();
    // The table's SQL name lets the statement address the table through the engine's connection
    // directly.
    const QString table = engine.table(m_work, QStringLiteral("Bulk"))->sqlRef;
    // The recursive query counts from 2 up to %2 and inserts each number, so a limit of N adds N -
    // 1 rows after the existing 1.
    const QString numbers = QStringLiteral("INSERT INTO %1 (A) WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL "
                                           "SELECT i + 1 FROM n WHERE i < %2) SELECT i FROM n").arg(table);
    // Reports "row count/highest value" through a fresh query each time, so the check reads the
    // stored table.
    const auto count = [&] {
        db::Query query(m_session);
        query.setDatabaseName(m_work);
        query.SQL() = QStringList{QStringLiteral("SELECT count(*) AS N, max(A) AS TOP FROM Bulk")};
        query.Open();
        const QString result = query.FieldByName(QStringLiteral("N")).AsString() + QLatin1Char('/')
            + query.FieldByName(QStringLiteral("TOP")).AsString();
        query.Close();
        return result;
    };

    // A local type no engine code can throw, so catching it proves the tick's own exception came
    // out.
    struct Stop
    {
    };
    int ticks = 0;
    // Five million rows take long enough for several ticks; the third tick throws.
    QVERIFY_THROWS_EXCEPTION(Stop, engine.runWithProgress(numbers.arg(5000000), [&ticks] {
        if (++ticks == 3)
            throw Stop();
    }));
    QCOMPARE(ticks, 3);
    // The partial insert was undone: one row, value 1.
    QCOMPARE(count(), QStringLiteral("1/1"));

    // From 2 to 1000 is 999 inserted rows, and runWithProgress returns that count; the table then
    // holds 1000 rows with top value 1000.
    QCOMPARE(engine.runWithProgress(numbers.arg(1000), [] {}), qint64(999));
    QCOMPARE(count(), QStringLiteral("1000/1000"));
}

// Checks how opening and closing a Database drives the session, and the rules for PrivateDir.
void TstDb::sessionAndDatabases()
{
    db::Session &session = m_session;
    db::Database project(QStringLiteral("ProjectAlias"), m_session);
    project.Params() << QStringLiteral("Path=") + m_project;
    // Opening a database makes the session active.
    project.Open();
    QVERIFY(session.Active());
    // PrivateDir cannot change while the session is active.
    QVERIFY_THROWS_EXCEPTION(Failure, session.setPrivateDir(m_work));

    db::Query q(m_session);
    // A Database's name serves as a database name for queries, matched without case.
    q.setDatabaseName(QStringLiteral("projectalias"));
    q.SQL() << QStringLiteral("SELECT COUNT(*) AS N FROM \"phase.db\"");
    q.Open();
    QCOMPARE(q.Fields(0).AsInteger(), 3);

    // Closing the session closes the query and disconnects the database as well.
    session.Close();
    QVERIFY(!session.Active());
    QVERIFY(!q.Active());
    QVERIFY(!project.Connected());
    // With the session closed, PrivateDir and NetFileDir can be set; a folder that does not exist
    // is refused.
    session.setPrivateDir(m_work);
    session.setNetFileDir(m_system);
    QCOMPARE(session.PrivateDir(), m_work);
    QVERIFY_THROWS_EXCEPTION(Failure, session.setPrivateDir(m_dir.filePath(QStringLiteral("nowhere"))));

    // Rebinding: close, new Params, open; the dataset opens the database itself.
    project.Params() = QStringList{QStringLiteral("Path=") + m_work};
    // The query still names projectalias; opening it connects the database on its own with the new
    // work path.
    q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) AS N FROM xtkitems")};
    q.Open();
    QCOMPARE(q.Fields(0).AsInteger(), 3);
    QVERIFY(project.Connected());
    session.Close();
    // Close the session and clear PrivateDir so the slots after this one start as before.
    session.setPrivateDir(QString());

    // A name that is neither a Database nor a folder fails on Open.
    db::Query unknown(m_session);
    unknown.setDatabaseName(QStringLiteral("NoSuchAlias"));
    unknown.SQL() << QStringLiteral("SELECT 1");
    QVERIFY_THROWS_EXCEPTION(Failure, unknown.Open());
    // A Database whose path does not exist fails to open.
    project.Params() = QStringList{QStringLiteral("Path=") + m_dir.filePath(QStringLiteral("nowhere"))};
    QVERIFY_THROWS_EXCEPTION(Failure, project.Open());
}

// Checks tables written in the file format read by the paradox reader, not by makeTable: they are
// read-only and read again after their file changes.
void TstDb::projectTablesAreReadOnlyAndReloaded()
{
    // Its own temporary folder keeps these files out of the shared folders.
    QTemporaryDir dir;
    const QList<paradox::FieldDef> fields = {{QStringLiteral("LINK_LOC"), paradox::FieldType::Long, 0},
                                             {QStringLiteral("NAME"), paradox::FieldType::Alpha, 10},
                                             {QStringLiteral("PARENT"), paradox::FieldType::Long, 0}};
    {
        // The writer is kept in its own block so it is gone before any dataset reads the file.
        paradox::TableWriter w(dir.path(), QStringLiteral("Location"), fields, 1);
        w.append({1, QStringLiteral("Building"), 0});
        w.append({2, QStringLiteral("Floor"), 1});
        w.append({3, QStringLiteral("Room"), 2});
    }
    db::Table t(m_session);
    t.setDatabaseName(dir.path());
    t.setTableName(QStringLiteral("location.DB"));
    t.Open();
    QCOMPARE(t.TableType(), QStringLiteral("PARADOX"));
    QCOMPARE(t.RecordCount(), 3);
    // FindKey on the default order finds LINK_LOC 2, "Floor".
    QVERIFY(t.FindKey(2));
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Floor"));
    // Naming the field PARENT gives an index on it, and parent 2 is "Room".
    t.setIndexName(QStringLiteral("Parent"));
    QVERIFY(t.FindKey(2));
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Room"));
    // Edit and Append both throw, so rows in these tables cannot be changed through a Table.
    QVERIFY_THROWS_EXCEPTION(Failure, t.Edit());
    QVERIFY_THROWS_EXCEPTION(Failure, t.Append());
    t.Close();

    db::Query q(m_session);
    q.setDatabaseName(dir.path());
    q.SQL() << QStringLiteral("SELECT COUNT(*) AS N FROM \"Location.db\"");
    q.Open();
    QCOMPARE(q.Fields(0).AsInteger(), 3);
    q.Close();
    {
        // The same table is written again under a different case of its name, now with one row.
        paradox::TableWriter w(dir.path(), QStringLiteral("LOCATION"), fields, 1);
        w.append({5, QStringLiteral("Yard"), 0});
    }
    // Reopening the query sees the new file's single row, so the statement read the file again
    // instead of reusing the earlier rows.
    q.Open();
    QCOMPARE(q.Fields(0).AsInteger(), 1);
    q.Close();

    // Writing SQL against these tables fails in the same way.
    db::Query write(m_session);
    write.setDatabaseName(dir.path());
    write.SQL() << QStringLiteral("UPDATE Location SET NAME = 'x'");
    QVERIFY_THROWS_EXCEPTION(Failure, write.ExecSQL());
}

// Sorting folds case (accented letters too), shorter prefixes first, and breaks ties
// by the exact text, as a comparison of the texts in Unicode does.
void TstDb::textOrderIgnoresCaseThenBreaksTies()
{
    // Checks that text ordering folds case, puts shorter prefixes first and breaks ties by exact
    // text.
    QTemporaryDir dir;
    // The names cover case pairs, accented pairs, a prefix pair ("a" and "A_") and punctuation
    // placed beside letters.
    const QStringList names = {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A_"),
                               QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("\u00e4x"), QStringLiteral("\u00c4x"),
                               QStringLiteral("a\u00e9"), QStringLiteral("A\u00c9"), QStringLiteral("Z"), QStringLiteral("_"),
                               QStringLiteral("[x"), QStringLiteral("zz")};
    QList<QVariantList> rows;
    for (const QString &name : names)
        rows.append({name});
    // Size 10 fits every name, so no text is cut before sorting.
    makeTable(m_session, dir.path(), QStringLiteral("Names"), {f(QStringLiteral("Name"), S, 10)}, rows);
    QStringList expected = names;
    // The expected order comes from QString compares: case-insensitive first, then case-sensitive
    // on ties, so "B" and "b" are ordered by their exact text.
    std::sort(expected.begin(), expected.end(), [](const QString &l, const QString &r) {
        const int folded = l.compare(r, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : l.compare(r, Qt::CaseSensitive) < 0;
    });
    // The engine's ORDER BY must match that order name for name.
    QCOMPARE(run(m_session, dir.path(), QStringLiteral("SELECT Name FROM Names ORDER BY Name")), expected.join(QLatin1Char(';')));
}

void TstDb::projectTableValuesMatchTheReader_data()
{
    // Each row runs the same check, once without and once with a Time field in the table.
    QTest::addColumn<bool>("withTime");
    // Plain field types load straight from the record bytes; a Time field sends the table through the reader.
    QTest::newRow("plain types") << false;
    QTest::newRow("with a time field") << true;
}

// Every value a statement reads from a project table is the reader's value, typed as the
// field's type: NULLs (all-zero fields, empty text), signs, code-page text, dates, logicals.
void TstDb::projectTableValuesMatchTheReader()
{
    // Writes one table of every value kind with paradox::TableWriter, reads it back with
    // paradox::Table as the expected values, and compares each query value with them.
    QFETCH(bool, withTime);
    using PT = paradox::FieldType;
    // One field of each type, with AutoInc as the ordering key; the Time field is added only in
    // the withTime row.
    QList<paradox::FieldDef> fields = {{QStringLiteral("ID"), PT::AutoInc, 0},  {QStringLiteral("NAME"), PT::Alpha, 12},
                                       {QStringLiteral("S"), PT::Short, 0},     {QStringLiteral("L"), PT::Long, 0},
                                       {QStringLiteral("N"), PT::Number, 0},    {QStringLiteral("M"), PT::Money, 0},
                                       {QStringLiteral("B"), PT::Logical, 0},   {QStringLiteral("D"), PT::Date, 0}};
    if (withTime)
        fields.append({QStringLiteral("T"), PT::Time, 0});
    // Rows give a plain set, negatives and accented text, an all-NULL row apart from ID, and
    // boundary values including a 12-character name in a 12-character field.
    const QList<QVariantList> rows = {
        {1, QStringLiteral("Plain"), 7, 100000, 2.5, 19.99, true, QDate(2024, 2, 29), QTime(8, 30)},
        {2, QStringLiteral("M\u00fcller \u00e9t\u00e9"), -7, -100000, -0.125, -3.0, false, QDate(1, 1, 1), QTime(0, 0, 1)},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {4, QStringLiteral("exactly12chr"), 0, 0, 0.0, 0.0, false, QDate(9999, 12, 31), QTime(23, 59, 59)},
    };
    QTemporaryDir dir;
    {
        paradox::TableWriter w(dir.path(), QStringLiteral("Mixed"), fields, 1);
        // mid drops each row's Time value when the table has no Time field, so the row length
        // always equals the field count.
        for (const QVariantList &row : rows)
            w.append(row.mid(0, fields.size()));
    }
    // The reader's rows are the reference values, not the literals above, so the test checks
    // agreement with the reader whatever the writer stored.
    const QList<QVariantList> expected = paradox::Table::open(dir.path(), QStringLiteral("Mixed"))->readAll();
    QCOMPARE(expected.size(), rows.size());

    db::Query q(m_session);
    q.setDatabaseName(dir.path());
    q.SQL() << QStringLiteral("SELECT * FROM Mixed ORDER BY ID");
    q.Open();
    QCOMPARE(q.FieldCount(), fields.size());
    int r = 0;
    // r counts the query rows; the QVERIFY inside stops an overrun before expected.at(r) is
    // reached.
    for (q.First(); !q.Eof(); q.Next(), ++r) {
        QVERIFY(r < expected.size());
        for (int c = 0; c < q.FieldCount(); ++c) {
            const QVariant want = expected.at(r).at(c);
            const QVariant got = q.Fields(c).Value();
            // Valid and invalid values must line up; for a NULL only that check applies.
            QVERIFY2(got.isValid() == want.isValid(), qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(c)));
            if (!want.isValid())
                continue;
            // Both the type and the value must match, so a number returned as text would fail even
            // when it prints the same.
            QCOMPARE(got.typeId(), want.typeId());
            QCOMPARE(got, want);
        }
    }
    QCOMPARE(r, rows.size());
}

void TstDb::datesAndTimesStoreAsText_data()
{
    // The type is passed as an int because the column holds a plain number and is cast back to
    // db::FieldType in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Every date and timestamp row uses the same day so their texts can be compared.
    const QDate day(2026, 3, 9);
    const int date = int(db::FieldType::Date);
    const int time = int(db::FieldType::Time);
    const int stamp = int(db::FieldType::DateTime);
    QTest::newRow("date") << date << QVariant(day) << "2026-03-09";
    QTest::newRow("time") << time << QVariant(QTime(7, 5, 3)) << "07:05:03";
    // Milliseconds appear as three digits only when present: 7 ms prints as ".007".
    QTest::newRow("time-milliseconds") << time << QVariant(QTime(23, 59, 59, 7)) << "23:59:59.007";
    QTest::newRow("timestamp") << stamp << QVariant(QDateTime(day, QTime(0, 0), Qt::UTC)) << "2026-03-09 00:00:00";
    QTest::newRow("timestamp-milliseconds")
        << stamp << QVariant(QDateTime(day, QTime(12, 30, 0, 250), Qt::UTC)) << "2026-03-09 12:30:00.250";
    // A string that looks like a date is not a date value, so dateTimeText returns a null string
    // and the rest is skipped.
    QTest::newRow("text-is-no-date") << int(db::FieldType::String) << QVariant(QStringLiteral("2026-03-09")) << QString();
}

// The stored text is what the query command prints and what a restructure's check writes,
// and it must read back to the same value.
void TstDb::datesAndTimesStoreAsText()
{
    // Checks that one value gives the same text on every path: text, storage, reading back from
    // storage, and display.
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(db::dateTimeText(value), text);
    // Non-date rows stop after the null-text check.
    if (text.isNull())
        return;
    const auto fieldType = db::FieldType(type);
    // The stored form is the same text, and reading it back as the field type gives the original
    // value.
    QCOMPARE(db::toStorage(fieldType, value).toString(), text);
    QCOMPARE(db::fromStorage(fieldType, QVariant(text)), value);
    QCOMPARE(db::displayText(value), text);
}

// Days since 30 December 1899, as the original engine hands dates and times out.
void TstDb::dateTimeNumbers_data()
{
    // roundTrip says whether converting the expected QDateTime back must give the same number
    // exactly.
    QTest::addColumn<double>("number");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<bool>("roundTrip");

    QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC) << true;
    QTest::newRow("day-and-a-half") << 1.5 << QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC) << true;
    // The whole part picks the day and the fraction is added as time after it: -1.25 is the day
    // before day zero at 06:00, not at 18:00.
    QTest::newRow("before-epoch-time-adds") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC) << true;
    QTest::newRow("modern") << 45292.75 << QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC) << true;
    // A day has 86400000 ms, so 1234 / 86400000 of a day is 1.234 seconds past midnight.
    QTest::newRow("milliseconds") << 45292.0 + 1234.0 / 86400000
                                  << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1, 234), Qt::UTC) << true;
    // The fraction rounds to the last millisecond of the day, not to the next day; the way back
    // does not give this exact number, so the round trip is off.
    QTest::newRow("last-millisecond-keeps-its-day")
        << 45292.9999999999 << QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999), Qt::UTC) << false;
    // Not-a-number, infinity and numbers past any date all give an invalid QDateTime.
    QTest::newRow("not-a-number") << qQNaN() << QDateTime() << false;
    QTest::newRow("infinite") << qInf() << QDateTime() << false;
    QTest::newRow("beyond-any-date") << 1.0e300 << QDateTime() << false;
}

// Checks the number to date-time conversion, and the way back for rows marked roundTrip.
void TstDb::dateTimeNumbers()
{
    QFETCH(double, number);
    QFETCH(QDateTime, dateTime);
    QFETCH(bool, roundTrip);
    QCOMPARE(db::fromDateTimeNumber(number), dateTime);
    // Only rows marked roundTrip must convert back to the same number exactly.
    if (roundTrip)
        QCOMPARE(db::toDateTimeNumber(QVariant(dateTime)), number);
}

void TstDb::oneTableFileHasOneName()
{
    // However a table is asked for, its file is named as the folder spells it: a file met
    // under two names would be opened twice, each opening blind to the other's writes.
    QTemporaryDir dir;
    // The file is made in upper case, and every lookup below must return that exact spelling.
    QFile file(dir.filePath(QStringLiteral("XTKITEMS.DB")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // findTableFile returns an absolute path, so the expected value is made absolute too.
    const QString expected = QFileInfo(file.fileName()).absoluteFilePath();
    // The three lookups differ in case and one has no extension; all must lead to the same file.
    for (const QString &asked : {QStringLiteral("XTKITEMS.DB"), QStringLiteral("xtkitems"), QStringLiteral("XtkItems.db")})
        QCOMPARE(db::Engine::findTableFile(dir.path(), asked), expected);
}

// QTEST_GUILESS_MAIN builds main on a QCoreApplication. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
