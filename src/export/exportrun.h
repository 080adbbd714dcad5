#pragma once

#include "export/changereport.h"
#include "export/exportdocumentbuilder.h"
#include "export/exportrecord.h"
#include "export/exportsections.h"

#include <QString>

#include <functional>
#include <optional>

class QIODevice;
struct TAppRec;
struct TTakeoffRec;
class ExportRunView;

// What one run gave: the counts, whether it was aborted, and what was saved.
struct ExportRunResult
{
    int exportCount = 0;       // products written
    int productRows = 0;       // product rows of the phase (qryProdItems)
    bool aborted = false;      // a section failed, the save failed, or the run was cancelled
    bool cancelled = false;    // the run was stopped part-way: no result lines, nothing saved
    QString savedFile;         // the file written into the inbox; empty when none
    QList<int> exportedLines;  // the takeoff lines written as products (what a write-back marks)
    // The phase's lines in the project's takeoff table once the file was saved, every one (with
    // or without a product), when a work-order note may follow; unset when not read.
    std::optional<QList<int>> phaseLines;
    // What ShowXml opens: the saved file, or the inbox folder when nothing was saved
    // (nothing exported, the run aborted, or the save failed).
    QString shownPath;
    // What changed since the phase's last export, when the file was saved and the program
    // keeps a history of exports (a private folder is set).
    std::optional<ChangeReport> changes;
    // What went wrong with the history (a damaged file set aside, an export not recorded);
    // the export itself is not touched by it.
    QStringList historyWarnings;
};

// Why the inbox folder cannot take the export (a relative path, or a Windows drive path on a
// system without drives), naming it; empty when it is a complete path.
QString InboxProblem(const QString &inbox);

// Opens a document or folder with the desktop's default program.
using ExportOpener = std::function<bool(const QString &path)>;

// What a run takes from its caller besides the records: the header, the clock and language of
// Created, and how the file is shown when ShowXml is on.
struct ExportRunSettings
{
    ExportHeader header;
    ExportDocumentBuilder::Clock clock;   // the system clock when empty
    QLocale locale = QLocale::system();
    ExportOpener opener;                  // RunDocument when empty
};

// One export of the selected phase: writes the document from the working tables straight into
// a temporary file in the inbox, reports into the view, and gives the file its name when at
// least one product was written and no section failed; otherwise, and when the run is
// cancelled, no file is left. The export job runs it (ExportJob::writeXml); tests run it directly.
class ExportRun
{
public:
    using Opener = ExportOpener;

    ExportRun(TAppRec &appRec, ExportRunView &view, db::Session &session,
              const QString &databaseName = QStringLiteral("TempAlias"));
    ExportRun(const ExportRun &) = delete;
    ExportRun &operator=(const ExportRun &) = delete;

    // The project, phase and contact the header describes; set before each run.
    void setHeader(const ExportHeader &header) { m_builder.setHeader(header); }
    const ExportHeader &header() const { return m_builder.header(); }
    void setClock(ExportDocumentBuilder::Clock clock) { m_builder.setClock(std::move(clock)); }
    void setLocale(const QLocale &locale) { m_builder.setLocale(locale); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    const Opener &opener() const { return m_opener; }
    ExportRunSettings settings() const;
    void setSettings(const ExportRunSettings &settings);
    // Asked before each product and each total: true stops the run (see ExportRunResult::cancelled).
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    // Every byte of the document also goes to device, whether the file is saved or not.
    void setWrittenCopy(QIODevice *device) { m_copy = device; }
    // Whether a saved export is recorded in the private folder's history and compared with
    // the phase's last one (on by default; nothing is kept without a private folder).
    void setKeepsHistory(bool keeps) { m_keepsHistory = keeps; }

    // The whole run: frame, Project with its sections, Takeoff, the result lines of the log,
    // the save and, with ShowXml on, the opening of the file. Failures are shown through the
    // view and never thrown; a failing section or save sets the abort mark.
    ExportRunResult run();

    // Writes the document as run() would, into nothing, and returns its record: what an export
    // would send now. Nothing is saved, opened or recorded. A record of a run whose section
    // failed carries the failure as its problem; a cancelled run gives none.
    std::optional<ExportRecord> record();

    // Cancel after a run: logs "** ABORTED **" and sets the abort mark.
    void cancel();
    bool isAborted() const { return m_sections.isAborted(); }

    // Inbox, the export name as a file name (ExportFileBaseName) and ".xml".
    QString exportFileName() const;

    ExportSections &sections() { return m_sections; }
    void FormCloseALLQueries() { m_sections.FormCloseALLQueries(); }

private:
    ExportRecord completeRecord(ExportRecord record, const QString &fileName) const;

    TAppRec &m_app;
    ExportRunView &m_view;
    db::Session &m_session;
    ExportSections m_sections;
    ExportDocumentBuilder m_builder;
    Opener m_opener;
    std::function<bool()> m_cancelled;
    QIODevice *m_copy = nullptr;
    bool m_keepsHistory = true;
};

// The header of an export from the application records: the open project, its user and
// record, and the phase the export record points at (no phase when PhaseIndex is out of the
// list).
ExportHeader MakeExportHeader(const TAppRec &appRec, const TTakeoffRec &takeoffEnv, const TProjRec &projRec);
