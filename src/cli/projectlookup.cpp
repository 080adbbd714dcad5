#include "cli/projectlookup.h"

#include "app/review/phaselist.h"
#include "common/failure.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "worktables/db/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace cli {

void ResolveDataPath(const QString &given, QTextStream &err)
{
    // A data folder given on the command line makes the registry's folder irrelevant, so
    // complaints about it would only be noise; the last user is still read from it.
    takeoffHooks().notify = [&err, quiet = !given.isEmpty()](const QString &message) {
        if (!quiet)
            err << "warning: " << message << "\n";
    };
    FindDataPath(QCoreApplication::applicationDirPath());
    takeoffHooks().notify = nullptr;
    if (!given.isEmpty()) {
        QString folder = QDir::toNativeSeparators(QFileInfo(given).absoluteFilePath());
        while (folder.size() > 1 && folder.endsWith(QDir::separator()))
            folder.chop(1);
        TakeoffEnv().DataPath = folder;
    }
}

TOpenRec FindProjectByTitle(const QString &dataPath, const QString &title)
{
    ProjectList projects;
    projects.open(dataPath);
    const bool listed = projects.locateTitle(title);
    const TOpenRec found = listed ? projects.currentProject(dataPath) : TOpenRec();
    QString shortName;
    if (listed)
        shortName = projects.qryProjects().FieldByName(QStringLiteral("ShortName")).AsString();
    projects.close();
    if (!listed)
        throw Failure(QStringLiteral("No project titled \"%1\" in %2").arg(title, QDir::toNativeSeparators(dataPath)));
    if (!found.Found)
        throw Failure(QStringLiteral("The folder of project \"%1\" does not exist: %2")
                          .arg(title, QDir::toNativeSeparators(QDir(dataPath).filePath(QStringLiteral("Projects/")
                                                                                      + shortName))));
    return found;
}

namespace {

QList<PhaseEntry> readPhases(const QString &projectFolder, const QStringList &sql, bool withCount)
{
    db::Query query;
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
            if (withCount)
                phase.lineCount = query.FieldByName(QStringLiteral("LineCount")).AsInteger();
            phases.append(phase);
        }
    } catch (const Failure &) {
        query.Close();
        throw;
    }
    query.Close();
    return phases;
}

} // namespace

QList<PhaseEntry> ListPhases(const QString &projectFolder)
{
    return readPhases(projectFolder, PhaseList::checklistSql(), true);
}

QList<PhaseEntry> AllPhases(const QString &projectFolder)
{
    return readPhases(projectFolder,
                      {QStringLiteral("SELECT PH.Name, PH.Desct, PH.Link_Phs FROM \"phase.db\" AS PH ORDER BY PH.Name")},
                      false);
}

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
    return links.join(QStringLiteral(", "));
}

} // namespace cli
