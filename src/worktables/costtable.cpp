#include "worktables/datamodule.h"

#include "base/settings/apprec.h"
#include "base/failure.h"
#include "base/records/takeoffrec.h"
#include "worktables/buildui.h"
#include "db/bulkcopy.h"
#include "db/engine.h"
#include "db/field.h"
#include "worktables/restructure/restructure.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

const QString errorMoving = QStringLiteral("Error moving tblToff_cst near record: ");

} // namespace

int TDataModule1::execute(const QStringList &sql)
{
    db::Query statement(m_session);
    statement.setDatabaseName(QStringLiteral("TempAlias"));
    statement.setSQL(sql);
    return statement.ExecSQL();
}

// Moves the quantity and cost of every line whose cost type does not end in "0" into
// QTY2 and COST2, so that sums of QTY and COST count first-kind lines only. A line
// without a cost type means the project was not recalculated: the user is told, and the
// lines from there on stay as they are.
void TDataModule1::splitCosts(db::Table &costs)
{
    db::Field &grpType2 = costs.FieldByName(QStringLiteral("GRPTYPE2"));
    costs.First();
    if (grpType2.AsString().size() != 2) {
        m_buildAborted = true;
        return;
    }

    db::Query blanks(m_session);
    blanks.setDatabaseName(QStringLiteral("TempAlias"));
    blanks.setSQL({QStringLiteral("SELECT COUNT(*) AS N FROM xTkCosts WHERE GRPTYPE2 = \"\"")});
    blanks.Open();
    const bool complete = blanks.FieldByName(QStringLiteral("N")).AsInteger() == 0;
    blanks.Close();

    if (complete) {
        // The usual case, in one statement: a row-by-row pass costs minutes on large projects.
        costs.Close();
        const QString firstKind = QStringLiteral("substr(GRPTYPE2, 2, 1) = \"0\"");
        execute({QStringLiteral("UPDATE xTkCosts SET"),
                 QStringLiteral(" COST2 = CASE WHEN %1 THEN 0 ELSE COST END,").arg(firstKind),
                 QStringLiteral(" QTY2 = CASE WHEN %1 THEN 0 ELSE QTY END,").arg(firstKind),
                 QStringLiteral(" COST = CASE WHEN %1 THEN COST ELSE 0 END,").arg(firstKind),
                 QStringLiteral(" QTY = CASE WHEN %1 THEN QTY ELSE 0 END").arg(firstKind)});
        costs.Open();
        return;
    }

    // Lines before the first blank one, in the table's order, are split one by one.
    db::Field &cost = costs.FieldByName(QStringLiteral("COST"));
    db::Field &cost2 = costs.FieldByName(QStringLiteral("COST2"));
    db::Field &qty = costs.FieldByName(QStringLiteral("QTY"));
    db::Field &qty2 = costs.FieldByName(QStringLiteral("QTY2"));
    for (costs.First(); !costs.Eof(); costs.Next()) {
        if (grpType2.IsNull()) {
            m_ui.message(QStringLiteral("Project needs ad Recalc prior to starting Quantradesk"));
            m_buildAborted = true;
            return;
        }
        costs.Edit();
        // A one-character cost type has no second character: like the one-statement split
        // (substr of it is empty), it does not count as a first-kind line.
        if (grpType2.AsString().mid(1, 1) == QLatin1String("0")) {
            cost2.setAsCurrency(0);
            qty2.setAsFloat(0);
        } else {
            cost2.setAsCurrency(cost.AsCurrency());
            qty2.setAsFloat(qty.AsFloat());
            cost.setAsCurrency(0);
            qty.setAsFloat(0);
        }
        costs.Post();
    }
}

// The cost lines in two statements, material then labor, each appending its query's rows
// with the split and the "UnDefined" cost code computed on the way in, and the table's
// indexes made once at the end. False, with the table left empty and its indexes in place,
// when a copy cannot go this way (a conversion that SQL cannot state, a table that checks
// its rows) or fails: the row-by-row route then runs and reports as it always did.
bool TDataModule1::copyCostsInBulk(const QStringList &mappings)
{
    const QString costsTable = QStringLiteral("XTKCOSTS.DB");
    const QString firstKind = QStringLiteral("substr(GRPTYPE2, 2, 1) = '0'");
    const auto makeCopy = [&](const QStringList &sql, bool materials) {
        auto copy = std::make_unique<db::BulkCopy>(m_session, QStringLiteral("ProjectAlias"), sql,
                                                   QStringLiteral("TempAlias"), costsTable);
        for (const QString &mapping : mappings) {
            const qsizetype eq = mapping.indexOf(QLatin1Char('='));
            const QString field = (eq < 0 ? mapping : mapping.left(eq)).trimmed();
            if (!materials && field == QLatin1String("WASTE"))
                continue;
            copy->map(field, (eq < 0 ? mapping : mapping.mid(eq + 1)).trimmed());
        }
        copy->compute(QStringLiteral("COST2"), QStringLiteral("CASE WHEN %1 THEN 0 ELSE COST END").arg(firstKind));
        copy->compute(QStringLiteral("QTY2"), QStringLiteral("CASE WHEN %1 THEN 0 ELSE QTY END").arg(firstKind));
        copy->compute(QStringLiteral("COST"), QStringLiteral("CASE WHEN %1 THEN COST ELSE 0 END").arg(firstKind));
        copy->compute(QStringLiteral("QTY"), QStringLiteral("CASE WHEN %1 THEN QTY ELSE 0 END").arg(firstKind));
        copy->compute(QStringLiteral("CATEXPORT"), QStringLiteral("coalesce(CATEXPORT, 'UnDefined')"));
        copy->setProgressTable(QStringLiteral("TOFF_CST.db"));
        return copy;
    };
    const auto material = makeCopy(materialCostSql(), true);
    const auto labor = makeCopy(laborCostSql(m_settings.IncLaborL1), false);
    if (!m_bulkCopies || !material->prepare() || !labor->prepare())
        return false;

    db::Engine &engine = m_session.engine();
    const QString work = m_session.folderOf(QStringLiteral("TempAlias"));
    // The table's progress frame: the material copy moves the bar from 200 to 500 of 1000,
    // the labor copy from 700 to 800.
    const auto reporter = [this](const QString &text, int from, int to) {
        return [this, text, from, to](qint64 visited, qint64 records) {
            m_ui.setProgressPosition(from + int(records > 0 ? (to - from) * visited / records : 0));
            m_ui.ShowStatus(0, text.arg(visited).arg(records));
        };
    };
    // Fields neither copy fills (LINK, say) stay empty in every row.
    QStringList emptyFields;
    for (const db::FieldDef &def : engine.table(work, costsTable)->fields) {
        if (!material->filledFields().contains(def.name) && !labor->filledFields().contains(def.name))
            emptyFields.append(def.name);
    }
    engine.suspendIndexes(work, costsTable, emptyFields);
    qint64 rows = 0;
    try {
        rows += material->run(reporter(QStringLiteral("Reading the material costs: cost line %1 of %2"), 200, 500));
        m_ui.ShowStatus(0, QStringLiteral("Material costs read: step 5 of 10"));
        m_ui.setProgressPosition(500);
        m_ui.processEvents();
        m_ui.setProgressPosition(600);
        m_ui.setProgressPosition(700);
        rows += labor->run(reporter(QStringLiteral("Reading the labor costs: cost line %1 of %2"), 700, 800));
    } catch (const Failure &) {
        execute({QStringLiteral("DELETE FROM xTkCosts")});
        engine.restoreIndexes(work, costsTable);
        return false;
    }
    m_ui.ShowStatus(0, QStringLiteral("Labor costs read: step 8 of 10"));
    m_ui.setProgressPosition(800);
    m_ui.processEvents();

    // The split went in with the rows. A project that was not recalculated (a line without
    // a cost type) or whose first line's type is not two characters long is split as the
    // row-by-row pass splits it, from the rows as they came. A line's type is its cost line's
    // COSTTYPE: when no cost line lacks one, no row does, and the table need not be read
    // through for it.
    if (rows > 0) {
        db::Query check(m_session);
        check.setDatabaseName(QStringLiteral("ProjectAlias"));
        check.setSQL({QStringLiteral("SELECT COUNT(*) AS N FROM \"TOFF_CST.db\" WHERE COSTTYPE IS NULL OR COSTTYPE = \"\"")});
        check.Open();
        bool blanks = check.FieldByName(QStringLiteral("N")).AsInteger() > 0;
        check.Close();
        check.setDatabaseName(QStringLiteral("TempAlias"));
        check.setSQL({QStringLiteral("SELECT (SELECT length(GRPTYPE2) FROM xTkCosts WHERE rowid = (SELECT min(rowid) FROM xTkCosts))"),
                      QStringLiteral(" AS FIRSTLENGTH, ") + (blanks ? QStringLiteral("EXISTS (SELECT 1 FROM xTkCosts WHERE GRPTYPE2 IS NULL)")
                                                                       : QStringLiteral("0")),
                      QStringLiteral(" AS BLANKS")});
        check.Open();
        blanks = check.FieldByName(QStringLiteral("BLANKS")).AsInteger() != 0;
        const bool regular = check.FieldByName(QStringLiteral("FIRSTLENGTH")).AsInteger() == 2 && !blanks;
        check.Close();
        if (!regular) {
            execute({QStringLiteral("UPDATE xTkCosts SET"),
                     QStringLiteral(" COST = CASE WHEN %1 THEN COST ELSE COST2 END,").arg(firstKind),
                     QStringLiteral(" QTY = CASE WHEN %1 THEN QTY ELSE QTY2 END,").arg(firstKind),
                     QStringLiteral(" COST2 = NULL, QTY2 = NULL")});
            db::Table costs(m_session);
            costs.setDatabaseName(QStringLiteral("TempAlias"));
            costs.setTableName(costsTable);
            costs.Open();
            splitCosts(costs);
            costs.Close();
        }
    }
    // Sorting for the indexes takes a while on large projects: the bar stays where it is, and
    // a cancel is noticed meanwhile.
    QElapsedTimer clock;
    clock.start();
    engine.restoreIndexes(work, costsTable, [&] {
        if (clock.elapsed() >= 100) {
            clock.restart();
            m_ui.setProgressPosition(900);
        }
    });
    m_ui.setProgressPosition(1000);
    return true;
}

void TDataModule1::BuildCostTable()
{
    if (m_buildAborted)
        return;
    m_ui.ShowStatus(0, QStringLiteral("Reading the material and labor costs: step 1 of 10"));
    m_ui.setProgressPosition(0);
    m_ui.setProgressRange(0, 1000);

    db::Table toffCst(m_session);
    toffCst.setDatabaseName(QStringLiteral("ProjectAlias"));
    toffCst.setTableName(QStringLiteral("TOFF_CST.db"));
    db::Table costs(m_session);
    costs.setDatabaseName(QStringLiteral("TempAlias"));
    costs.setTableName(QStringLiteral("XTKCOSTS.DB"));
    CopyTableStructure(toffCst, costs);

    TRestructure &restruct = Restruct();
    restruct.setDatabaseName(QStringLiteral("TempAlias"));
    restruct.setTableName(QStringLiteral("XTKCOSTS.DB"));
    const auto add = [&restruct](const char *name, TdBasePxFieldType type, quint16 length) {
        restruct.setField(TFieldDesc{QString::fromLatin1(name), type, length, 0});
        restruct.AddField(false);
    };
    add("COST2", pxMoney, 0);
    add("LIBRARY", pxAlpha, 20);
    add("CATEGORY", pxAlpha, 20);
    add("CATEXPORT", pxAlpha, 20);
    add("DESCT", pxAlpha, 60);
    add("UOM", pxAlpha, 20);
    add("WASTE", pxLongInteger, 0);
    restruct.setField(TFieldDesc{QStringLiteral("GRPTYPE2"), pxAlpha, 2, 0});
    restruct.ChangeField(7, false);
    restruct.Execute();
    // The export reads each product's cost lines by its takeoff line: without an index every
    // one of those lookups scans the whole table. An index of that name copied from the
    // project makes this one unnecessary, so a refusal here changes nothing.
    try {
        costs.AddIndex(QStringLiteral("ByTakeoffLine"), QStringLiteral("LINK_TAKEOFFPRD"), 0);
    } catch (const Failure &) {
    }

    db::Query query(m_session);
    query.setDatabaseName(QStringLiteral("ProjectAlias"));
    query.setSQL(materialCostSql());
    query.Open();
    m_ui.setProgressPosition(200);

    const bool hasCostType = query.FindField(QStringLiteral("COSTTYPE")) != nullptr;
    QStringList mappings = {QStringLiteral("LINK_TAKEOFFPRD"), QStringLiteral("GRPTYPE"), QStringLiteral("LINK_COST"),
                            QStringLiteral("ISEXTRA"), QStringLiteral("QTY"), QStringLiteral("COST")};
    if (hasCostType)
        mappings.append(QStringLiteral("GRPTYPE2=COSTTYPE"));
    mappings << QStringLiteral("LIBRARY") << QStringLiteral("CATEGORY") << QStringLiteral("CATEXPORT")
             << QStringLiteral("DESCT") << QStringLiteral("UOM") << QStringLiteral("WASTE");

    // Older project tables without a cost type take the row-by-row route: their types are
    // set by a pass of their own between the two copies.
    if (hasCostType) {
        query.Close();
        if (copyCostsInBulk(mappings)) {
            toffCst.Close();
            // The cost lines are the largest table of a project; the later steps do not read it.
            m_session.engine().releaseProjectTables();
            return;
        }
        query.Open();
    }
    costs.Open();

    const auto copy = [&] {
        BatchMove.setSource(&query);
        BatchMove.setDestination(&costs);
        BatchMove.setMode(db::BatchMove::Mode::Append);
        BatchMove.Mappings() = mappings;
        try {
            BatchMove.Execute();
        } catch (const Failure &f) {
            // The reason may name a working table only: the project's folder is named too.
            m_ui.message(errorMoving + QString::number(BatchMove.MovedCount())
                         + QStringLiteral(" (the cost lines of the project in %1)")
                               .arg(QDir::toNativeSeparators(m_session.folderOf(QStringLiteral("ProjectAlias"))))
                         + QStringLiteral("\r\n") + f.message());
            m_buildAborted = true;
        }
        BatchMove.setSource(nullptr);
        BatchMove.setDestination(nullptr);
    };
    copy();

    m_ui.ShowStatus(0, QStringLiteral("Material costs read: step 5 of 10"));
    m_ui.setProgressPosition(500);
    m_ui.processEvents();
    if (!m_buildAborted) {
        if (!hasCostType) {
            // Older project tables carry no cost type: every material line is a first-kind cost.
            costs.Close();
            execute({QStringLiteral("UPDATE xTkCosts SET GRPTYPE2 = CASE WHEN GRPTYPE = \"C\" THEN \"M0\" ELSE \"**\" END")});
            costs.Open();
            mappings.append(QStringLiteral("GRPTYPE2=TYPE"));
        }
        m_ui.setProgressPosition(600);
        query.Close();
        if (!hasCostType && !m_settings.IncLaborL1) {
            // The labor query picks the first labor type by COSTTYPE; only the setting that
            // takes every labor line reads a table without it.
            throw Failure(QStringLiteral("no such column: T.CostType\r\n"
                                         "The project's cost table (TOFF_CST.db) has no COSTTYPE column: the project "
                                         "was made by an older Quantra. Turning on \"Include labor %1\" (IncLaborL1) "
                                         "on the Project page of Preferences reads its labor lines.")
                              .arg(m_takeoffEnv.Labels.Labor2));
        }
        query.setSQL(laborCostSql(m_settings.IncLaborL1));
        query.Open();
        m_ui.setProgressPosition(700);

        mappings.removeAll(QStringLiteral("WASTE"));
        copy();
        m_ui.ShowStatus(0, QStringLiteral("Labor costs read: step 8 of 10"));
        m_ui.setProgressPosition(800);
        m_ui.processEvents();
        costs.Close();
        costs.Open();

        if (!m_buildAborted && costs.RecordCount() > 0)
            splitCosts(costs);

        costs.Close();
        execute({QStringLiteral("UPDATE xTkCosts SET CATEXPORT = \"UnDefined\" WHERE CATEXPORT = \"\"")});
        m_ui.setProgressPosition(1000);
    }
    costs.Close();
    toffCst.Close();
    query.Close();
    m_session.engine().releaseProjectTables();
}
