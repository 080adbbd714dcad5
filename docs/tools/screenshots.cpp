// Takes the user guide's pictures from the real program: it writes a sample Quantra
// installation, starts the program on it as "outbridge <project title>" would, and grabs
// the main window, the project dialog, the preferences (each tab) and the export window
// as the user sees them. Run with QT_QPA_PLATFORM=offscreen; no display is needed.
//
//   outbridge-doc-screenshots OUTPUT_FOLDER

#include "widgets/mainwindow/appresources.h"
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "app/outbridge/program.h"
#include "base/failure.h"
#include "db/engine.h"
#include "db/query.h"
#include "db/session.h"
#include "devtools/demo/demoinstallation.h"
#include "widgets/export/changereportfrm.h"
#include "widgets/export/exportprojfrm.h"
#include "takeoff/wineregistrystore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString MainTitle = QStringLiteral("Harbourview Condominiums - Towers A & B");

bool waitFor(const std::function<bool()> &done, int milliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget *widget, const QString &folder, const QString &name)
{
    settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const QImage image = widget->grab().toImage();
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screenshots: unable to write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

// Runs `open` (which shows a modal window) and, once the modal window of type T is up and
// ready, hands it to `act`, which must close it.
template <typename T>
bool whileModal(const std::function<void()> &open, const std::function<bool(T *)> &ready,
                const std::function<void(T *)> &act)
{
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (window == nullptr) {
            // A message box nobody expected would block the run: report and close it.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "screenshots: message box: %s\n", qPrintable(box->text()));
                box->reject();
            }
            return;
        }
        if (!ready(window))
            return;
        timer.stop();
        seen = true;
        act(window);
    });
    timer.start(50);
    open();
    timer.stop();
    return seen;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outbridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Outbridge"));
    InitAppResources();
    if (argc != 2) {
        std::fprintf(stderr, "usage: outbridge-doc-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "screenshots: unable to create %s\n", argv[1]);
        return 1;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString appPath = dir.filePath(QStringLiteral("app"));
    const QString tempPath = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(appPath);
    QDir().mkpath(tempPath);
    demo::DemoInstallation::Options options;
    options.lines = 80;
    options.projects = 4;
    demo::DemoInstallation::Result demo;
    try {
        demo = demo::DemoInstallation::write(dir.filePath(QStringLiteral("quantra")), options);
    } catch (...) {
        std::fprintf(stderr, "screenshots: unable to write the sample installation\n");
        return 1;
    }

    // Materials and labor on, finished ends on, the work-order note on: the preferences
    // pictures then show a configured shop rather than the defaults.
    {
        QFile ini(appPath + QStringLiteral("/Outbridge.INI"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[SYSTEM]\r\nSaveLog=1\r\nShowXml=0\r\nFlatLocation=0\r\nMustHaveExport=0\r\n"
                  "IncLabor=1\r\nIncLaborL1=0\r\nIncMaterial=1\r\nAutoFE=1\r\nContactType=1\r\nNodeTrunc=12\r\n"
                  "[OPTIONS]\r\nINCMILELOG=1\r\nINCREFLOG=1\r\nMILEINDEX=2\r\n");
    }

    OutbridgeProgram::Seams seams;
    seams.registry = std::make_unique<WineRegistryStore>(QFileInfo(demo.registryFile).absolutePath());
    seams.askDoLogging = [](const QString &) { return false; };
    seams.notify = [](const QString &message) {
        std::fprintf(stderr, "screenshots: notice: %s\n", qPrintable(message));
    };
    const AppFolders folders{appPath, tempPath, QStringLiteral("outbridge"), {}, QString()};
    OutbridgeProgram program(folders, QStringList{MainTitle}, std::move(seams));
    TOutbridgeMainFrm &window = program.mainFrm();
    window.resize(1000, 640);
    window.show();
    if (!waitFor([&] { return window.isStarted(); })) {
        std::fprintf(stderr, "screenshots: the program did not start\n");
        return 1;
    }
    window.resize(1000, 640);
    bool ok = true;

    // Main window: the Items tab of the second phase, then the Materials and Labor tabs.
    if (window.ComboBoxPhases->count() > 1) {
        window.ComboBoxPhases->setCurrentIndex(1);
        emit window.ComboBoxPhases->activated(1);
    }
    window.PageControl1->setCurrentIndex(0);
    ok = save(&window, output, QStringLiteral("main-items")) && ok;
    window.PageControl1->setCurrentIndex(1);
    ok = save(&window, output, QStringLiteral("main-materials")) && ok;
    window.PageControl1->setCurrentIndex(2);
    ok = save(&window, output, QStringLiteral("main-labor")) && ok;
    window.PageControl1->setCurrentIndex(0);

    // Project dialog, opened through File > Open Project and cancelled.
    auto *fileOpen = window.findChild<QAction *>(QStringLiteral("mnuFileOpen"));
    ok = whileModal<QDialog>(
             [&] { fileOpen->trigger(); },
             [](QDialog *dialog) { return dialog->objectName() == QStringLiteral("TOpenProjectFrm") || dialog->isVisible(); },
             [&](QDialog *dialog) {
                 save(dialog, output, QStringLiteral("project-dialog"));
                 dialog->reject();
             })
        && ok;

    // Preferences, one picture per tab, then cancelled.
    auto *preferences = window.findChild<QAction *>(QStringLiteral("mnuEditPref"));
    ok = whileModal<QDialog>(
             [&] { preferences->trigger(); },
             [](QDialog *dialog) { return dialog->isVisible(); },
             [&](QDialog *dialog) {
                 const QString names[] = {QStringLiteral("preferences-project"),
                                          QStringLiteral("preferences-finishedends"),
                                          QStringLiteral("preferences-system")};
                 if (auto *tabs = dialog->findChild<QTabWidget *>()) {
                     for (int i = 0; i < tabs->count() && i < 3; ++i) {
                         tabs->setCurrentIndex(i);
                         save(dialog, output, names[i]);
                     }
                     tabs->setCurrentIndex(0);
                 }
                 dialog->reject();
             })
        && ok;

    // Export window after its run, left with Ok (the work-order question answers No).
    auto *exportButton = window.findChild<QToolButton *>(QStringLiteral("tbExport"));
    ok = whileModal<TExportProjFrm>(
             [&] { exportButton->click(); },
             [](TExportProjFrm *frm) { return frm->btnOk->isEnabled(); },
             [&](TExportProjFrm *frm) {
                 save(frm, output, QStringLiteral("export-window"));
                 frm->btnOk->click();
             })
        && ok;
    settle();

    // The run log after the export.
    window.PageControl1->setCurrentIndex(3);
    ok = save(&window, output, QStringLiteral("main-log")) && ok;
    window.PageControl1->setCurrentIndex(4);
    ok = save(&window, output, QStringLiteral("main-xmlfiles")) && ok;

    // A change order in the working tables (quantities up on some lines, one line gone), then
    // Compare: what exporting the phase again would change.
    try {
        for (const QString &sql : {QStringLiteral("UPDATE xtkitems.db SET QTY=QTY+2 WHERE LINEID % 9 = 0"),
                                   QStringLiteral("UPDATE xtkitems.db SET WIDTH=WIDTH+3 WHERE LINEID % 13 = 0"),
                                   QStringLiteral("DELETE FROM xtkitems.db WHERE LINEID % 17 = 0")}) {
            db::Query change(program.session());
            change.setDatabaseName(QStringLiteral("TempAlias"));
            change.setSQL({sql});
            change.ExecSQL();
        }
        program.session().engine().commitWrites();
    } catch (const Failure &failure) {
        std::fprintf(stderr, "screenshots: the change order failed: %s\n", qPrintable(failure.message()));
        ok = false;
    }
    auto *compareButton = window.findChild<QToolButton *>(QStringLiteral("tbCompare"));
    ok = whileModal<TChangeReportFrm>(
             [&] { compareButton->click(); },
             [](TChangeReportFrm *frm) { return frm->isVisible(); },
             [&](TChangeReportFrm *frm) {
                 save(frm, output, QStringLiteral("change-report"));
                 frm->accept();
             })
        && ok;

    window.close();
    settle();
    if (!ok) {
        std::fprintf(stderr, "screenshots: some pictures were not taken\n");
        return 1;
    }
    return 0;
}
