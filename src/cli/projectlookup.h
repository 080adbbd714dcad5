#pragma once

#include "export/phasechoice.h"
#include "takeoff/projectlist.h"

#include <QString>
#include <QStringList>

class QTextStream;
class TakeoffState;

#include <optional>

// What the headless commands share: the data folder and the project.
namespace cli {

// Quantra's data folder into takeoff.env: given, or found as the program finds it at start
// (from the registry, then beside the executable). The registry's last user and the labels are
// read in both cases. Problems met in the registry are written to err as warnings.
void ResolveDataPath(TakeoffState &takeoff, const QString &given, QTextStream &err);

// The project with this title, compared as the project dialog's GetProject does (whole title,
// any case). Throws Failure when the project list cannot be read, no project has that title or
// its folder is missing.
TOpenRec FindProjectByTitle(db::Session &session, const QString &dataPath, const QString &title);

} // namespace cli
