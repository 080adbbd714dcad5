/*
 * Builds the temporary XLOCATION table from the project's Location.db. It creates the table with
 * fixed columns and keys, appends every source row through the batch move, then fills each row's
 * WIDEPATH with its full outline path. When the copy fails on a key violation, the source is
 * searched for two same-named siblings so the error can name them. The source table stays open to
 * the end because both that search and the path pass read it again.
 */
#include "worktables/datamodule.h"

#include "base/settings/apprec.h"
#include "base/toolbox/statusthrottle.h"
#include "base/failure.h"
#include "worktables/buildui.h"
#include "db/field.h"
#include "worktables/locationoutline.h"

#include <QHash>

#include <utility>

namespace {

// Text columns take the source's size where the source has the column, so copied names are not
// cut; the fallback is used only when the column is absent.
int sizeOr(db::Table &table, const QString &name, int fallback)
{
    const db::Field *field = table.FindField(name);
    return field ? field->Size() : fallback;
}

// What makes the copy into XLOCATION break its key: two locations of one parent with the
// same name. Empty when no such pair is found.
QString duplicateLocation(db::Table &source)
{
    // The outline is read before the scan below because fromTable leaves the cursor at the end;
    // the loop then rewinds with First.
    const LocationOutline outline = LocationOutline::fromTable(source);
    db::Field &link = source.FieldByName(QStringLiteral("LINK_LOC"));
    db::Field &parent = source.FieldByName(QStringLiteral("PARENT"));
    db::Field &name = source.FieldByName(QStringLiteral("NAME"));
    QHash<std::pair<qint32, QString>, qint32> seen;
    for (source.First(); !source.Eof(); source.Next()) {
        if (parent.IsNull())
            continue;   // blank parents never collide in the key
        // The pair mirrors XLOCATION's primary key PARENT;LOCATION, where LOCATION receives NAME,
        // so a repeated pair is one that key would refuse.
        const std::pair<qint32, QString> key{parent.AsInteger(), name.AsString()};
        const auto it = seen.constFind(key);
        if (it == seen.constEnd()) {
            // Only the first link of each pair is kept, which is enough to name both rows in the
            // message.
            seen.insert(key, link.AsInteger());
            continue;
        }
        // maxNamePart 0 with cutNames off keeps whole names; a parent link that names no location
        // is reported as the top level.
        const QString where = outline.find(key.first)
            ? QStringLiteral("under \"%1\"").arg(BuildLocationPath(key.first, 0, false, outline))
            : QStringLiteral("at the top level");
        return QStringLiteral("two locations named \"%1\" lie %2 (location links %3 and %4). "
                              "Rename one of them in Quantra.")
            .arg(key.second, where).arg(*it).arg(link.AsInteger());
    }
    return QString();
}

} // namespace

void TDataModule1::BuildLocationTable()
{
    db::Table source(m_session);
    source.setDatabaseName(QStringLiteral("ProjectAlias"));
    source.setTableName(QStringLiteral("Location.db"));
    source.Open();

    db::Table location(m_session);
    location.setDatabaseName(QStringLiteral("TempAlias"));
    location.setTableName(QStringLiteral("XLOCATION"));
    location.FieldDefs().clear();
    location.IndexDefs().clear();
    using db::FieldType;
    location.FieldDefs() = {
        {QStringLiteral("PARENT"), FieldType::Integer, 0},
        {QStringLiteral("LOCATION"), FieldType::String, sizeOr(source, QStringLiteral("NAME"), 10)},
        {QStringLiteral("LINK_LOC"), FieldType::Integer, 0},
        {QStringLiteral("LINK_LEVEL"), FieldType::SmallInt, 0},
        {QStringLiteral("DRAWING"), FieldType::String, sizeOr(source, QStringLiteral("DRAWING"), 40)},
        {QStringLiteral("SECTION"), FieldType::String, sizeOr(source, QStringLiteral("SECTION"), 40)},
        {QStringLiteral("SCOPE"), FieldType::Memo, 1},
        {QStringLiteral("WIDEPATH"), FieldType::String, 250},
    };
    location.IndexDefs() = {
        {QStringLiteral("PRIMARYINDEX"), QStringLiteral("PARENT;LOCATION"), db::ixPrimary},
        {QStringLiteral("LINK_LOCATION"), QStringLiteral("LINK_LOC"), db::ixDescending},
    };
    location.CreateTable();
    location.Open();

    BatchMove.setSource(&source);
    BatchMove.setDestination(&location);
    BatchMove.setMode(db::BatchMove::Mode::Append);
    BatchMove.Mappings() = {QStringLiteral("PARENT"), QStringLiteral("LOCATION=NAME"), QStringLiteral("LINK_LOC"),
                            QStringLiteral("LINK_LEVEL"), QStringLiteral("DRAWING"), QStringLiteral("SECTION"),
                            QStringLiteral("SCOPE")};
    try {
        BatchMove.Execute();
    } catch (const Failure &f) {
        // Source and destination are detached before any rethrow, so the batch move keeps no
        // pointer to these local tables once they go out of scope.
        BatchMove.setSource(nullptr);
        BatchMove.setDestination(nullptr);
        // Only a key violation gets the extra search; any other failure passes on unchanged.
        if (!f.message().contains(QLatin1String("Key violation")))
            throw;
        QString duplicate;
        try {
            duplicate = duplicateLocation(source);
        } catch (const Failure &) {
            throw f;   // the outline cannot be read: the copy's own message stays
        }
        // An empty result means no clashing pair was found, so the original failure is rethrown as
        // it was.
        if (duplicate.isEmpty())
            throw;
        throw Failure(f.message() + QStringLiteral(": ") + duplicate);
    }
    BatchMove.setSource(nullptr);
    BatchMove.setDestination(nullptr);

    location.Close();
    // The LINK_LOCATION index orders the pass by link, descending; the pass edits only WIDEPATH,
    // which is in no index, so rows do not move while they are walked.
    location.setIndexName(QStringLiteral("LINK_LOCATION"));
    try {
        location.Open();
    } catch (const Failure &f) {
        m_ui.message(QStringLiteral("Error opening tblxLocation\r\n") + f.message());
        throw;
    }

    // The outline is read once; each path is then composed in memory.
    const LocationOutline outline = LocationOutline::fromTable(source);

    const int count = location.RecordCount();
    m_ui.setProgressRange(0, count);
    m_ui.setProgressPosition(0);
    location.First();
    db::Field &linkField = location.FieldByName(QStringLiteral("LINK_LOC"));
    db::Field &pathField = location.FieldByName(QStringLiteral("WIDEPATH"));
    StatusThrottle throttle;
    // The loop counts rows instead of testing Eof, and it keeps calling Next after an abort, so
    // the progress bar still runs to the end.
    for (int counter = 0; counter < count; ++counter) {
        if (!m_buildAborted) {
            try {
                const qint32 link = linkField.AsInteger();
                location.Edit();
                pathField.setAsString(BuildLocationPath(link, m_settings.NodeTrunc, m_settings.FlatLocation, outline));
                location.Post();
            } catch (const Failure &) {
                // The later steps see the flag; the path pass reports nothing itself.
                if (location.state() == db::Dataset::State::Edit)
                    location.Cancel();
                m_buildAborted = true;
            }
        }
        location.Next();
        // The throttle decides how often the progress bar and status line are redrawn; counter is
        // the zero-based row just handled.
        if (throttle.allowRow(counter, count)) {
            m_ui.setProgressPosition(counter);
            m_ui.ShowStatus(0, QStringLiteral("Building the location outline: location %1 of %2").arg(counter).arg(count));
        }
    }
    location.Close();
    source.Close();
}
