#pragma once

#include "export/exportdocumentbuilder.h"
#include "export/exportsections.h"
#include "export/xmldocument.h"

#include <QString>

#include <functional>
#include <optional>

struct TAppRec;
struct TTakeoffRec;
class ExportRunView;

// What one run gave: the counts, whether it was aborted, and what was saved.
struct ExportRunResult
{
    int exportCount = 0;       // products written
    int productRows = 0;       // product rows of the phase (qryProdItems)
    bool aborted = false;      // a section failed, the save failed, or the run was cancelled
    QString savedFile;         // the file written into the inbox; empty when none
    QList<int> exportedLines;  // the takeoff lines written as products (what a write-back marks)
    // The phase's lines in the project's takeoff table once the file was saved, every one (with
    // or without a product), when a work-order note may follow; unset when not read.
    std::optional<QList<int>> phaseLines;
    // What ShowXml opens: the saved file, or the inbox folder when nothing was saved
    // (nothing exported, the run aborted, or the save failed).
    QString shownPath;
};

// One export of the selected phase: builds the document from the working tables, reports
// into the view, and saves the file into the inbox when at least one product was written and
// no section failed. The export window runs it at its activation; tests run it directly.
class ExportRun
{
public:
    // Opens a document or folder with the desktop's default program; RunDocument unless set.
    using Opener = std::function<bool(const QString &path)>;

    ExportRun(TAppRec &appRec, ExportRunView &view,
              const QString &databaseName = QStringLiteral("TempAlias"),
              db::Session &session = db::Session::instance());
    ExportRun(const ExportRun &) = delete;
    ExportRun &operator=(const ExportRun &) = delete;

    // The project, phase and contact the header describes; set before each run.
    void setHeader(const ExportHeader &header) { m_builder.setHeader(header); }
    const ExportHeader &header() const { return m_builder.header(); }
    void setClock(ExportDocumentBuilder::Clock clock) { m_builder.setClock(std::move(clock)); }
    void setLocale(const QLocale &locale) { m_builder.setLocale(locale); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    const Opener &opener() const { return m_opener; }
    // The header, clock, locale, opener and spool batch of this run into another (a run on
    // another thread that stands for this one).
    void copySettingsTo(ExportRun &other) const;

    // The whole run: frame, Project with its sections, Takeoff, the result lines of the log,
    // the save and, with ShowXml on, the opening of the file. Failures are shown through the
    // view and never thrown; a failing section or save sets the abort mark.
    ExportRunResult run();

    // Cancel: logs "** ABORTED **" and sets the abort mark.
    void cancel();
    bool isAborted() const { return m_sections.isAborted(); }

    // Inbox, the export name as a file name (ExportFileBaseName) and ".xml".
    QString exportFileName() const;

    const XmlDocument &document() const { return m_document; }
    // Finished products go to the document's spool file in batches of this many (see
    // XmlDocument::spoolChildren); 0 keeps them all in memory.
    void setSpoolBatch(int products) { m_spoolBatch = products; }
    ExportSections &sections() { return m_sections; }
    void FormCloseALLQueries() { m_sections.FormCloseALLQueries(); }

private:
    TAppRec &m_app;
    ExportRunView &m_view;
    XmlDocument m_document;
    ExportSections m_sections;
    ExportDocumentBuilder m_builder;
    Opener m_opener;
    int m_spoolBatch = 512;
};

// The header of an export from the application records: the open project, its user and
// record, and the phase the export record points at (no phase when PhaseIndex is out of the
// list).
ExportHeader MakeExportHeader(const TAppRec &appRec, const TTakeoffRec &takeoffEnv, const TProjRec &projRec);
