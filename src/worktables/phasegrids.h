#pragma once

#include "base/settings/apprec.h"
#include "worktables/phasegridmodel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace db {
class Session;
}

// What the window shows of an open project, read from its tables over a database session
// (which may be a session of a thread of its own): the phase list and the rows of the three
// review grids of one phase. The models take the rows on the window's thread.
namespace PhaseGrids {

// The rows of the three review grids of one phase.
struct Rows
{
    PhaseGridModel::Rows items;
    PhaseGridModel::Rows materials;
    PhaseGridModel::Rows labor;
};

// The phases that have takeoff lines, by name, from the project's tables in database (an alias
// or a folder). Throws Failure when the tables cannot be read.
QList<TPhaseRec> readPhases(db::Session &session, const QString &database);

// The grids of phase linkPhs from the working tables in database (an alias or a folder), one
// of them on a thread beside the caller's with a session of its own. cancelled is asked now
// and then, from both threads; a read that was cancelled gives nothing. Throws Failure when a
// working table cannot be read.
std::optional<Rows> read(db::Session &session, const QString &database, int linkPhs,
                         const std::function<bool()> &cancelled = {});

} // namespace PhaseGrids
