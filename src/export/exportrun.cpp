#include "export/exportrun.h"

#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/rundocument.h"
#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"
#include "export/exportchanges.h"
#include "export/exportphase.h"
#include "export/exportrecorder.h"
#include "export/exportrunview.h"
#include "export/xmlreplay.h"
#include "db/engine.h"
#include "db/session.h"
#include "db/sqlite.h"
#include "writeback/writeback.h"
#include "base/records/takeoffrec.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>

#include <future>
#include <memory>
#include <optional>

namespace {

// The export file as it is written: a temporary file in the inbox that takes the file's name
// only when the run ends well, so a run that fails or is cancelled leaves no part of a file
// (and an older file of that name stays). A fault on the way (no inbox, a link at the name, a
// full disk) is kept for the end of the run, when the save is reported; the document is
// written on all the same, so the log and the counts stay what they are.
class ExportFile
{
public:
    explicit ExportFile(const QString &fileName)
        : m_shownName(QDir::toNativeSeparators(fileName))
    {
        try {
            // QSaveFile would write through a link at the name, to wherever it points. Looked
            // at again once open, as the save resolves the name at that moment.
            RefuseLinkEntry(fileName);
            auto file = std::make_unique<QSaveFile>(fileName);
            if (!file->open(QIODevice::WriteOnly)) {
                m_error = QStringLiteral("%1: %2").arg(m_shownName, file->errorString());
                return;
            }
            if (IsLinkEntry(fileName)) {
                file->cancelWriting();
                RefuseLinkEntry(fileName);
            }
            m_file = std::move(file);
        } catch (const Failure &failure) {
            m_error = failure.message();
        }
    }
    ~ExportFile() { discard(); }

    void write(const QByteArray &bytes)
    {
        if (!m_file)
            return;
        const QString reason = writeFully(*m_file, bytes);
        if (!reason.isEmpty()) {
            m_error = QStringLiteral("%1: Writing the XML document failed: %2").arg(m_shownName, reason);
            discard();
        }
    }

    // Throws Failure naming the file.
    void commit()
    {
        if (!m_error.isEmpty())
            throw Failure(m_error);
        Q_ASSERT(m_file);
        const bool committed = m_file->commit();
        const QString reason = m_file->errorString();
        m_file.reset();
        if (!committed)
            throw Failure(QStringLiteral("%1: %2").arg(m_shownName, reason));
    }

    void discard()
    {
        if (!m_file)
            return;
        m_file->cancelWriting();
        m_file.reset();
    }

private:
    QString m_shownName;
    std::unique_ptr<QSaveFile> m_file;
    QString m_error;
};

// The working tables read as one snapshot: a read transaction over the whole run, so that the
// export sees its tables as they stood when it began, and SQLite checks each file once
// instead of at every one of the hundred thousand statements a large phase runs.
class ReadTransaction
{
public:
    explicit ReadTransaction(db::Session &session)
    {
        try {
            db::sqlite::Connection &connection = session.engine().connection();
            if (!connection.inTransaction()) {
                connection.exec(QStringLiteral("BEGIN"));
                m_connection = &connection;
            }
        } catch (const Failure &) {
            // Without it the statements run each on their own, as before; nothing is lost.
        }
    }
    ~ReadTransaction()
    {
        if (!m_connection)
            return;
        try {
            m_connection->exec(QStringLiteral("COMMIT"));
        } catch (const Failure &) {
            // A read transaction changes nothing; it ends with the connection at the latest.
        }
    }

private:
    db::sqlite::Connection *m_connection = nullptr;
};

} // namespace

ExportRun::ExportRun(TAppRec &appRec, ExportRunView &view, db::Session &session, const QString &databaseName)
    : m_app(appRec)
    , m_view(view)
    , m_session(session)
    , m_sections(appRec, appRec.Export, view, session, databaseName)
    , m_builder([&view](const QString &line) { view.logLine(line); })
{
    m_builder.setSectionBuilders(m_sections.builders());
}

ExportRunSettings ExportRun::settings() const
{
    return ExportRunSettings{m_builder.header(), m_builder.clock(), m_builder.locale(), m_opener};
}

void ExportRun::setSettings(const ExportRunSettings &settings)
{
    m_builder.setHeader(settings.header);
    m_builder.setClock(settings.clock);
    m_builder.setLocale(settings.locale);
    m_opener = settings.opener;
}

QString InboxProblem(const QString &inbox)
{
    if (QDir::isAbsolutePath(inbox))
        return QString();
    const bool windowsDrive = inbox.size() >= 2 && inbox.at(0).isLetter() && inbox.at(1) == QLatin1Char(':');
    return QStringLiteral("The inbox folder \"%1\" is not a complete folder path%2, so the file would go into a folder "
                          "below the one the program was started in. Choose the inbox folder in the settings.")
        .arg(QDir::toNativeSeparators(inbox),
             windowsDrive ? QStringLiteral(" on this system (it names a Windows drive)") : QString());
}

QString ExportRun::exportFileName() const
{
    return ExportTarget(m_app) + QStringLiteral(".xml");
}

ExportRunResult ExportRun::run()
{
    m_view.setProgressText(QStringLiteral("Folder"));
    m_sections.reset();
    m_sections.setCancelled(m_cancelled);
    m_view.clearLog();

    ExportRunResult result;
    // A relative inbox (or a Windows drive path off Windows) would put the file under whatever
    // folder the program was started in.
    if (const QString problem = InboxProblem(m_app.Inbox); !problem.isEmpty()) {
        const QString message = QStringLiteral("Unable to save. \r\n") + problem;
        DebugLog(message);
        m_sections.setAborted();
        m_view.logLine(QStringLiteral("** Export NOT saved"));
        m_view.logLine(problem);
        m_view.showError(message);
        result.aborted = true;
        result.shownPath = QDir::toNativeSeparators(m_app.Inbox);
        return result;
    }
    // A missing inbox (a new installation, a removed folder) is created with its parents; if
    // that fails, the save at the end says why.
    QDir().mkpath(m_app.Inbox);
    const QString fileName = exportFileName();
    ExportFile file(fileName);
    // The history's record is taken from the document as it is written, read back on a
    // thread of its own; the last export is read, and the record packed, beside the writing
    // too: the history's cost is then nearly all off the export's way.
    const bool keepsHistory = m_keepsHistory && !ExportHistoryFolder(m_app).isEmpty() && !m_builder.header().projectPath.isEmpty();
    ExportRecorder recorder;
    std::optional<XmlReplayThread> replay;
    std::future<LastExport> lastExport;
    if (keepsHistory) {
        recorder.setPacking(true);
        replay.emplace(recorder);
        lastExport = std::async(std::launch::async, ReadLastExport, ExportHistoryFolder(m_app),
                                m_builder.header().projectPath, m_app.Export.LinkPhs);
    }
    XmlWriter writer([this, &file, &replay](const QByteArray &bytes) {
        file.write(bytes);
        if (m_copy)
            m_copy->write(bytes);
        if (replay)
            replay->add(bytes);
    });

    std::optional<ReadTransaction> snapshot(std::in_place, m_session);
    try {
        m_builder.BuildFrame(writer);
        m_app.Export.ExportCount = 0;
        m_view.setCaption(QStringLiteral("Exporting - ") + m_builder.header().projectTitle);
        m_builder.GetProject();
        m_builder.GetTakeoff();
        m_builder.release();
    } catch (const ExportCancelled &) {
        snapshot.reset();
        m_builder.release();
        file.discard();
        m_sections.FormCloseALLQueries();
        m_sections.setAborted();
        result.cancelled = true;
        result.aborted = true;
        result.exportCount = m_app.Export.ExportCount;
        result.productRows = m_sections.productRowCount();
        result.shownPath = QDir::toNativeSeparators(m_app.Inbox);
        return result;
    }

    snapshot.reset();
    m_view.logLine(QString());
    result.exportCount = m_app.Export.ExportCount;
    result.productRows = m_sections.productRowCount();
    if (m_app.Export.ExportCount == 0) {
        file.discard();
        m_view.logLine(QStringLiteral("Warning"));
        m_view.logLine(QStringLiteral(" No Items found"));
        m_view.logLine(QStringLiteral(" - or missing Export codes"));
    } else {
        m_view.logLine(QString::number(m_app.Export.ExportCount) + QLatin1Char('\\')
                       + QString::number(m_sections.productRowCount()) + QStringLiteral(" Lines found"));
        if (!m_sections.isAborted()) {
            try {
                file.commit();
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
        } else {
            file.discard();
        }
    }

    // The history never fails an export: what went wrong is in the result and the debug log.
    if (keepsHistory && !result.savedFile.isEmpty()) {
        try {
            const QString unread = replay->finish();
            ExportRecord record = completeRecord(recorder.takeRecord(), fileName);
            if (!unread.isEmpty() && record.problem.isEmpty())
                record.problem = QStringLiteral("the file written could not be read back (%1)").arg(unread);
            const std::vector<QByteArray> packed = recorder.takePacked(record);
            result.changes = RecordExportChanges(ExportHistoryFolder(m_app), m_builder.header().projectPath, record,
                                                 lastExport.get(), packed, result.historyWarnings);
        } catch (const std::exception &error) {
            result.historyWarnings << QStringLiteral("The export was not compared or recorded: ")
                    + QString::fromLocal8Bit(error.what());
        }
        for (const QString &warning : std::as_const(result.historyWarnings))
            DebugLog(QStringLiteral("Export history: ") + warning);
    }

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

ExportRecord ExportRun::completeRecord(ExportRecord record, const QString &fileName) const
{
    const ExportHeader &header = m_builder.header();
    record.exportedAt = (m_builder.clock() ? m_builder.clock()() : QDateTime::currentDateTime()).toUTC();
    record.phaseLink = m_app.Export.LinkPhs;
    record.phaseName = header.phaseName;
    record.projectTitle = header.projectTitle;
    record.fileName = fileName;
    record.hasMaterials = m_app.IncMaterial;
    record.hasLabors = m_app.IncLabor;
    return record;
}

std::optional<ExportRecord> ExportRun::record()
{
    m_sections.reset();
    m_sections.setCancelled(m_cancelled);
    // Only the record is wanted: the bytes are read back as an export's are, and go nowhere.
    ExportRecorder recorder;
    XmlReplay replay(recorder);
    XmlWriter writer([&replay](const QByteArray &bytes) { replay.replay(bytes); });
    {
        ReadTransaction snapshot(m_session);
        try {
            m_builder.BuildFrame(writer);
            m_app.Export.ExportCount = 0;
            m_builder.GetProject();
            m_builder.GetTakeoff();
            m_builder.release();
        } catch (const ExportCancelled &) {
            m_builder.release();
            m_sections.FormCloseALLQueries();
            return std::nullopt;
        }
    }
    m_sections.FormCloseALLQueries();
    ExportRecord record = completeRecord(recorder.takeRecord(), QString());
    if (!replay.problem().isEmpty() && record.problem.isEmpty())
        record.problem = QStringLiteral("the document could not be read back (%1)").arg(replay.problem());
    if (m_sections.isAborted() && record.problem.isEmpty())
        record.problem = QStringLiteral("the phase could not be written whole (see the log)");
    return record;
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
