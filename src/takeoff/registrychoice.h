#pragma once

#include "takeoff/registrystore.h"

#include <QString>

#include <memory>

// What decides where Quantra's registry is read from off Windows.
struct RegistryEnvironment
{
    QString winePrefix; // WINEPREFIX; empty when unset
    QString homeDir;    // for the default prefix ~/.wine
    QString appFolder;  // where Outbridge.reg is looked for
    QString userFolder; // installed: the settings folder, where Outbridge.reg is looked for next

    static RegistryEnvironment fromSystem();
};

// Whether the store has Quantra's key (in either registry view).
bool holdsQuantraKeys(RegistryStore &store);

// Windows: the registry. Elsewhere: the Wine prefix (WINEPREFIX, else ~/.wine) when
// its system.reg holds Quantra's keys; else "Outbridge.reg" in the application
// folder when it exists, or in the user folder (an installed program's settings
// folder) when that one exists; else the Wine prefix named by WINEPREFIX; else an empty
// store. A store that cannot be read is replaced by the next choice, and problem
// (when given) receives why.
std::unique_ptr<RegistryStore> chooseRegistryStore(const RegistryEnvironment &env,
                                                   QString *problem = nullptr);
