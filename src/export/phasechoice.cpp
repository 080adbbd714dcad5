/*
 * Reads a project's phases and picks the one an export writes, by link or by name. readPhases
 * turns a query over the project folder into PhaseEntry values, closing the query both on success
 * and when a Failure passes through. ChoosePhase looks first among the phases already in the
 * export record and only then in the project's whole phase table. A phase found only there is
 * appended to the record. Each outcome is an index into phases.Phases or a thrown Failure.
 */
#include "export/phasechoice.h"

#include "base/failure.h"
#include "base/settings/apprec.h"
#include "db/query.h"
#include "worktables/phaselist.h"

namespace {

QList<PhaseEntry> readPhases(const QString &projectFolder, const QStringList &sql, bool withCount,
                             db::Session &session)
{
    db::Query query(session);
    query.setDatabaseName(projectFolder);
    query.setSQL(sql);
    QList<PhaseEntry> phases;
    try {
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            PhaseEntry phase;
            phase.linkPhs = query.FieldByName(QStringLiteral("Link_Phs")).AsInteger();
            phase.name = query.FieldByName(QStringLiteral("Name")).AsString();
            phase.desct = query.FieldByName(QStringLiteral("Desct")).AsString();
            // Only the checklist query is read with its LineCount column; the plain phase query
            // has none.
            if (withCount)
                phase.lineCount = query.FieldByName(QStringLiteral("LineCount")).AsInteger();
            phases.append(phase);
        }
    } catch (const Failure &) {
        // Closing before rethrowing leaves the query shut, and the caller still gets the original
        // Failure.
        query.Close();
        throw;
    }
    query.Close();
    return phases;
}

} // namespace

QList<PhaseEntry> ListPhases(const QString &projectFolder, db::Session &session)
{
    return readPhases(projectFolder, PhaseList::checklistSql(), true, session);
}

QList<PhaseEntry> AllPhases(const QString &projectFolder, db::Session &session)
{
    return readPhases(projectFolder,
                      {QStringLiteral("SELECT PH.Name, PH.Desct, PH.Link_Phs FROM \"phase.db\" AS PH ORDER BY PH.Name")},
                      false, session);
}

// Case-sensitive matches win, and case-folded ones count only when there is no exact match. For
// phases "Main" and "MAIN", the name "Main" gives one entry, but "main" gives both.
QList<PhaseEntry> PhasesNamed(const QList<PhaseEntry> &phases, const QString &name)
{
    QList<PhaseEntry> exact;
    QList<PhaseEntry> folded;
    for (const PhaseEntry &phase : phases) {
        if (phase.name == name)
            exact.append(phase);
        else if (phase.name.compare(name, Qt::CaseInsensitive) == 0)
            folded.append(phase);
    }
    return exact.isEmpty() ? folded : exact;
}

QString LinkList(const QList<PhaseEntry> &phases)
{
    QStringList links;
    for (const PhaseEntry &phase : phases)
        links.append(QString::number(phase.linkPhs));
    // Phases with links 4 and 9 give "4, 9".
    return links.join(QStringLiteral(", "));
}

int ChoosePhase(TExportRec &phases, const QString &projectFolder, const std::optional<int> &link,
                const QString &name, db::Session &session)
{
    QList<PhaseEntry> listed;
    for (const TPhaseRec &phase : std::as_const(phases.Phases))
        listed.append({phase.Link_Phs, phase.Name, phase.Desct, 0});

    const auto indexOf = [&phases](int linkPhs) {
        for (int i = 0; i < phases.Phases.size(); ++i) {
            if (phases.Phases.at(i).Link_Phs == linkPhs)
                return i;
        }
        return -1;
    };
    const auto addUnlisted = [&phases](const PhaseEntry &phase) {
        TPhaseRec rec;
        rec.Name = phase.name;
        rec.Desct = phase.desct;
        rec.Link_Phs = phase.linkPhs;
        phases.Phases.append(rec);
        return int(phases.Phases.size()) - 1;
    };

    // A link takes precedence, and name is not looked at. An unknown link fails even if the name
    // would match.
    if (link) {
        const int index = indexOf(*link);
        if (index >= 0)
            return index;
        for (const PhaseEntry &phase : AllPhases(projectFolder, session)) {
            if (phase.linkPhs == *link)
                return addUnlisted(phase);
        }
        throw Failure(QStringLiteral("The project has no phase with link %1").arg(*link));
    }

    QList<PhaseEntry> matches = PhasesNamed(listed, name);
    // The project table is searched only when the record has no phase of that name. Exactly one
    // match there is appended. Several matches fall through to the error listing their links.
    if (matches.isEmpty()) {
        matches = PhasesNamed(AllPhases(projectFolder, session), name);
        if (matches.size() == 1)
            return addUnlisted(matches.first());
    }
    if (matches.isEmpty())
        throw Failure(QStringLiteral("The project has no phase named \"%1\"").arg(name));
    if (matches.size() > 1)
        throw Failure(QStringLiteral("Several phases are named \"%1\": links %2; choose one with --phase-link")
                          .arg(name, LinkList(matches)));
    // Here the matches always came from the record's own list, so the index found is never -1.
    return indexOf(matches.first().linkPhs);
}
