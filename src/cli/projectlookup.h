#pragma once

#include "takeoff/projectlist.h"

#include <QString>
#include <QStringList>

class QTextStream;

#include <optional>

// What the headless commands share: the data folder and the project.
namespace cli {

// Quantra's data folder into TakeoffEnv(): given, or found as the program finds it at start
// (from the registry, then beside the executable). The registry's last user and the labels are
// read in both cases. Problems met in the registry are written to err as warnings.
void ResolveDataPath(const QString &given, QTextStream &err);

// The project with this title, compared as the project dialog's GetProject does (whole title,
// any case). Throws Failure when the project list cannot be read, no project has that title or
// its folder is missing.
TOpenRec FindProjectByTitle(const QString &dataPath, const QString &title);

// One phase of the phase selector with its count of takeoff lines.
struct PhaseEntry
{
    int linkPhs = 0;
    QString name;
    QString desct;
    int lineCount = 0;
};

// The phases of the project's phase selector, in its order. Throws Failure.
QList<PhaseEntry> ListPhases(const QString &projectFolder);

// The project's phase table as written, with or without takeoff lines. Throws Failure.
QList<PhaseEntry> AllPhases(const QString &projectFolder);

// The entries named name: the exact spelling when any has it, else those that match without
// regard to case.
QList<PhaseEntry> PhasesNamed(const QList<PhaseEntry> &phases, const QString &name);

// "12, 14": the links of phases, for a message.
QString LinkList(const QList<PhaseEntry> &phases);

} // namespace cli
