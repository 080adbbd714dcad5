#pragma once

#include <QStringList>
#include <QTextStream>

// The headless commands of outbridge-cli. Each takes the arguments after its own
// name, writes its result to out and its errors to err, and returns the exit status.
// Each answers --help with its options and exit statuses.
namespace cli {

// The program: the command named by the first argument, or the program's help or version.
// Exit status 2 when no command or an unknown one is named.
int run(const QStringList &args, QTextStream &out, QTextStream &err);

int makeDemo(const QStringList &args, QTextStream &out, QTextStream &err);
int query(const QStringList &args, QTextStream &out, QTextStream &err);
int bench(const QStringList &args, QTextStream &out, QTextStream &err);
// Exit statuses of export. The file's path is the last line of out whenever a file was written.
enum ExportExitStatus {
    ExitWritten = 0,              // the file is written and the run was clean
    ExitFailed = 1,               // an error: see err
    ExitNothingExported = 2,      // the phase had nothing to export: no file
    ExitWrittenWithWarnings = 3,  // the file is written, with warnings on err
    // With --changes, and for changes:
    ExitChangesFound = 4,         // the phase changed since its last export
    ExitNotCompared = 5,          // no earlier export, or the history could not be read
};
int exportPhase(const QStringList &args, QTextStream &out, QTextStream &err);
// The phase as it stands compared with its last export, without exporting.
int changes(const QStringList &args, QTextStream &out, QTextStream &err);
int listProjects(const QStringList &args, QTextStream &out, QTextStream &err);
int listPhases(const QStringList &args, QTextStream &out, QTextStream &err);
// The write-backs into takeoff tables that did not finish, in the folder the window uses too.
int listWriteBacks(const QStringList &args, QTextStream &out, QTextStream &err);
int restoreWriteBack(const QStringList &args, QTextStream &out, QTextStream &err);
int completeWriteBack(const QStringList &args, QTextStream &out, QTextStream &err);

// The name every command's help and messages give the program.
inline const char ProgramName[] = "outbridge-cli";

} // namespace cli
