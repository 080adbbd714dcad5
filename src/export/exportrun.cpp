#include "export/exportrun.h"

#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/rundocument.h"
#include "base/failure.h"
#include "export/exportphase.h"
#include "export/exportrunview.h"
#include "export/writeback.h"
#include "base/records/takeoffrec.h"

#include <QDir>

ExportRun::ExportRun(TAppRec &appRec, ExportRunView &view, const QString &databaseName, db::Session &session)
    : m_app(appRec)
    , m_view(view)
    , m_sections(appRec, view, databaseName, session)
    , m_builder(m_document, [&view](const QString &line) { view.logLine(line); })
{
    m_builder.setSectionBuilders(m_sections.builders());
    m_sections.setFinishedProducts([this](XmlElement &products, int depth) {
        if (m_spoolBatch > 0)
            m_document.spoolChildren(products, depth, m_spoolBatch);
    });
}

void ExportRun::copySettingsTo(ExportRun &other) const
{
    other.m_builder.setHeader(m_builder.header());
    other.m_builder.setClock(m_builder.clock());
    other.m_builder.setLocale(m_builder.locale());
    other.m_opener = m_opener;
    other.m_spoolBatch = m_spoolBatch;
}

QString ExportRun::exportFileName() const
{
    return ExportTarget(m_app) + QStringLiteral(".xml");
}

ExportRunResult ExportRun::run()
{
    m_view.setProgressText(QStringLiteral("Folder"));
    m_sections.reset();
    m_view.clearLog();

    m_builder.BuildFrame();
    m_app.Export.ExportCount = 0;
    m_view.setCaption(QStringLiteral("Exporting - ") + m_builder.header().projectTitle);
    m_builder.GetProject();
    m_builder.GetTakeoff();

    // A missing inbox (a new installation, a removed folder) is created with its parents; if
    // that fails, the save below says why.
    QDir().mkpath(m_app.Inbox);
    m_view.logLine(QString());

    ExportRunResult result;
    result.exportCount = m_app.Export.ExportCount;
    result.productRows = m_sections.productRowCount();
    if (m_app.Export.ExportCount == 0) {
        m_view.logLine(QStringLiteral("Warning"));
        m_view.logLine(QStringLiteral(" No Items found"));
        m_view.logLine(QStringLiteral(" - or missing Export codes"));
    } else {
        m_view.logLine(QString::number(m_app.Export.ExportCount) + QLatin1Char('\\')
                       + QString::number(m_sections.productRowCount()) + QStringLiteral(" Lines found"));
        if (!m_sections.isAborted()) {
            const QString fileName = exportFileName();
            try {
                m_document.save(fileName);
                result.savedFile = fileName;
                m_view.logLine(QStringLiteral("** Export completed to:"));
                m_view.logLine(fileName);
            } catch (const Failure &failure) {
                const QString message = QStringLiteral("Unable to save. \r\n") + failure.message();
                DebugLog(message);
                // An export that wrote no file must not be confirmed: with the abort mark set,
                // Ok stays disabled, so no work-order note is written into the project and the
                // main window does not report the file as exported.
                m_sections.setAborted();
                m_view.logLine(QStringLiteral("** Export NOT saved to:"));
                m_view.logLine(fileName);
                m_view.logLine(failure.message());
                m_view.showError(message);
            }
        }
    }

    m_builder.release();
    m_sections.FormCloseALLQueries();
    result.aborted = m_sections.isAborted();
    result.exportedLines = m_sections.exportedLines();
    if (!result.savedFile.isEmpty() && (m_app.INCMILELOG || m_app.INCREFLOG)) {
        // Taken from the takeoff table itself: the product rows leave out lines without a
        // product, which the write-back would count as lines that came into the phase.
        try {
            result.phaseLines = TakeoffLinesOfPhase(m_builder.header().projectPath, m_app.Export.LinkPhs);
        } catch (const Failure &failure) {
            DebugLog(QStringLiteral("The phase's takeoff lines could not be read after the export; a later "
                                    "work-order note will not say whether the phase changed: ")
                     + failure.message());
        }
    }
    // With nothing saved the inbox itself is shown, which the desktop opens as a folder.
    result.shownPath = result.savedFile.isEmpty() ? QDir::toNativeSeparators(m_app.Inbox) : result.savedFile;

    if (m_app.ShowXml) {
        QString error;
        const bool opened = m_opener ? m_opener(result.shownPath)
                                     : RunDocument(result.shownPath, QString(), QString(), ShowMode::Show, &error);
        if (!opened) {
            const QString text = QStringLiteral("Unable to open %1\r\n%2")
                                     .arg(QDir::toNativeSeparators(result.shownPath),
                                          error.isEmpty() ? QStringLiteral("No program on this computer is set up to open it.")
                                                          : error);
            DebugLog(text);
            for (const QString &line : text.split(QStringLiteral("\r\n")))
                m_view.logLine(line);
            m_view.showError(text);
        }
    }
    return result;
}

void ExportRun::cancel()
{
    m_view.logLine(QStringLiteral("** ABORTED **"));
    m_sections.setAborted();
}

ExportHeader MakeExportHeader(const TAppRec &appRec, const TTakeoffRec &takeoffEnv, const TProjRec &projRec)
{
    ExportHeader header;
    header.projectTitle = takeoffEnv.ProjectName;
    header.projectShortName = takeoffEnv.ProjectShortName;
    header.projectPath = takeoffEnv.ProjectPath;
    header.userName = takeoffEnv.UserName;
    const int index = appRec.Export.PhaseIndex;
    if (index >= 0 && index < appRec.Export.Phases.size()) {
        header.phaseIndex = index;
        header.phaseName = appRec.Export.Phases.at(index).Name;
    }
    header.contactType = appRec.ContactType;
    header.projRec = projRec;
    return header;
}
