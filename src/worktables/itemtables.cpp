#include "worktables/datamodule.h"

#include "app/toolbox/statusthrottle.h"
#include "common/failure.h"
#include "worktables/buildui.h"
#include "worktables/db/field.h"

#include <QList>

#include <functional>
#include <utility>

namespace {

using db::FieldType;

// What a table step needs to know: the table, its structure, its source and how one
// source row becomes a table row.
struct CopyStep
{
    QString announce;          // status text before the step
    QString tableName;
    QList<db::FieldDef> fields;
    QString keyFields;
    QString progressText;      // followed by the count, "\" and the row count
};

// Creates the table, copies every row of the open query with copyRow, and deletes the
// table again when the build is aborted. The query failing to open, or a row failing
// to copy, reports the error's own message and aborts the build.
void runCopyStep(const CopyStep &step, db::Session &session, db::Query &query, BuildUi &ui, bool &aborted,
                 const std::function<void(db::Table &table)> &prepare,
                 const std::function<void()> &copyRow)
{
    ui.ShowStatus(0, step.announce);
    db::Table table(session);
    table.setDatabaseName(QStringLiteral("TempAlias"));
    table.setTableName(step.tableName);
    table.FieldDefs() = step.fields;
    table.IndexDefs() = {{QStringLiteral("PRIMARYINDEX"), step.keyFields, db::ixPrimary}};
    table.CreateTable();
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
    if (opened && !aborted) {
        try {
            prepare(table);
        } catch (const Failure &f) {
            ui.message(f.message());
            aborted = true;
        }
    }
    StatusThrottle throttle;
    for (int row = 1; row <= count; ++row) {
        // Once aborted the remaining rows are skipped; nothing of them would show.
        if (aborted)
            break;
        {
            if (throttle.allowRow(row - 1, count)) {
                ui.setProgressPosition(row);
                ui.ShowStatus(0, step.progressText + QString::number(row) + QLatin1Char('\\') + QString::number(count));
            }
            try {
                table.Append();
                copyRow();
                table.Post();
            } catch (const Failure &f) {
                if (table.state() == db::Dataset::State::Insert)
                    table.Cancel();
                ui.message(f.message());
                aborted = true;
            }
        }
        query.Next();
    }

    // The query goes first: a table cannot be deleted while a statement is still reading.
    query.Close();
    table.Close();
    if (aborted)
        table.DeleteTable();
}

// Pairs of (table field, query column) resolved once per step.
struct FieldPairs
{
    QList<std::pair<db::Field *, db::Field *>> pairs;

    void resolve(db::Table &table, db::Query &query, const QList<std::pair<QString, QString>> &names)
    {
        pairs.clear();
        for (const auto &[dest, src] : names)
            pairs.append(std::make_pair(&table.FieldByName(dest), &query.FieldByName(src)));
    }
};

} // namespace

void TDataModule1::BuildItemTable()
{
    CopyStep step;
    step.announce = QStringLiteral("Build table XTKITEMS.DB");
    step.tableName = QStringLiteral("XTKITEMS.DB");
    step.keyFields = QStringLiteral("LINEID");
    step.progressText = QStringLiteral("Building item ");
    const auto text = [](const char *name, int size) { return db::FieldDef{QString::fromLatin1(name), FieldType::String, size}; };
    const auto integer = [](const char *name) { return db::FieldDef{QString::fromLatin1(name), FieldType::Integer, 0}; };
    const auto number = [](const char *name) { return db::FieldDef{QString::fromLatin1(name), FieldType::Float, 0}; };
    step.fields = {
        integer("LINEID"), number("QTY"), text("ITEM", 40), text("EXPORT", 40), text("CATEGORY", 40),
        text("LIBRARY", 40), number("WIDTH"), number("HEIGHT"), number("DEPTH"), text("G1", 20),
        text("G2", 20), text("G3", 20), text("SPECIFICATION", 64), text("COMMENTS", 80), text("REFERENCE", 40),
        text("SECTIONNAME", 40), text("PHASE", 20), text("PHASETITLE", 40), text("REVISION", 20),
        text("REVISIONTITLE", 40), integer("LINK_LOC"), integer("LINK_PROD"), integer("LINK_PHS"),
        integer("LINK_REV"),
    };

    FieldPairs copies;
    db::Field *groups[3] = {};
    db::Field *specification = nullptr;
    const auto prepare = [&](db::Table &table) {
        copies.resolve(table, qryToffPrd, {
            {QStringLiteral("LINEID"), QStringLiteral("LineID")},
            {QStringLiteral("QTY"), QStringLiteral("Qty")},
            {QStringLiteral("ITEM"), QStringLiteral("Item")},
            {QStringLiteral("EXPORT"), QStringLiteral("Export")},
            {QStringLiteral("CATEGORY"), QStringLiteral("Category")},
            {QStringLiteral("LIBRARY"), QStringLiteral("Library")},
            {QStringLiteral("WIDTH"), QStringLiteral("Width")},
            {QStringLiteral("HEIGHT"), QStringLiteral("Height")},
            {QStringLiteral("DEPTH"), QStringLiteral("Depth")},
            {QStringLiteral("G1"), QStringLiteral("G1")},
            {QStringLiteral("G2"), QStringLiteral("G2")},
            {QStringLiteral("G3"), QStringLiteral("G3")},
            {QStringLiteral("COMMENTS"), QStringLiteral("Comments")},
            {QStringLiteral("REFERENCE"), QStringLiteral("Reference")},
            {QStringLiteral("SECTIONNAME"), QStringLiteral("SectionName")},
            {QStringLiteral("PHASE"), QStringLiteral("Phase")},
            {QStringLiteral("PHASETITLE"), QStringLiteral("PhaseTitle")},
            {QStringLiteral("REVISION"), QStringLiteral("Revision")},
            {QStringLiteral("REVISIONTITLE"), QStringLiteral("RevisionTitle")},
            {QStringLiteral("LINK_LOC"), QStringLiteral("Link_loc")},
            {QStringLiteral("LINK_PROD"), QStringLiteral("Link_Prod")},
            {QStringLiteral("LINK_PHS"), QStringLiteral("Link_phs")},
            {QStringLiteral("LINK_REV"), QStringLiteral("Link_rev")},
        });
        groups[0] = &table.FieldByName(QStringLiteral("G1"));
        groups[1] = &table.FieldByName(QStringLiteral("G2"));
        groups[2] = &table.FieldByName(QStringLiteral("G3"));
        specification = &table.FieldByName(QStringLiteral("SPECIFICATION"));
    };
    const auto copyRow = [&] {
        for (const auto &[dest, src] : std::as_const(copies.pairs))
            dest->setValue(src->Value());
        // Composed from the values as stored, so a group name is cut to its field first.
        QStringList parts;
        for (db::Field *group : groups)
            parts.append(group->IsNull() ? QStringLiteral("None") : group->AsString().trimmed());
        specification->setAsString(parts.join(QLatin1Char('|')));
    };
    runCopyStep(step, m_session, qryToffPrd, m_ui, m_buildAborted, prepare, copyRow);
}

void TDataModule1::BuildOptionTable()
{
    CopyStep step;
    step.announce = QStringLiteral("Build table XTKOPTIONS.DB");
    step.tableName = QStringLiteral("XTKOPTIONS.DB");
    step.keyFields = QStringLiteral("LINEID;OPTID");
    step.progressText = QStringLiteral("Building option ");
    step.fields = {
        {QStringLiteral("LINEID"), FieldType::Integer, 0},
        {QStringLiteral("OPTID"), FieldType::Integer, 0},
        {QStringLiteral("NAME"), FieldType::String, 20},
        {QStringLiteral("OPTVALUE"), FieldType::Float, 0},
        {QStringLiteral("OPTSTRVALUE"), FieldType::String, 40},
        {QStringLiteral("EXPORT"), FieldType::String, 40},
    };

    db::Field *lineId[2] = {}, *optId[2] = {}, *name[2] = {}, *optValue[2] = {}, *optStr[2] = {}, *exportCode[2] = {};
    const auto prepare = [&](db::Table &table) {
        const auto bindPair = [&](db::Field **pair, const char *dest, const char *src) {
            pair[0] = &table.FieldByName(QString::fromLatin1(dest));
            pair[1] = &qryItemOptions.FieldByName(QString::fromLatin1(src));
        };
        bindPair(lineId, "LINEID", "LineId");
        bindPair(optId, "OPTID", "OptId");
        bindPair(name, "NAME", "Name");
        bindPair(optValue, "OPTVALUE", "OptValue");
        bindPair(optStr, "OPTSTRVALUE", "OptStrValue");
        bindPair(exportCode, "EXPORT", "Export");
    };
    const auto copyRow = [&] {
        lineId[0]->setAsInteger(lineId[1]->AsInteger());
        optId[0]->setAsInteger(optId[1]->AsInteger());
        name[0]->setAsString(name[1]->AsString());
        optValue[0]->setAsFloat(optValue[1]->AsFloat());
        optStr[0]->setAsString(optStr[1]->AsString());
        exportCode[0]->setAsString(exportCode[1]->AsString());
    };
    runCopyStep(step, m_session, qryItemOptions, m_ui, m_buildAborted, prepare, copyRow);
}
