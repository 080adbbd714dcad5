/*
 * Runs the whole program on a generated installation with 100,000 takeoff lines and measures
 * whether its window keeps responding through the start-up build, a cancelled rebuild, a phase
 * change, an export with write-back, and a cancelled export. A Pulse timer on the window's thread
 * records when it fires and what the main and export windows show, so gaps between its ticks show
 * how long the event loop stood still. initTestCase writes the installation once. The single test
 * opens it through the program's seams and drives each step with timers that click buttons inside
 * modal loops. At the end it checks every measured gap against 100 ms.
 */
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "app/outbridge/program.h"
#include "devtools/demo/demoinstallation.h"
#include "widgets/export/exportprojfrm.h"
#include "paradox/paradoxtable.h"
#include "takeoff/takeoffenv.h"
#include "demoregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Passed to the program as its only argument.
const QString MainTitle = QStringLiteral("Harbourview Condominiums - Towers A & B");

// A timer of the window's thread, and what the window showed each time it fired: whether the
// event loop keeps turning while long work runs, and whether its progress moves.
class Pulse : public QObject
{
public:
    // Every 10 ms it stores the elapsed time and samples the status text, the progress value,
    // whether export is enabled during work, and the export window's label and bar while that
    // window is modal.
    explicit Pulse(TOutbridgeMainFrm &window)
    {
        m_timer.setInterval(10);
        // Looked up once by object name and used by every tick.
        auto *tbExport = window.findChild<QToolButton *>(QStringLiteral("tbExport"));
        connect(&m_timer, &QTimer::timeout, this, [this, &window, tbExport] {
            const qint64 now = m_clock.elapsed();
            ticks.append(now);
            // The build runs inside the start-up, so it is watched from here.
            if (window.isWorking()) {
                // workStart keeps the first tick seen during work and workEnd the latest, so
                // together they span every working period seen.
                if (workStart < 0)
                    workStart = now;
                workEnd = now;
                if (tbExport->isEnabled())
                    ++enabledWhileWorking;
            }
            statuses.insert(window.statusText(0));
            positions.insert(window.pbStatus->value());
            // A bar whose maximum does not exceed its minimum is in busy mode, which the test
            // requires never to show.
            if (window.pbStatus->maximum() <= window.pbStatus->minimum())
                ++busyRanges;
            if (auto *exportFrm = qobject_cast<TExportProjFrm *>(QApplication::activeModalWidget())) {
                exportTexts.insert(exportFrm->lblLocation->text());
                exportPositions.insert(exportFrm->ProgressBar1->value());
                if (exportFrm->ProgressBar1->maximum() <= exportFrm->ProgressBar1->minimum())
                    ++busyRanges;
            }
        });
        m_clock.start();
        m_timer.start();
    }

    // The fewest ticks in any whole second from `from` (ms) to `to`.
    int fewestPerSecond(qint64 from, qint64 to) const
    {
        // Stays INT_MAX when the span is shorter than one second, since no window then fits.
        int fewest = INT_MAX;
        // Windows start every 250 ms; from 0 to 2000 they are 0-1000, 250-1250, 500-1500, 750-1750
        // and 1000-2000, five in all.
        for (qint64 start = from; start + 1000 <= to; start += 250) {
            int n = 0;
            for (qint64 t : ticks)
                n += t >= start && t < start + 1000;
            fewest = std::min(fewest, n);
        }
        return fewest;
    }
    qint64 now() const { return m_clock.elapsed(); }
    // The longest the window's thread went without turning its event loop (and so without
    // repainting) from `from` (ms) to `to`.
    qint64 largestGap(qint64 from, qint64 to) const
    {
        qint64 largest = 0;
        // Starting at from makes the time up to the first tick count as a gap.
        qint64 previous = from;
        for (qint64 t : ticks) {
            if (t < from)
                continue;
            // A tick past to is clipped to to, so only time inside the span counts.
            largest = std::max(largest, std::min(t, to) - previous);
            previous = t;
            if (t >= to)
                break;
        }
        // Adds the time from the last tick to to; ticks at 10, 30 and 60 in 0..100 give gaps of
        // 10, 20, 30 and 40, so the result is 40.
        return std::max(largest, to - previous);
    }

    // Elapsed ms of each firing, in ascending order.
    QList<qint64> ticks;
    qint64 workStart = -1;
    qint64 workEnd = -1;
    // Ticks at which export was enabled during work; the test expects none.
    int enabledWhileWorking = 0;
    QSet<QString> statuses;
    QSet<int> positions;
    QSet<QString> exportTexts;
    QSet<int> exportPositions;
    // Busy-mode samples from either bar.
    int busyRanges = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace

// The program on a generated project of 100,000 takeoff lines: the build, the phase list, the
// grids, the export and the write-back run beside the window, which keeps repainting (never
// more than a tenth of a second without), shows their progress and takes Cancel where it is safe.
class TstLongWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildAndExportKeepTheWindowAlive();

private:
    int largestPhase(const QList<TPhaseRec> &phases) const;
    QString appPath() const { return m_dir.filePath(QStringLiteral("app")); }
    QString inboxPath() const { return appPath() + QStringLiteral("/MVInbox"); }

    // Holds the app and temp folders and the generated installation for the whole test case.
    QTemporaryDir m_dir;
    demo::DemoInstallation::Result m_demo;
};

void TstLongWork::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(appPath()));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("temp"))));
    demo::DemoInstallation::Options options;
    // One project of 100,000 lines, written once for the single test.
    options.lines = 100000;
    options.projects = 1;
    m_demo = demo::DemoInstallation::write(m_dir.filePath(QStringLiteral("quantra")), options);
}

// The index of the phase with the most takeoff lines.
int TstLongWork::largestPhase(const QList<TPhaseRec> &phases) const
{
    // Counts TOFF_PRD records per LINK_PHS value in the first project's folder.
    QHash<int, int> lines;
    const auto table = paradox::Table::open(m_demo.projectFolders.first(), QStringLiteral("TOFF_PRD"));
    int phaseField = -1;
    for (int i = 0; i < table->fields().size(); ++i) {
        if (table->fields().at(i).name.compare(QStringLiteral("LINK_PHS"), Qt::CaseInsensitive) == 0)
            phaseField = i;
    }
    table->forEachRecord([&](const QVariantList &values) {
        ++lines[values.at(phaseField).toInt()];
        return true;
    });
    int largest = -1;
    for (int i = 0; i < phases.size(); ++i) {
        // Only a strictly larger count replaces the choice, so ties keep the earlier phase; an
        // empty list returns -1.
        if (largest < 0 || lines.value(phases.at(i).Link_Phs) > lines.value(phases.at(largest).Link_Phs))
            largest = i;
    }
    if (largest >= 0)
        qInfo("largest phase: %s, %d takeoff lines", qPrintable(phases.at(largest).Name),
              lines.value(phases.at(largest).Link_Phs));
    return largest;
}

void TstLongWork::buildAndExportKeepTheWindowAlive()
{
    QStringList boxes;
    QTimer boxCloser;
    // Records and rejects any message box every 50 ms, so an unexpected box neither blocks the
    // test nor passes unseen.
    connect(&boxCloser, &QTimer::timeout, this, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->reject();
        }
    });
    boxCloser.start(50);

    OutbridgeProgram::Seams seams;
    seams.registry = demoRegistry(m_demo.registryFile);
    // The seams answer the logging question with yes and collect notices along with the boxes, so
    // no dialog waits for a user.
    seams.askDoLogging = [](const QString &) { return true; };
    seams.notify = [&boxes](const QString &message) { boxes << message; };
    const AppFolders folders{appPath(), m_dir.filePath(QStringLiteral("temp")), QStringLiteral("outbridge"), {}, QString()};
    OutbridgeProgram program(folders, QStringList{MainTitle}, std::move(seams));
    TOutbridgeMainFrm &window = program.mainFrm();
    auto *tbExport = window.findChild<QToolButton *>(QStringLiteral("tbExport"));
    auto *btnCancelWork = window.findChild<QPushButton *>(QStringLiteral("btnCancelWork"));
    QVERIFY(btnCancelWork);

    // The build at start-up, the phase list and the first phase's grids.
    constexpr qint64 gapLimit = 100;
    Pulse pulse(window);
    const qint64 openStart = pulse.now();
    window.show();
    // Waits up to 900 s for start-up, which includes the build.
    QVERIFY(QTest::qWaitFor([&window] { return window.isStarted(); }, 900000));
    const qint64 openGap = pulse.largestGap(openStart, pulse.now());
    qInfo("open: %lld ms, largest gap between repaints: %lld ms", pulse.now() - openStart, openGap);
    const qint64 buildStart = pulse.workStart;
    const qint64 buildEnd = pulse.workEnd;
    QVERIFY(buildStart >= 0);
    // Export has to stay disabled for the whole build.
    QCOMPARE(pulse.enabledWhileWorking, 0);
    qInfo("build: %lld ms, fewest timer ticks in a second: %d", buildEnd - buildStart,
          pulse.fewestPerSecond(buildStart, buildEnd));
    // At one tick per 10 ms the ideal is 100 a second; at least 10 means the loop kept turning, if
    // slowly.
    QVERIFY(pulse.fewestPerSecond(buildStart, buildEnd) >= 10);
    // At least five distinct statuses and bar positions show that progress moved during the build.
    QVERIFY2(pulse.statuses.size() >= 5, qPrintable(QStringList(pulse.statuses.values()).join(QLatin1Char('|'))));
    QVERIFY(pulse.positions.size() >= 5);
    QCOMPARE(pulse.busyRanges, 0);
    QCOMPARE(boxes, QStringList());
    QVERIFY(program.takeoff().env.ProjectOpen);
    QVERIFY(tbExport->isEnabled());
    QVERIFY(!btnCancelWork->isVisible());

    // A rebuild cancelled halfway leaves the project as it was, and within a second.
    const int phases = window.ComboBoxPhases->count();
    QVERIFY(phases > 0);
    bool cancelled = false;
    qint64 cancelledAt = 0;
    QString cancelledDuring;
    // Fires 1.5 s into the rebuild; if the work has already ended, cancelled stays false and the
    // test fails.
    QTimer::singleShot(1500, &window, [&] {
        if (window.isWorking()) {
            cancelledAt = pulse.now();
            cancelledDuring = window.statusText(0);
            QTest::mouseClick(btnCancelWork, Qt::LeftButton);
            cancelled = true;
        }
    });
    // Returns only after the rebuild has ended, here through the cancel.
    window.ReopenProject();
    const qint64 returnedAt = pulse.now();
    QVERIFY(cancelled);
    qInfo("rebuild cancelled during \"%s\": back after %lld ms", qPrintable(cancelledDuring),
          returnedAt - cancelledAt);
    QVERIFY2(returnedAt - cancelledAt < 1000, qPrintable(QString::number(returnedAt - cancelledAt)));
    QVERIFY(program.takeoff().env.ProjectOpen);
    QCOMPARE(window.ComboBoxPhases->count(), phases);
    QVERIFY(tbExport->isEnabled());
    QVERIFY(window.statusText(0).contains(QStringLiteral("cancelled")));
    // No building file may be left in the temp folder after the cancel.
    QVERIFY(!QFileInfo::exists(QDir(program.appRec().MyTemp).filePath(QStringLiteral("building"))));

    // The largest phase chosen.
    const int largest = largestPhase(program.appRec().Export.Phases);
    QVERIFY(largest >= 0);
    const qint64 changeStart = pulse.now();
    window.ComboBoxPhases->setCurrentIndex(largest);
    window.ComboBoxPhasesChange();
    // The phase index in the settings has to follow the combo's index.
    QCOMPARE(program.appRec().Export.PhaseIndex, largest);
    const qint64 changeGap = pulse.largestGap(changeStart, pulse.now());
    qInfo("phase change: %lld ms, largest gap between repaints: %lld ms", pulse.now() - changeStart, changeGap);

    // Its export, and the work-order note written back into its lines.
    program.appRec().INCMILELOG = true;
    program.appRec().INCREFLOG = true;
    const qint64 exportStart = pulse.now();
    qint64 exportEnd = 0;
    QString savedFile;
    QTimer okClicker;
    // exportEnd doubles as a guard, so later ticks do nothing; the saved file is read before Ok
    // closes the window.
    connect(&okClicker, &QTimer::timeout, this, [&] {
        auto *frm = qobject_cast<TExportProjFrm *>(QApplication::activeModalWidget());
        if (frm && frm->btnOk->isEnabled() && !exportEnd) {
            exportEnd = pulse.now();
            savedFile = frm->lastResult().savedFile;
            QTest::mouseClick(frm->btnOk, Qt::LeftButton);
        }
    });
    okClicker.start(20);
    // The click returns only after the export window's modal loop and the write-back have ended,
    // which writeEnd then marks.
    QTest::mouseClick(tbExport, Qt::LeftButton);
    okClicker.stop();
    const qint64 writeEnd = pulse.now();
    QVERIFY(exportEnd > 0);
    qInfo("export: %lld ms, fewest timer ticks in a second: %d", exportEnd - exportStart,
          pulse.fewestPerSecond(exportStart, exportEnd));
    const qint64 exportGap = pulse.largestGap(exportStart, exportEnd);
    const qint64 writeGap = pulse.largestGap(exportEnd, writeEnd);
    qInfo("export: largest gap between repaints: %lld ms", exportGap);
    qInfo("write-back: %lld ms, largest gap between repaints: %lld ms", writeEnd - exportEnd, writeGap);
    // The write-back says what it wrote; that box is the only one.
    QCOMPARE(boxes.size(), 1);
    boxes.clear();
    program.appRec().INCMILELOG = false;
    program.appRec().INCREFLOG = false;
    QVERIFY(pulse.fewestPerSecond(exportStart, exportEnd) >= 10);
    QVERIFY(pulse.exportTexts.size() >= 3);
    QVERIFY(pulse.exportPositions.size() >= 3);
    QCOMPARE(pulse.busyRanges, 0);
    QVERIFY(QFileInfo::exists(savedFile));
    QCOMPARE(boxes, QStringList());

    // An export cancelled halfway writes nothing.
    QVERIFY(QFile::remove(savedFile));
    qint64 cancelClick = 0;
    QTimer canceller;
    connect(&canceller, &QTimer::timeout, this, [&] {
        auto *frm = qobject_cast<TExportProjFrm *>(QApplication::activeModalWidget());
        // Cancel is clicked once the export bar passes 10, so the export is partway through.
        if (frm && !cancelClick && frm->ProgressBar1->value() > 10) {
            cancelClick = pulse.now();
            QTest::mouseClick(frm->btnCancel, Qt::LeftButton);
        }
    });
    canceller.start(10);
    QTest::mouseClick(tbExport, Qt::LeftButton);
    canceller.stop();
    const qint64 closedAt = pulse.now();
    QVERIFY(cancelClick > 0);
    qInfo("export cancelled: closed after %lld ms", closedAt - cancelClick);
    QVERIFY2(closedAt - cancelClick < 1000, qPrintable(QString::number(closedAt - cancelClick)));
    QVERIFY(!QFileInfo::exists(savedFile));
    QCOMPARE(window.statusText(0), QStringLiteral("Project export cancelled"));

    // All gaps are checked together after every step has run, so the log shows each timing before
    // any failure.
    for (const auto &[step, gap] : {std::pair{"open", openGap}, std::pair{"phase change", changeGap},
                                    std::pair{"export", exportGap}, std::pair{"write-back", writeGap}})
        QVERIFY2(gap <= gapLimit, qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(step)).arg(gap)));
    window.close();
}

QTEST_MAIN(TstLongWork)
#include "tst_longwork.moc"
