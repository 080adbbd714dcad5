#pragma once

#include "export/exportrecord.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace db::sqlite { class Connection; }

// The exports of one project's phases, kept in a SQLite file of the program's private folder
// so that the next export can say what changed. Each export is one transaction: a failed or
// interrupted write leaves the file as it was. The newest KeptPerPhase exports of each phase
// stay; older ones go as a new one comes.
//
// The file says what it is and which version of its layout it holds. A file of another kind
// or a damaged one reads as Damaged; one a later version of the program wrote reads as
// NewerVersion and is never written.
class ExportHistory
{
public:
    static constexpr int KeptPerPhase = 20;
    static constexpr int FormatVersion = 1;

    enum class Problem { None, Damaged, NewerVersion, Unreadable };

    // Where the history of the project in projectFolder lives below privateFolder.
    static QString folderIn(const QString &privateFolder);
    static QString fileFor(const QString &privateFolder, const QString &projectFolder);
    // The readable report of the phase's last export, beside the history.
    static QString reportFileFor(const QString &privateFolder, const QString &projectFolder, int phaseLink);

    // Opens nothing yet; the file need not exist.
    explicit ExportHistory(const QString &fileName);
    ~ExportHistory();
    ExportHistory(const ExportHistory &) = delete;
    ExportHistory &operator=(const ExportHistory &) = delete;

    const QString &fileName() const { return m_fileName; }

    // The newest export of the phase; none when the file or the phase has none. Throws
    // Failure when the file cannot be read (problem() says why).
    std::optional<ExportRecord> last(int phaseLink);
    // Records an export (a record with a problem is not comparable and is refused), then
    // drops the phase's oldest beyond KeptPerPhase. Creates the file and its folder when
    // missing, never through a symbolic link. Throws Failure; the file is then unchanged.
    // packed: the record's chunks already packed (ExportRecord::pack), or none.
    void add(const ExportRecord &record, const std::vector<QByteArray> &packed = {});
    // How many exports of the phase are kept.
    int count(int phaseLink);

    // What the last failure was.
    Problem problem() const { return m_problem; }
    // Moves a damaged file aside (its name with ".damaged" and the time), so that the next
    // export starts a new history and the old one stays for whoever wants to look at it.
    // Returns the new name; throws Failure.
    QString setAside();

private:
    // Opens the file; false when it does not exist and create is false.
    bool open(bool create);
    [[noreturn]] void fail(Problem problem, const QString &message);
    [[noreturn]] void failFromDatabase(const QString &what, const QString &message);

    QString m_fileName;
    std::unique_ptr<db::sqlite::Connection> m_db;
    Problem m_problem = Problem::None;
};
