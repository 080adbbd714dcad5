/*
 * Resolves the data folder and finds a project by title for the headless commands, on top of
 * FindDataPath and ProjectList.
 */
#include "cli/projectlookup.h"

#include "base/failure.h"
#include "base/folderpath.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "db/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace cli {

void ResolveDataPath(TakeoffState &takeoff, const QString &given, QTextStream &err)
{
    // A data folder given on the command line makes the registry's folder irrelevant, so
    // complaints about it would only be noise; the last user is still read from it.
    takeoff.hooks.notify = [&err, quiet = !given.isEmpty()](const QString &message) {
        if (!quiet)
            err << "warning: " << message << "\n";
    };
    // FindDataPath runs even with a given folder, since it also reads the last user and the
    // labels.
    FindDataPath(takeoff, QCoreApplication::applicationDirPath());
    takeoff.hooks.notify = nullptr;
    if (!given.isEmpty()) {
        // The given folder replaces the found one afterwards, made absolute and without a trailing
        // separator.
        takeoff.env.DataPath = WithoutTrailingSeparator(QFileInfo(given).absoluteFilePath());
    }
}

TOpenRec FindProjectByTitle(db::Session &session, const QString &dataPath, const QString &title)
{
    ProjectList projects(session);
    projects.open(dataPath);
    const bool listed = projects.locateTitle(title);
    // currentProject and ShortName are read while the list still sits on the found row, before
    // close.
    const TOpenRec found = listed ? projects.currentProject(dataPath) : TOpenRec();
    QString shortName;
    if (listed)
        shortName = projects.qryProjects().FieldByName(QStringLiteral("ShortName")).AsString();
    projects.close();
    if (!listed)
        throw Failure(QStringLiteral("No project titled \"%1\" in %2").arg(title, QDir::toNativeSeparators(dataPath)));
    // Listed but its folder missing: the message names Projects/ShortName under the data folder.
    if (!found.Found)
        throw Failure(QStringLiteral("The folder of project \"%1\" does not exist: %2")
                          .arg(title, QDir::toNativeSeparators(QDir(dataPath).filePath(QStringLiteral("Projects/")
                                                                                      + shortName))));
    return found;
}

} // namespace cli
