#include "cli/commands.h"

#include "base/failure.h"
#include "base/records/projrec.h"
#include "base/settings/apprec.h"
#include "base/settings/inifile.h"
#include "cli/projectlookup.h"
#include "export/exportjob.h"
#include "takeoff/takeoffenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace cli {

namespace {

const char usageText[] =
    "usage: outbridge-cli export --data-path DIR --project \"TITLE\" (--phase \"NAME\" | --phase-link N)\n"
    "                            [--settings INI] [--inbox DIR] [--user NAME] [--write-back]\n"
    "exit status: 0 file written, clean run; 3 file written, with warnings; 2 nothing exported;\n"
    "             1 error. Messages and warnings go to standard error, the file's path last to\n"
    "             standard output.\n";

// Every step, message and warning of the run goes to standard error as it comes; standard
// output carries the result alone, the file's path last.
class ConsoleReporter : public ExportJobReporter
{
public:
    explicit ConsoleReporter(QTextStream &err) : m_err(err) {}

    void step(const QString &) override {}
    void message(const QString &text) override { write(text); }
    void warning(const QString &text) override { write(QStringLiteral("warning: ") + text); }
    void progress(qint64, qint64) override {}

private:
    void write(const QString &text)
    {
        m_err << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        m_err.flush();
    }

    QTextStream &m_err;
};

QString withoutTrailingSeparator(QString folder)
{
    folder = QDir::toNativeSeparators(folder);
    while (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder;
}

// Reads the settings from iniFile, or from the program's settings file when that is empty,
// with LoadSettings itself: it reads "Outbridge.INI" of the application folder, so a file
// given by name is read from a copy of that name in a folder of its own.
void loadSettings(TAppRec &appRec, const QString &iniFile, const FindDataPathFn &findDataPath)
{
    if (iniFile.isEmpty()) {
        LoadSettings(appRec, TakeoffEnv(), findDataPath);
        return;
    }
    if (!QFileInfo(iniFile).isFile())
        throw Failure(QStringLiteral("The settings file does not exist: ") + QDir::toNativeSeparators(iniFile));
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(QStringLiteral("Unable to create a temporary folder: ") + folder.errorString());
    const QString appPath = appRec.AppPath;
    appRec.AppPath = withoutTrailingSeparator(folder.path());
    if (!QFile::copy(iniFile, SettingsFileName(appRec)))
        throw Failure(QStringLiteral("Unable to read the settings file ") + QDir::toNativeSeparators(iniFile));
    LoadSettings(appRec, TakeoffEnv(), findDataPath);
    appRec.AppPath = appPath;
    // Without an inbox of its own the file means the program's default one.
    if (IniFile(iniFile).readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")).isEmpty())
        appRec.Inbox = appRec.AppPath + QDir::separator() + QStringLiteral("MVInbox");
}

} // namespace

int exportPhase(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandOptions options;
    QString error;
    const QStringList valueOptions{QStringLiteral("--data-path"), QStringLiteral("--project"),
                                   QStringLiteral("--phase"),     QStringLiteral("--phase-link"),
                                   QStringLiteral("--settings"),  QStringLiteral("--inbox"),
                                   QStringLiteral("--user")};
    const bool parsed = options.parse(args, valueOptions, {QStringLiteral("--write-back")}, error);
    if (parsed) {
        if (options.value(QStringLiteral("--project")).isEmpty())
            error = QStringLiteral("--project is required");
        else if (options.has(QStringLiteral("--phase")) == options.has(QStringLiteral("--phase-link")))
            error = QStringLiteral("give either --phase or --phase-link");
    }
    std::optional<int> link;
    if (error.isEmpty() && options.has(QStringLiteral("--phase-link"))) {
        bool ok = false;
        link = options.value(QStringLiteral("--phase-link")).toInt(&ok);
        if (!ok)
            error = QStringLiteral("--phase-link needs a whole number, not \"%1\"")
                        .arg(options.value(QStringLiteral("--phase-link")));
    }
    if (!error.isEmpty()) {
        err << "export: " << error << "\n" << usageText;
        return 1;
    }

    if (options.has(QStringLiteral("--inbox")) && options.value(QStringLiteral("--inbox")).trimmed().isEmpty()) {
        err << "export: --inbox needs a folder: an empty one would mean the current folder\n" << usageText;
        return 1;
    }

    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("outbridge-cli-XXXXXX")));
    if (!work.isValid()) {
        err << "export: unable to create a working folder: " << work.errorString() << "\n";
        return 1;
    }

    TAppRec appRec;
    TTakeoffRec &takeoffEnv = TakeoffEnv();
    InitTakeoffRec(takeoffEnv);
    TProjRec projRec;
    ConsoleReporter reporter(err);
    ExportJobResult result;
    try {
        // The program's folders as the window computes them, except the working folder, which is
        // a fresh one of this run's own: a running window keeps its working tables where it likes.
        static_cast<ProgramFolders &>(appRec) = ProgramFolders::from(AppFolders::fromEnvironment());
        appRec.MyTemp = withoutTrailingSeparator(work.path());
        const QString dataPath = options.value(QStringLiteral("--data-path"));
        loadSettings(appRec, options.value(QStringLiteral("--settings")),
                     [&dataPath, &err](TTakeoffRec &) { ResolveDataPath(dataPath, err); });
        if (options.has(QStringLiteral("--inbox")))
            appRec.Inbox = withoutTrailingSeparator(QFileInfo(options.value(QStringLiteral("--inbox"))).absoluteFilePath());
        if (options.has(QStringLiteral("--user")))
            takeoffEnv.UserName = options.value(QStringLiteral("--user"));

        ExportJobRequest request;
        request.project = FindProjectByTitle(takeoffEnv.DataPath, options.value(QStringLiteral("--project")));
        request.phaseLink = link;
        request.phaseName = options.value(QStringLiteral("--phase"));
        request.writeBack = options.has(QStringLiteral("--write-back"));
        ExportJob job(appRec, takeoffEnv, projRec);
        result = job.run(request, reporter);
    } catch (const Failure &f) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = f.message();
    } catch (const std::exception &e) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = QString::fromLocal8Bit(e.what());
    }
    takeoffEnv.ProjectOpen = false;

    if (result.outcome == ExportJobResult::Outcome::Failed) {
        err << "export: " << QString(result.error).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return ExitFailed;
    }
    if (result.outcome == ExportJobResult::Outcome::NothingExported)
        return ExitNothingExported;
    if (result.wroteBack) {
        out << "work-order note written to " << result.workOrder.rows << " lines; backup in "
            << QDir::toNativeSeparators(result.workOrder.backupFolder) << "\n";
    }
    // Scripts take the file from the last line.
    out << result.savedFile << "\n";
    if (result.outcome == ExportJobResult::Outcome::WrittenWithWarnings) {
        err << "export: the file is written, with " << result.warnings.size()
            << (result.warnings.size() == 1 ? " warning" : " warnings") << " (above)\n";
        return ExitWrittenWithWarnings;
    }
    return ExitWritten;
}

} // namespace cli
