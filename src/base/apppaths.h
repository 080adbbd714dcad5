#pragma once

#include <QString>

// Where the program keeps its own files.
//
// A portable copy (its executable's folder can be written, or a file "portable" lies beside
// the executable) keeps everything beside the executable, as it always did. An installed
// program (a folder it cannot write, or a system folder such as /usr/bin) keeps each user's
// files in that user's standard places instead, created on first use:
//   settings file and Outbridge.reg   $XDG_CONFIG_HOME/Outbridge   (~/.config/Outbridge)
//   run log and diagnostic log        $XDG_STATE_HOME/Outbridge    (~/.local/state/Outbridge)
//   private folder Priv               $XDG_DATA_HOME/Outbridge     (~/.local/share/Outbridge)
//   default MicroManager inbox        ~/MVInbox
// and finds the help documents in the package's data folder (../share/outbridge).
// On Windows the installed program lives under Program Files and keeps them in the user's
// local AppData folder (%LOCALAPPDATA%):
//   settings file and Outbridge.reg   %LOCALAPPDATA%\Outbridge
//   run log and diagnostic log        %LOCALAPPDATA%\Outbridge\Logs
//   private folder Priv               %LOCALAPPDATA%\Outbridge
//   default MicroManager inbox        %USERPROFILE%\MVInbox
// and finds the help documents beside the executables, where the installer put them.
//
// Every folder and file name of the program's own files is spelled here and nowhere else.
struct AppPaths
{
    enum class Mode { Portable, Installed };

    Mode mode = Mode::Portable;
    QString programFolder;    // the executable's folder
    QString settingsFolder;   // Outbridge.INI; in installed mode also Outbridge.reg
    QString logFolder;        // the run log Outbridge.log and the diagnostic log DEBUG.LOG
    QString privRoot;         // the private folder's parent "Priv"
    QString defaultInbox;     // the MicroManager inbox until the user picks another
    QString documentsFolder;  // the help documents

    bool installed() const { return mode == Mode::Installed; }
    bool isValid() const { return !programFolder.isEmpty(); }

    QString settingsFile() const;
    QString runLogFile() const;
    QString debugLogFile() const;
    // "Outbridge.reg" in the settings folder (installed mode); empty for a portable copy,
    // whose registry file lies beside the executable.
    QString userRegistryFile() const;

    // The decision itself, for an executable in programFolder that can (or cannot) write
    // there; the per-user folders come from QStandardPaths and the XDG variables. A file
    // "portable" in programFolder always means portable.
    static AppPaths decide(const QString &programFolder, bool programFolderWritable);
    // The decision for an executable in programFolder, with the real test of the folder.
    static AppPaths forProgram(const QString &programFolder);
    // The decision for the running executable.
    static AppPaths forRunningProgram();

    // Whether the program may keep its files in folder: it can be written and it is not a
    // system folder (the superuser can write anywhere, yet /usr/bin is no place for them, nor
    // Program Files on Windows).
    static bool programFolderWritable(const QString &folder);

    // The folder beside the executable that holds the inbox by default ("MVInbox").
    static QString inboxFolderName();
    // The name of the registry file exported from Windows ("Outbridge.reg").
    static QString registryFileName();
    // The package's data folder for an executable in programFolder: share/outbridge beside
    // its bin folder.
    static QString packageDataFolder(const QString &programFolder);
    // The per-user state folder: $XDG_STATE_HOME, else ~/.local/state.
    static QString userStateLocation();
};
