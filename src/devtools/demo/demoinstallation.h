#pragma once

#include "devtools/demo/demoproject.h"

#include <QString>
#include <QStringList>

namespace demo {

// A sample Quantra installation for trying the program without Quantra: the
// data folder (System with the project list and user table, Projects with one
// folder per project), a second, older project space, and the registry keys
// Quantra leaves behind, as a Wine prefix.
//
//   DIR/data/System, DIR/data/Projects/<short name>/   the data folder
//   DIR/archive/System, DIR/archive/Projects/OLDMILL/   an older project space
//   DIR/wineprefix/system.reg, DIR/wineprefix/dosdevices/z: -> /
class DemoInstallation
{
public:
    struct Options
    {
        int projects = 4;       // project folders in the data folder
        int lines = 300;        // takeoff lines of the first (main) project
        quint64 seed = 1;
    };

    struct Result
    {
        QString dataPath;           // DIR/data
        QString windowsDataPath;    // as the registry names it (Z:\...)
        QStringList projectFolders; // DIR/data/Projects/<short name>, the main project first
        QString registryFile;       // DIR/wineprefix/system.reg; on Windows DIR/Quantra.reg to import
        DemoProject::Counts main;   // what the main project holds
    };

    // Creates dir when needed; replaces the tables and files it writes.
    // Throws Failure when something cannot be written.
    static Result write(const QString &dir, const Options &options);

    // Registry key of Quantra's values as a 32-bit program sees HKEY_LOCAL_MACHINE
    // in a 64-bit prefix.
    static QString registryRoot();
};

} // namespace demo
