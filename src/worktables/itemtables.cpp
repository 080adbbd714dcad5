#include "worktables/datamodule.h"

#include "base/toolbox/statusthrottle.h"
#include "base/failure.h"
#include "worktables/buildui.h"
#include "db/bulkcopy.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/rowcopy.h"

#include <QElapsedTimer>
#include <QList>

#include <functional>

namespace {

using db::FieldType;

// How a query column becomes a table field: as it is (NULL stays NULL), or read as an
// integer, a float or a text (NULL reads 0 or empty).
using Read = db::RowCopy::Read;

struct ColumnCopy
{
    QString field;
    QString column;
    Read read = Read::Value;
};

// One table step: the table, its structure and key, its progress texts and its columns.
struct CopyStep
{
    QString announce;          // status text before the step
    QString tableName;
    QList<db::FieldDef> fields;
    QString keyFields;
    QString progressText;      // with the row number (%1) and the row count (%2)
    QList<ColumnCopy> copies;
    // Completes a row from the values already converted for their fields.
    db::RowCopy::Completion completion;
    // The same completion in SQL, for the copy in one statement: field and expression over
    // the converted fields.
    QList<std::pair<QString, QString>> computed;
    // The project table the query reads through, whose scan measures the progress.
    QString progressTable;
};

// The bulk route of a step (see db::BulkCopy) into the table just created: true when it
// copied every row; false, with the table still empty, when the step must go row by row
// (the query does not translate, a value needs a conversion SQL cannot state, a row breaks
// the key), which then reports the failure in its own words.
bool copyInBulk(const CopyStep &step, db::Session &session, db::Query &query, BuildUi &ui)
{
    db::BulkCopy copy(session, query.DatabaseName(), query.SQL(), QStringLiteral("TempAlias"), step.tableName);
    for (const ColumnCopy &c : step.copies) {
        copy.map(c.field, c.column);
        // Read as a number, an empty value is zero.
        if (c.read == Read::Integer)
            copy.compute(c.field, QStringLiteral("coalesce(%1, 0)").arg(c.field));
        else if (c.read == Read::Float)
            copy.compute(c.field, QStringLiteral("coalesce(%1, 0.0)").arg(c.field));
    }
    for (const auto &[field, expression] : step.computed)
        copy.compute(field, expression);
    copy.setProgressTable(step.progressTable);
    try {
        if (!copy.prepare())
            return false;
    } catch (const Failure &) {
        return false;
    }

    db::Engine &engine = session.engine();
    const QString work = session.folderOf(QStringLiteral("TempAlias"));
    engine.suspendIndexes(work, step.tableName);
    bool ranged = false;
    qint64 shown = 0;
    qint64 rows = 0;
    try {
        rows = copy.run([&](qint64 visited, qint64 records) {
            if (!ranged) {
                ui.setProgressRange(0, int(records));
                ranged = true;
            }
            shown = visited;
            ui.setProgressPosition(int(visited));
            ui.ShowStatus(0, step.progressText.arg(visited).arg(records));
        });
        // A cancel is noticed while the key is sorted too.
        QElapsedTimer clock;
        clock.start();
        engine.restoreIndexes(work, step.tableName, [&] {
            if (clock.elapsed() >= 100) {
                clock.restart();
                ui.setProgressPosition(int(shown));
            }
        });
    } catch (const Failure &) {
        db::Query clear(session);
        clear.setDatabaseName(QStringLiteral("TempAlias"));
        clear.setSQL({QStringLiteral("DELETE FROM \"%1\"").arg(step.tableName)});
        clear.ExecSQL();
        engine.restoreIndexes(work, step.tableName);
        return false;
    }
    ui.ShowStatus(0, step.progressText.arg(rows).arg(rows));
    return true;
}

// Creates the table and copies every row of the query into it, then deletes the table
// again when the build is aborted (also when it was aborted on entry). The query failing
// to open, or a row failing to copy, reports the error's own message and aborts the build.
void runCopyStep(const CopyStep &step, db::Session &session, db::Query &query, BuildUi &ui, bool &aborted, bool bulk)
{
    ui.ShowStatus(0, step.announce);
    db::Table table(session);
    table.setDatabaseName(QStringLiteral("TempAlias"));
    table.setTableName(step.tableName);
    table.FieldDefs().clear();
    table.IndexDefs().clear();
    table.FieldDefs() = step.fields;
    table.IndexDefs() = {{QStringLiteral("PRIMARYINDEX"), step.keyFields, db::ixPrimary}};
    table.CreateTable();
    if (bulk && !aborted && copyInBulk(step, session, query, ui)) {
        query.Close();
        return;
    }
    table.Open();

    bool opened = false;
    try {
        query.Close();
        query.Open();
        query.First();
        opened = true;
    } catch (const Failure &f) {
        ui.message(f.message());
        aborted = true;
    }

    const int count = opened ? query.RecordCount() : 0;
    ui.setProgressRange(0, count);
    ui.setProgressPosition(0);

    std::unique_ptr<db::RowCopy> copier;
    if (opened && !aborted) {
        try {
            QList<db::RowCopy::Column> columns;
            for (const ColumnCopy &copy : step.copies)
                columns.append({table.FieldByName(copy.field).Index(), query.FieldByName(copy.column).Index(), copy.read});
            copier = std::make_unique<db::RowCopy>(query, table, columns, step.completion);
        } catch (const Failure &f) {
            ui.message(f.message());
            aborted = true;
        }
    }

    StatusThrottle throttle;
    for (int n = 1; n <= count && !aborted; ++n) {
        if (throttle.allowRow(n - 1, count)) {
            ui.setProgressPosition(n);
            ui.ShowStatus(0, step.progressText.arg(n).arg(count));
        }
        try {
            // The row goes in whole: appending through the cursor would re-read every row it posts.
            copier->appendCurrent();
        } catch (const Failure &f) {
            ui.message(f.message());
            aborted = true;
        }
        query.Next();
    }
    copier.reset();

    // The query goes first: a table cannot be deleted while a statement is still reading.
    query.Close();
    table.Close();
    if (aborted)
        table.DeleteTable();
}

db::FieldDef text(const char *name, int size)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}

db::FieldDef integer(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Integer, 0};
}

db::FieldDef number(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Float, 0};
}

ColumnCopy copy(const char *field, const char *column, Read read = Read::Value)
{
    return {QString::fromLatin1(field), QString::fromLatin1(column), read};
}

} // namespace

void TDataModule1::BuildItemTable()
{
    CopyStep step;
    step.announce = QStringLiteral("Reading the takeoff lines");
    step.tableName = QStringLiteral("XTKITEMS.DB");
    step.keyFields = QStringLiteral("LINEID");
    step.progressText = QStringLiteral("Reading takeoff line %1 of %2");
    step.fields = {
        integer("LINEID"), number("QTY"), text("ITEM", 40), text("EXPORT", 40), text("CATEGORY", 40),
        text("LIBRARY", 40), number("WIDTH"), number("HEIGHT"), number("DEPTH"), text("G1", 20),
        text("G2", 20), text("G3", 20), text("SPECIFICATION", 64), text("COMMENTS", 80), text("REFERENCE", 40),
        text("SECTIONNAME", 40), text("PHASE", 20), text("PHASETITLE", 40), text("REVISION", 20),
        text("REVISIONTITLE", 40), integer("LINK_LOC"), integer("LINK_PROD"), integer("LINK_PHS"),
        integer("LINK_REV"),
    };
    step.copies = {
        copy("LINEID", "LineID"), copy("QTY", "Qty"), copy("ITEM", "Item"), copy("EXPORT", "Export"),
        copy("CATEGORY", "Category"), copy("LIBRARY", "Library"), copy("WIDTH", "Width"),
        copy("HEIGHT", "Height"), copy("DEPTH", "Depth"), copy("G1", "G1"), copy("G2", "G2"), copy("G3", "G3"),
        copy("COMMENTS", "Comments"), copy("REFERENCE", "Reference"), copy("SECTIONNAME", "SectionName"),
        copy("PHASE", "Phase"), copy("PHASETITLE", "PhaseTitle"), copy("REVISION", "Revision"),
        copy("REVISIONTITLE", "RevisionTitle"), copy("LINK_LOC", "Link_loc"), copy("LINK_PROD", "Link_Prod"),
        copy("LINK_PHS", "Link_phs"), copy("LINK_REV", "Link_rev"),
    };
    // Composed from the group names as stored, so each is cut to its field first.
    constexpr int g1 = 9;
    constexpr int specification = 12;
    step.completion.inputs = {g1, g1 + 1, g1 + 2};
    step.completion.outputs = {specification};
    step.completion.complete = [](QVariantList &row, const QList<db::FieldDef> &fields) {
        QStringList parts;
        for (int i = g1; i < g1 + 3; ++i) {
            const QVariant &group = row.at(i);
            parts.append(!group.isValid() || group.isNull() ? QStringLiteral("None") : group.toString().trimmed());
        }
        row[specification] = db::convertForField(fields.at(specification), parts.join(QLatin1Char('|')));
    };
    // The groups as stored hold at most 20 characters each, so the joined text (62 at most)
    // fits the field as it is.
    step.computed = {{QStringLiteral("SPECIFICATION"),
                      QStringLiteral("coalesce(ob_trim(G1), 'None') || '|' || coalesce(ob_trim(G2), 'None') || '|' "
                                     "|| coalesce(ob_trim(G3), 'None')")}};
    step.progressTable = QStringLiteral("toff_prd.db");
    runCopyStep(step, m_session, qryToffPrd, m_ui, m_buildAborted, m_bulkCopies);
    // The takeoff lines are not read again by the option step.
    m_session.engine().releaseProjectTables();
}

void TDataModule1::BuildOptionTable()
{
    CopyStep step;
    step.announce = QStringLiteral("Reading the product options");
    step.tableName = QStringLiteral("XTKOPTIONS.DB");
    step.keyFields = QStringLiteral("LINEID;OPTID");
    step.progressText = QStringLiteral("Reading product option %1 of %2");
    step.fields = {
        integer("LINEID"), integer("OPTID"), text("NAME", 20), number("OPTVALUE"), text("OPTSTRVALUE", 40),
        text("EXPORT", 40),
    };
    step.copies = {
        copy("LINEID", "LineId", Read::Integer), copy("OPTID", "OptId", Read::Integer),
        copy("NAME", "Name", Read::Text), copy("OPTVALUE", "OptValue", Read::Float),
        copy("OPTSTRVALUE", "OptStrValue", Read::Text), copy("EXPORT", "Export", Read::Text),
    };
    step.progressTable = QStringLiteral("toff_opt.db");
    runCopyStep(step, m_session, qryItemOptions, m_ui, m_buildAborted, m_bulkCopies);
}
