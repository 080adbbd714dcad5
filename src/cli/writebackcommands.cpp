/*
 * Implements the command-line side of unfinished write-backs. list-write-backs prints one
 * tab-separated line for each record found in the write-back folder. restore-write-back and
 * complete-write-back both run recover, and differ only in the WriteBackRecovery value they pass.
 * recover parses the arguments with CommandLine, finds the record by file name among
 * FindUnfinishedWriteBacks, hands it to RecoverWriteBack and turns the outcome into a
 * RecoveryExitStatus. Results go to out and messages to err, so standard output can be read on its
 * own.
 */
#include "cli/commands.h"

#include "base/commandline.h"
#include "base/failure.h"
#include "base/settings/apprec.h"
#include "writeback/writeback.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace cli {

namespace {

// Exit statuses of restore-write-back and complete-write-back.
enum RecoveryExitStatus {
    // These values are the process's exit codes, and each command's help lists them through
    // addExitStatus.
    RecoveryDone = 0,
    RecoveryRefused = 1,      // refused or failed: nothing written, the record stays
    RecoveryNotFound = 2,     // no unfinished write-back of that name
    RecoveryTableBusy = 3,    // another program holds the table: try again later
};

// The write-backs' folder the window uses too.
QString writeBackFolder()
{
    // The folder is worked out from the environment on every call rather than cached.
    return WriteBackFolder(ProgramFolders::from(AppFolders::fromEnvironment()));
}

// Makes text fit in one tab-separated column: each tab, line feed and carriage return becomes a
// blank, so a path or reason that holds one cannot split a line or a column. For example, "a\tb"
// prints as "a b". The parameter is taken by value, so only the copy is edited.
QString cell(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// Shared body of restore-write-back and complete-write-back. how chooses the command name used in
// help and messages and what RecoverWriteBack does; the result is one of the RecoveryExitStatus
// values.
int recover(const QStringList &args, QTextStream &out, QTextStream &err, WriteBackRecovery how)
{
    const bool restore = how == WriteBackRecovery::RestoreBackup;
    const QString name = restore ? QStringLiteral("restore-write-back") : QStringLiteral("complete-write-back");
    CommandLine commandLine(QString::fromLatin1(ProgramName), name);
    commandLine.setSynopsis(QStringLiteral("RECORD"));
    commandLine.setDescription(restore
        ? QStringLiteral("Undoes an unfinished write-back: puts back the values from before it in every field it was\n"
                         "to change, as the window's \"Restore the backup\" does, then removes its record.")
        : QStringLiteral("Finishes an unfinished write-back: writes the fields it had not written yet, as the\n"
                         "window's \"Complete it\" does, then removes its record."));
    commandLine.addPositional(QStringLiteral("RECORD"),
                              QStringLiteral("The record's name, as the first column of list-write-backs shows it."));
    commandLine.addExitStatus(RecoveryDone, QStringLiteral("done; what was done is on standard output"));
    commandLine.addExitStatus(RecoveryRefused,
                              QStringLiteral("refused or failed (the record is not to be trusted, the table changed, "
                                             "Quantra has the project open, ...), or the arguments are wrong: nothing "
                                             "was written and the record stays"));
    commandLine.addExitStatus(RecoveryNotFound, QStringLiteral("no unfinished write-back of that name"));
    commandLine.addExitStatus(RecoveryTableBusy,
                              QStringLiteral("another program holds a lock on the table: nothing was written, try "
                                             "again later"));
    // Wrong arguments exit with 1, the same status as a refusal, as the help text for status 1
    // says.
    const int usageStatus = RecoveryRefused;
    // When handle returns a status the command ends with it; usageStatus is the status it is given
    // for arguments it rejects.
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;
    // Exactly one RECORD is required; naming none or two is a usage error.
    if (commandLine.positionalArguments().size() != 1)
        return commandLine.usageError(QStringLiteral("name one record"), err, usageStatus);

    // Only the file-name part of the argument is compared, so a path still matches: dir/x.rec is
    // looked up as x.rec.
    const QString wanted = QFileInfo(commandLine.positionalArguments().constFirst()).fileName();
    std::optional<UnfinishedWriteBack> found;
    // Every record is scanned and a later match replaces an earlier one; records marked untrusted
    // are not filtered out here.
    for (const UnfinishedWriteBack &unfinished : FindUnfinishedWriteBacks(writeBackFolder())) {
        if (QFileInfo(unfinished.recordFile).fileName() == wanted)
            found = unfinished;
    }
    if (!found) {
        err << name << ": no unfinished write-back named " << wanted << " in "
            << QDir::toNativeSeparators(writeBackFolder()) << "\n";
        return RecoveryNotFound;
    }
    try {
        // RecoverWriteBack's text reaches standard output only when it returns; if it throws,
        // nothing is written to out for this record.
        out << RecoverWriteBack(*found, how) << "\n";
    } catch (const WorkOrderBusy &busy) {
        err << name << ": " << busy.message() << "\n";
        return RecoveryTableBusy;
    } catch (const Failure &failure) {
        err << name << ": " << failure.message() << "\n";
        return RecoveryRefused;
    }
    return RecoveryDone;
}

} // namespace

// Prints the records in the order FindUnfinishedWriteBacks returns them, and exits with 0 even
// when there are none.
int listWriteBacks(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("list-write-backs"));
    commandLine.setSynopsis(QStringLiteral("[options]"));
    commandLine.setDescription(QStringLiteral(
        "Lists the write-backs into takeoff tables that did not finish (the program was stopped, the\n"
        "power failed), from the private folder the window and this program share; oldest first.\n"
        "One line each, tab-separated: the record's name, the takeoff table, the phase (Link_Phs), when\n"
        "it started, the lines it was to write and the backup's folder; a record that is not to be\n"
        "trusted (not the user's own, in a folder others may write) has the reason in a last column\n"
        "and is never acted on. restore-write-back and complete-write-back finish one."));
    commandLine.addExitStatus(0, QStringLiteral("the list was printed (nothing when no write-back is unfinished)"));
    commandLine.addExitStatus(1, QStringLiteral("an error, or the arguments are wrong"));
    if (const std::optional<int> status = commandLine.handle(args, out, err, 1))
        return *status;
    try {
        for (const UnfinishedWriteBack &unfinished : FindUnfinishedWriteBacks(writeBackFolder())) {
            // The columns are the record's file name, the table path, Link_Phs, the start time,
            // the line count and the backup folder. Paths use native separators, and the text
            // columns pass through cell.
            out << cell(QFileInfo(unfinished.recordFile).fileName()) << '\t'
                << cell(QDir::toNativeSeparators(unfinished.tableFile)) << '\t' << unfinished.linkPhs << '\t'
                << unfinished.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t' << unfinished.lines
                << '\t' << cell(QDir::toNativeSeparators(unfinished.backupFolder));
            // An extra last column appears only for an untrusted record, with a prefix so it reads
            // as a reason.
            if (!unfinished.untrusted.isEmpty())
                out << '\t' << cell(QStringLiteral("not to be trusted: ") + unfinished.untrusted);
            out << '\n';
        }
    } catch (const Failure &failure) {
        // Lines already printed are flushed before the error message, so the partial list comes
        // out ahead of it.
        out.flush();
        err << "list-write-backs: " << failure.message() << "\n";
        return 1;
    }
    return 0;
}

int restoreWriteBack(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return recover(args, out, err, WriteBackRecovery::RestoreBackup);
}

int completeWriteBack(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return recover(args, out, err, WriteBackRecovery::Complete);
}

} // namespace cli
