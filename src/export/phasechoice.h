#pragma once

#include "db/session.h"

#include <QList>
#include <QString>

#include <optional>

struct TExportRec;

// One phase of the project's phase table, with its count of takeoff lines where listed.
struct PhaseEntry
{
    int linkPhs = 0;
    QString name;
    QString desct;
    int lineCount = 0;
};

// The phases of the project's phase selector, in its order. Throws Failure.
QList<PhaseEntry> ListPhases(const QString &projectFolder, db::Session &session);

// The project's phase table as written, with or without takeoff lines. Throws Failure.
QList<PhaseEntry> AllPhases(const QString &projectFolder, db::Session &session);

// The entries named name: the exact spelling when any has it, else those that match without
// regard to case.
QList<PhaseEntry> PhasesNamed(const QList<PhaseEntry> &phases, const QString &name);

// "12, 14": the links of phases, for a message.
QString LinkList(const QList<PhaseEntry> &phases);

// The index in the phase list of the phase asked for by its link, or else by its name. A phase
// of the project without takeoff lines is not listed by the selector; it is added to the list
// here, so that the run reports it as a phase with nothing to export. Throws Failure for a
// phase that is not there or a name that several phases have.
int ChoosePhase(TExportRec &phases, const QString &projectFolder, const std::optional<int> &link,
                const QString &name, db::Session &session);
