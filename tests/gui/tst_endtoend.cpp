#include "widgets/mainwindow/outbridgemainfrm.h"
#include "app/outbridge/program.h"
#include "worktables/phasegridmodel.h"
#include "widgets/review/phaseviews.h"
#include "devtools/demo/demoinstallation.h"
#include "widgets/export/dologging.h"
#include "widgets/export/exportprojfrm.h"
#include "paradox/paradoxtable.h"
#include "takeoff/takeoffenv.h"
#include "testpaths.h"
#include "testfiles.h"
#include "demoregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The drive part of the samples' project folders as the caption shows it: the drive letter
// on Windows, the root elsewhere.
QString projectDrive()
{
#ifdef Q_OS_WIN
    return QDir(QDir::tempPath()).absolutePath().left(2);
#else
    return QStringLiteral("/");
#endif
}

const QString MainTitle = QStringLiteral("Harbourview Condominiums - Towers A & B");
const QString OtherTitle = QStringLiteral("St. Brendan Elementary School Renewal");

// Every file below folder (relative name -> bytes).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// The document with the Created line, which holds the clock, masked.
QByteArray maskCreated(const QByteArray &xml)
{
    static const QRegularExpression created(QStringLiteral("<Created>[^<]*</Created>"));
    return QString::fromUtf8(xml).replace(created, QStringLiteral("<Created>*</Created>")).toUtf8();
}

struct TakeoffRows
{
    QStringList fieldNames;
    QList<QVariantList> rows;
    int column(const QString &name) const
    {
        for (int i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

TakeoffRows readTable(const QString &projectFolder, const QString &name)
{
    TakeoffRows result;
    auto table = paradox::Table::open(projectFolder, name);
    for (const auto &field : table->fields())
        result.fieldNames << field.name;
    table->forEachRecord([&result](const QVariantList &values) {
        result.rows.append(values);
        return true;
    });
    return result;
}

TakeoffRows readTakeoff(const QString &projectFolder)
{
    return readTable(projectFolder, QStringLiteral("toff_prd.db"));
}

// The phases the selector offers: those of the phase table that have takeoff lines.
QSet<int> phasesWithLines(const QString &projectFolder)
{
    const TakeoffRows phases = readTable(projectFolder, QStringLiteral("phase.db"));
    const TakeoffRows lines = readTakeoff(projectFolder);
    QSet<int> defined;
    for (const QVariantList &row : phases.rows)
        defined.insert(row.at(phases.column(QStringLiteral("LINK_PHS"))).toInt());
    QSet<int> used;
    for (const QVariantList &row : lines.rows)
        used.insert(row.at(lines.column(QStringLiteral("LINK_PHS"))).toInt());
    return defined & used;
}

// Answers the program's modal windows as a user would: the export window is left with Ok
// once its run has finished (keeping what its log said); a message box is noted and closed,
// so that an unexpected one fails the test instead of blocking it.
class ModalAnswers : public QObject
{
public:
    ModalAnswers()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes << box->text();
                box->reject();
            } else if (auto *window = qobject_cast<TExportProjFrm *>(modal)) {
                if (!window->btnOk->isEnabled())
                    return;
                exportLog = window->RichEdit1->toPlainText();
                ++exportWindows;
                QTest::mouseClick(window->btnOk, Qt::LeftButton);
            }
        });
        timer->start(20);
    }
    QStringList boxes;
    QString exportLog;
    int exportWindows = 0;
};

} // namespace

// The whole program on a generated sample installation: started with a project title, it
// opens the project, shows its phases and items, exports a phase into the inbox and writes the
// work-order note back into the project, as a user would see it.
class TstEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnCommandLineProject();
    void exportsPhaseAndWritesWorkOrder();
    void recentProjectRebuildsWorkingTables();
    void commandLineWritesTheWindowsFile();
    void cancelledRebuildKeepsTheProject();
    void failedRebuildLeavesNoProject();
    void laterStartOpensItsProject_data();
    void laterStartOpensItsProject();

private:
    // Starts the program on the main project, as "outbridge <title>" would; false when it does not come up.
    bool startProgram();
    QString appPath() const { return m_dir->filePath(QStringLiteral("app")); }
    QString tempPath() const { return m_dir->filePath(QStringLiteral("temp")); }
    QString inboxPath() const { return appPath() + QStringLiteral("/MVInbox"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OutbridgeProgram> m_program;
    std::unique_ptr<ModalAnswers> m_modal;
    demo::DemoInstallation::Result m_demo;
    QStringList m_notices;
    QStringList m_questions;
};

void TstEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(appPath()));
    QVERIFY(QDir().mkpath(tempPath()));
    demo::DemoInstallation::Options options;
    options.lines = 60;
    options.projects = 3;
    m_demo = demo::DemoInstallation::write(m_dir->filePath(QStringLiteral("quantra")), options);
    m_notices.clear();
    m_questions.clear();
    m_modal = std::make_unique<ModalAnswers>();

    // The work-order note goes into REFERENCE only; the milestone flags stay as they are.
    QFile ini(appPath() + QStringLiteral("/Outbridge.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[OPTIONS]\r\nINCMILELOG=0\r\nINCREFLOG=1\r\n");
}

void TstEndToEnd::cleanup()
{
    if (m_program) {
        m_program->mainFrm().close();
        m_program.reset();
    }
    m_modal.reset();
    m_dir.reset();
}

bool TstEndToEnd::startProgram()
{
    OutbridgeProgram::Seams seams;
    seams.registry = demoRegistry(m_demo.registryFile);
    seams.askDoLogging = [this](const QString &question) {
        m_questions << question;
        return true;
    };
    seams.notify = [this](const QString &message) { m_notices << message; };
    const AppFolders folders{appPath(), tempPath(), QStringLiteral("outbridge"), {}, QString()};
    m_program = std::make_unique<OutbridgeProgram>(folders, QStringList{MainTitle}, std::move(seams));
    m_program->mainFrm().show();
    return QTest::qWaitFor([this] { return m_program->mainFrm().isStarted(); }, 20000);
}

void TstEndToEnd::startsOnCommandLineProject()
{
    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();

    QCOMPARE(window.findChild<QStackedWidget *>(QStringLiteral("NotebookMain"))->currentWidget()->objectName(),
             QStringLiteral("Main"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Outbridge(tm) - [%1] ").arg(projectDrive()) + MainTitle);
    QCOMPARE(window.statusText(0), QStringLiteral("Project %1 Active").arg(MainTitle));
    QVERIFY(window.findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QVERIFY(m_notices.isEmpty());
    QCOMPARE(m_modal->boxes, QStringList());

    // The project's phases that have lines; a phase without any and lines of a deleted phase
    // are not offered.
    const QSet<int> expected = phasesWithLines(m_demo.projectFolders.first());
    QVERIFY(expected.size() >= 2);
    QVERIFY(expected.size() < m_demo.main.phases);
    QComboBox *phases = window.ComboBoxPhases;
    QCOMPARE(phases->count(), expected.size());
    QSet<int> listed;
    for (const TPhaseRec &phase : std::as_const(program->appRec().Export.Phases))
        listed.insert(phase.Link_Phs);
    QCOMPARE(listed, expected);
    QCOMPARE(phases->currentIndex(), 0);

    // The Items grid shows the first phase's lines, grouped.
    PhaseGridModel *items = program->phaseViews().wwGridTakeoff->gridModel();
    QVERIFY(items->recordCount() > 0);
    QVERIFY(items->rowCount() > 0);
    QCOMPARE(items->recordCount(), program->appRec().Export.ItemLines);
}

void TstEndToEnd::exportsPhaseAndWritesWorkOrder()
{
    const QString projectFolder = m_demo.projectFolders.first();
    const QMap<QString, QByteArray> projectBefore = snapshot(projectFolder);
    const TakeoffRows before = readTakeoff(projectFolder);
    const int linkColumn = before.column(QStringLiteral("LINK_PHS"));
    const int referenceColumn = before.column(QStringLiteral("REFERENCE"));
    QVERIFY(linkColumn >= 0 && referenceColumn >= 0);

    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();
    TAppRec &app = program->appRec();

    // The user picks the second phase.
    QComboBox *phases = window.ComboBoxPhases;
    QVERIFY(phases->count() >= 2);
    phases->setFocus();
    QTest::keyClick(phases, Qt::Key_Down);
    QCOMPARE(phases->currentIndex(), 1);
    const int linkPhs = app.Export.Phases.at(1).Link_Phs;
    int phaseLines = 0;
    for (const QVariantList &row : before.rows)
        phaseLines += row.at(linkColumn).toInt() == linkPhs ? 1 : 0;
    QVERIFY(phaseLines > 0);
    QVERIFY(phaseLines < before.rows.size());
    QTRY_COMPARE(program->phaseViews().wwGridTakeoff->gridModel()->recordCount(), phaseLines);

    // Export, and Ok in the export window once it has run.
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("tbExport")), Qt::LeftButton);
    QCOMPARE(m_modal->exportWindows, 1);
    QVERIFY(!m_modal->exportLog.isEmpty());
    // The question says how many lines change and that their Reference text is replaced.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.first().startsWith(DoLoggingQuestion()
                                            + QStringLiteral("\n\nThis changes %1 takeoff lines of phase").arg(phaseLines)),
             qPrintable(m_questions.first()));
    QVERIFY(m_questions.first().contains(QStringLiteral("Reference text is replaced")));

    // One file in the inbox, one product per line of the phase.
    const QStringList files = QDir(inboxPath()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(QStringLiteral(".xml")));
    const QByteArray xml = readFile(QDir(inboxPath()).filePath(files.first()));
    QVERIFY(xml.startsWith("<?xml"));
    QVERIFY(xml.contains("<Root Application=\"Microvellum\""));
    QCOMPARE(int(xml.count("<Product ")), phaseLines);
    QCOMPARE(app.Export.ExportCount, phaseLines);
    QVERIFY(app.Export.Phases.at(1).Exported);

    // The run log and the status bar report the export.
    const QString runLog = window.MemoLog->toPlainText();
    QVERIFY(runLog.contains(MainTitle));
    QVERIFY(runLog.contains(QStringLiteral("%1\\%1 lines itemsd exported.").arg(phaseLines)));
    QVERIFY(runLog.contains(QStringLiteral("Exported: ")));
    QVERIFY2(runLog.contains(QFileInfo(files.first()).completeBaseName()), qPrintable(runLog));
    QVERIFY2(window.statusText(0).startsWith(QStringLiteral("Project exported to ")), qPrintable(window.statusText(0)));

    // The note went into REFERENCE of the phase's lines and nowhere else.
    const TakeoffRows after = readTakeoff(projectFolder);
    QCOMPARE(after.rows.size(), before.rows.size());
    for (int r = 0; r < after.rows.size(); ++r) {
        const QVariantList &was = before.rows.at(r);
        const QVariantList &is = after.rows.at(r);
        for (int c = 0; c < is.size(); ++c) {
            if (c == referenceColumn && was.at(linkColumn).toInt() == linkPhs) {
                QVERIFY2(is.at(c).toString().startsWith(QStringLiteral("MV WorkOrder: ")),
                         qPrintable(is.at(c).toString()));
            } else {
                QVERIFY2(is.at(c) == was.at(c), qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(after.fieldNames.at(c))));
            }
        }
    }
    // Only the takeoff table's record bytes changed; its index and memo files did not.
    const QMap<QString, QByteArray> projectAfter = snapshot(projectFolder);
    QCOMPARE(projectAfter.keys(), projectBefore.keys());
    for (auto it = projectBefore.cbegin(); it != projectBefore.cend(); ++it) {
        if (it.key().compare(QStringLiteral("toff_prd.db"), Qt::CaseInsensitive) != 0)
            QVERIFY2(projectAfter.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    // The count written and the backup folder: told once, and kept in the run log.
    QVERIFY(m_notices.isEmpty());
    QCOMPARE(m_modal->boxes.size(), 1);
    QVERIFY2(m_modal->boxes.first().startsWith(QStringLiteral("Work-order note written into %1 takeoff lines of phase ")
                                                   .arg(phaseLines)),
             qPrintable(m_modal->boxes.first()));
    QVERIFY(m_modal->boxes.first().contains(QStringLiteral("Backup of the table as it was before: ")));
    QVERIFY(runLog.contains(m_modal->boxes.first()));
}

void TstEndToEnd::recentProjectRebuildsWorkingTables()
{
    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();
    const QString workFolder = program->appRec().MyTemp;
    const QMap<QString, QByteArray> firstTables = snapshot(workFolder);
    QVERIFY(!firstTables.isEmpty());
    const QStringList firstPhases = [&] {
        QStringList names;
        for (int i = 0; i < window.ComboBoxPhases->count(); ++i)
            names << window.ComboBoxPhases->itemText(i);
        return names;
    }();

    // File menu: the user's recent projects; the second one is the other project.
    auto *menu = window.findChild<QMenu *>(QStringLiteral("mnuFile"));
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu->isVisible());
    QAction *recent = window.findChild<QAction *>(QStringLiteral("mnuFileMRU2"));
    QCOMPARE(recent->text(), QStringLiteral("&2 ") + OtherTitle);
    QVERIFY(recent->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(recent).center());

    QTRY_COMPARE(window.windowTitle(), QStringLiteral("Outbridge(tm) - [%1] ").arg(projectDrive()) + OtherTitle);
    QCOMPARE(program->takeoff().env.ProjectShortName, QStringLiteral("STBRENDAN"));
    QCOMPARE(window.statusText(0), QStringLiteral("Project %1 Active").arg(OtherTitle));

    // The working tables were built anew from the other project: none of the first project's
    // files is left as it was.
    const QMap<QString, QByteArray> secondTables = snapshot(workFolder);
    QVERIFY(!secondTables.isEmpty());
    for (auto it = firstTables.cbegin(); it != firstTables.cend(); ++it) {
        QVERIFY2(!secondTables.contains(it.key()) || secondTables.value(it.key()) != it.value(),
                 qPrintable(it.key()));
    }
    QStringList secondPhases;
    for (int i = 0; i < window.ComboBoxPhases->count(); ++i)
        secondPhases << window.ComboBoxPhases->itemText(i);
    QVERIFY(!secondPhases.isEmpty());
    QVERIFY(secondPhases != firstPhases);
    QVERIFY(program->phaseViews().wwGridTakeoff->gridModel()->recordCount() > 0);
    QVERIFY(m_notices.isEmpty());
    QCOMPARE(m_modal->boxes, QStringList());
}

// The command line and the window run the same export: for the same settings, user and phase
// they write the same file, byte for byte but for the clock.
void TstEndToEnd::commandLineWritesTheWindowsFile()
{
    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();
    QVERIFY(window.ComboBoxPhases->count() >= 2);
    window.ComboBoxPhases->setCurrentIndex(1);
    window.ComboBoxPhasesChange();
    const int linkPhs = program->appRec().Export.Phases.at(1).Link_Phs;

    // The command first: the window's write-back changes the project afterwards.
    const QString cliInbox = m_dir->filePath(QStringLiteral("cli-inbox"));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    cli.setProcessEnvironment(env);
    cli.start(testpaths::cli(),
              {QStringLiteral("export"), QStringLiteral("--data-path"), m_demo.dataPath, QStringLiteral("--project"),
               MainTitle, QStringLiteral("--phase-link"), QString::number(linkPhs), QStringLiteral("--settings"),
               appPath() + QStringLiteral("/Outbridge.INI"), QStringLiteral("--inbox"), cliInbox,
               QStringLiteral("--user"), program->takeoff().env.UserName});
    QVERIFY(cli.waitForFinished(120000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    const QString cliFile = printedText(cli.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();

    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("tbExport")), Qt::LeftButton);
    QCOMPARE(m_modal->exportWindows, 1);
    const QStringList files = QDir(inboxPath()).entryList(QDir::Files);
    QCOMPARE(files, QStringList{QFileInfo(cliFile).fileName()});
    const QByteArray windowXml = readFile(QDir(inboxPath()).filePath(files.first()));
    QVERIFY(windowXml.contains("<Product "));
    QCOMPARE(maskCreated(readFile(cliFile)), maskCreated(windowXml));
    // Only the write-back's report of what it wrote.
    QCOMPARE(m_modal->boxes.size(), 1);
    QVERIFY(m_modal->boxes.first().startsWith(QStringLiteral("Work-order note written into ")));
}

// Cancel while the working tables are rebuilt: the project stays open as it was, with its
// tables, and nothing of the build is left. The click comes as soon as the window shows the
// build; a cancel before the window heard of the build's end always counts.
void TstEndToEnd::cancelledRebuildKeepsTheProject()
{
    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();
    auto *btnCancelWork = window.findChild<QPushButton *>(QStringLiteral("btnCancelWork"));
    QVERIFY(btnCancelWork);
    const QString workFolder = program->appRec().MyTemp;
    const QMap<QString, QByteArray> tables = snapshot(workFolder);
    QVERIFY(!tables.isEmpty());
    const int phases = window.ComboBoxPhases->count();
    const int records = program->phaseViews().wwGridTakeoff->gridModel()->recordCount();

    bool clicked = false;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, this, [&] {
        if (window.isWorking() && !clicked) {
            QVERIFY(btnCancelWork->isVisible());
            QTest::mouseClick(btnCancelWork, Qt::LeftButton);
            clicked = true;
        }
    });
    canceller.start(0);
    window.ReopenProject();
    canceller.stop();
    QVERIFY(clicked);

    QVERIFY(!window.isWorking());
    QVERIFY(program->takeoff().env.ProjectOpen);
    QVERIFY2(window.statusText(0).contains(QStringLiteral("cancelled")), qPrintable(window.statusText(0)));
    QCOMPARE(window.ComboBoxPhases->count(), phases);
    QCOMPARE(program->phaseViews().wwGridTakeoff->gridModel()->recordCount(), records);
    QVERIFY(window.findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QCOMPARE(snapshot(workFolder), tables);
    QVERIFY(m_notices.isEmpty());
    QCOMPARE(m_modal->boxes, QStringList());
}

// A rebuild that fails (a table of the project has gone) says why, and leaves no half-built
// tables shown, exported or lying about.
void TstEndToEnd::failedRebuildLeavesNoProject()
{
    QVERIFY(startProgram());
    OutbridgeProgram *program = m_program.get();
    TOutbridgeMainFrm &window = program->mainFrm();
    const QString workFolder = program->appRec().MyTemp;
    const QDir project(m_demo.projectFolders.first());
    for (const QString &name : project.entryList({QStringLiteral("Location.*")}, QDir::Files))
        QVERIFY(QFile::remove(project.filePath(name)));

    window.ReopenProject();

    QCOMPARE(m_modal->boxes.size(), 1);
    QVERIFY2(m_modal->boxes.first().contains(QStringLiteral("Table does not exist")), qPrintable(m_modal->boxes.first()));
    QVERIFY(!program->takeoff().env.ProjectOpen);
    QCOMPARE(window.windowTitle(), QStringLiteral("Outbridge(tm) - ") + MainTitle + QStringLiteral(" ABORTED"));
    QVERIFY(!window.findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QCOMPARE(window.ComboBoxPhases->count(), 0);
    QCOMPARE(QDir(workFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A later start of the program with a project title (as Quantra starts it) is handed to the
// running window, which opens that project; a title it cannot open is said so.
void TstEndToEnd::laterStartOpensItsProject_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("box");   // empty: the project opens
    QTest::newRow("listed") << OtherTitle.toUpper() << QString();
    QTest::newRow("not-listed") << QStringLiteral("No Such Project")
                                << QStringLiteral("Project \"No Such Project\" is not in the project list of ");
}

void TstEndToEnd::laterStartOpensItsProject()
{
    QFETCH(QString, title);
    QFETCH(QString, box);
    QVERIFY(startProgram());
    TOutbridgeMainFrm &window = m_program->mainFrm();
    m_program->openRequested(title);
    if (box.isEmpty()) {
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("Outbridge(tm) - [%1] ").arg(projectDrive()) + OtherTitle);
        QCOMPARE(m_modal->boxes, QStringList());
        QVERIFY(window.findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    } else {
        QTRY_COMPARE(m_modal->boxes.size(), 1);
        QVERIFY2(m_modal->boxes.first().startsWith(box), qPrintable(m_modal->boxes.first()));
        // The project shown stays open.
        QCOMPARE(window.windowTitle(), QStringLiteral("Outbridge(tm) - [%1] ").arg(projectDrive()) + MainTitle);
        QVERIFY(m_program->takeoff().env.ProjectOpen);
    }
}

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
