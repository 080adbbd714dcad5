#pragma once

#include "base/records/takeoffrec.h"

#include <QString>

#include <functional>
#include <memory>

class RegistryStore;
class TIniOut;

// The program's one takeoff record, alive for the whole run. Owned here; everything
// else reads and writes it through this reference.
TTakeoffRec &TakeoffEnv();
// Resets the program's one TakeoffEnv().
void InitTakeoffRec();

// The label reader of the run (RegistryRoot LOCAL_MACHINE).
TIniOut &LabelReader();

// Where Quantra's registry keys are read from. Chosen from the system on first use
// (chooseRegistryStore with RegistryEnvironment::fromSystem()); a problem met on the
// way goes to the hooks below.
RegistryStore &TakeoffRegistry();
// Replaces the store (tests, or a caller that chose one itself); nullptr makes the
// next TakeoffRegistry() choose from the system again.
void SetTakeoffRegistry(std::unique_ptr<RegistryStore> store);

// How the takeoff readers talk to the rest of the program. The GUI sets notify
// before the settings are loaded; an unset notify drops the message (it is logged).
struct TakeoffHooks
{
    // One line for the diagnostic log; unset: DebugLog.
    std::function<void(const QString &line)> log;
    // A message the user should see (in a message box): a registry folder that
    // cannot be reached from this machine, an unreadable registry file.
    std::function<void(const QString &message)> notify;
};
TakeoffHooks &takeoffHooks();

void takeoffLog(const QString &line);
void takeoffNotify(const QString &message);
