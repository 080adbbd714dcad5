/*
 * Tests DoLogging, which asks whether to write work-order notes into the takeoff lines of a phase,
 * writes them, and reports through the callbacks of a DoLoggingHost. init builds a TOFF_PRD table
 * of five lines, three in phase 4 and two in phase 5, and puts the write-back folder in a private
 * temporary directory. The tests cover a No answer, a Yes answer and the rows it writes, both
 * settings off, a locked project, recovery of an interrupted write-back, and a record that others
 * may write to. folderBytes and answerQuestionBox let the tests compare project files and answer
 * the modal question box from a timer.
 */
#include "base/settings/apprec.h"
#include "widgets/export/dologging.h"
#include "writeback/writeback.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "base/records/takeoffrec.h"
#include "testfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace paradox;

namespace {

// Maps each file name in the folder to its bytes, so that two snapshots show whether anything was
// written. Files that cannot be opened are left out.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// Answers the question box once it is up, and remembers what it asked.
void answerQuestionBox(QMessageBox::StandardButton answer, QString *asked)
{
    // The box is modal and blocks the caller, so the answer comes from the event loop. Every 20 ms
    // the timer checks the active modal widget and schedules itself again until that widget is a
    // QMessageBox.
    QTimer::singleShot(20, [answer, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerQuestionBox(answer, asked);
            return;
        }
        *asked = box->text();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

} // namespace

class TestDoLogging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answeredNo();
    void answeredYes();
    void bothSettingsOffAskNothing();
    void refusedTableIsReported();
    void unfinishedWriteBackIsOfferedFirst_data();
    void unfinishedWriteBackIsOfferedFirst();
    void untrustedRecordIsOnlyReported();

private:
    // Everything the host callbacks pass on, one list per kind, kept for the test to check
    // afterwards.
    struct Recorded
    {
        QStringList status;
        QStringList rowStatus;
        QStringList errors;
        QStringList infos;
        QStringList recoveryQuestions;
        QStringList runLog;
    };
    // Builds a host whose callbacks append to recorded. ask and askRecovery are not set here, so
    // tests that need them set them on their copy.
    DoLoggingHost host(Recorded &recorded);

    std::unique_ptr<QTemporaryDir> m_project;
    std::unique_ptr<QTemporaryDir> m_priv;
    std::unique_ptr<QProgressBar> m_bar;
    TAppRec m_app;
    TTakeoffRec m_env;
};

void TestDoLogging::init()
{
    m_project = std::make_unique<QTemporaryDir>();
    m_priv = std::make_unique<QTemporaryDir>();
    m_bar = std::make_unique<QProgressBar>();
    m_bar->setRange(0, 100);
    {
        // Columns: an auto-increment key, the phase link, a 40-character reference and two short
        // milestones, M1 and M2.
        TableWriter writer(m_project->path(), QStringLiteral("TOFF_PRD"),
                           {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::AutoInc, 4},
                            {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                            {QStringLiteral("REFERENCE"), FieldType::Alpha, 40},
                            {QStringLiteral("M1"), FieldType::Short, 2},
                            {QStringLiteral("M2"), FieldType::Short, 2}},
                           1);
        // Rows 0 to 2 are in phase 4 and rows 3 and 4 in phase 5. Each has a null reference and
        // both milestones at 0.
        for (int i = 0; i < 5; ++i)
            writer.append({QVariant(), i < 3 ? 4 : 5, QVariant(), 0, 0});
        // Closed within the block, so the table is complete on disk before any test opens it.
        writer.close();
    }
    m_app = TAppRec();
    m_app.PrivRoot = m_priv->path();
    // PrivPath is derived from the application record, so PrivRoot is set before it.
    m_app.PrivPath = WriteBackFolder(m_app);
    m_app.INCMILELOG = true;
    m_app.INCREFLOG = true;
    // Milestone and reference writing are both on. With MILEINDEX 1 the milestone written is M2,
    // as answeredYes checks.
    m_app.MILEINDEX = 1;
    m_env = TTakeoffRec();
    m_env.ProjectPath = m_project->path();
}

DoLoggingHost TestDoLogging::host(Recorded &recorded)
{
    DoLoggingHost host;
    host.progressBar = m_bar.get();
    host.showStatus = [&recorded](int panel, const QString &text) {
        // Only panel 0 is recorded; calls for other panels are ignored.
        if (panel == 0)
            recorded.status << text;
    };
    host.showRowStatus = [&recorded](int panel, const QString &text, qint64, qint64) {
        if (panel == 0)
            recorded.rowStatus << text;
    };
    host.showError = [&recorded](const QString &text) { recorded.errors << text; };
    host.showInfo = [&recorded](const QString &text) { recorded.infos << text; };
    host.appendRunLog = [&recorded](const QString &line) { recorded.runLog << line; };
    return host;
}

void TestDoLogging::answeredNo()
{
    const auto before = folderBytes(m_project->path());
    Recorded recorded;
    QString asked;
    // Armed before DoLogging, because the question blocks inside that call.
    answerQuestionBox(QMessageBox::No, &asked);
    DoLogging(host(recorded), m_app, m_env, 4);

    QVERIFY(asked.startsWith(QStringLiteral("Write logging to Quantra Milestone/Refernce for current Phase?")));
    // After a No, the project files are byte for byte as before and the write-back folder stays
    // empty.
    QCOMPARE(folderBytes(m_project->path()), before);
    QVERIFY(recorded.status.isEmpty());
    QVERIFY(recorded.rowStatus.isEmpty());
    QVERIFY(recorded.errors.isEmpty());
    QVERIFY(QDir(m_app.PrivPath).isEmpty());
}

void TestDoLogging::answeredYes()
{
    Recorded recorded;
    QString asked;
    answerQuestionBox(QMessageBox::Yes, &asked);
    // Phase 4 gets a name, which the question and the final message both quote.
    m_app.Export.Phases = {TPhaseRec{QStringLiteral("01 Kitchen"), QString(), 4, true}};
    DoLogging(host(recorded), m_app, m_env, 4);

    // The question says how many lines change and that their Reference text is replaced.
    QVERIFY2(asked.startsWith(DoLoggingQuestion() + QStringLiteral("\n\nThis changes 3 takeoff lines of phase "
                                                                   "\"01 Kitchen\"")),
             qPrintable(asked));
    QVERIFY(asked.contains(QStringLiteral("milestone M2 is set")));
    QVERIFY(asked.contains(QStringLiteral("Reference text is replaced by \"MV WorkOrder: ")));
    QVERIFY(recorded.errors.isEmpty());
    // What was written and where the backup is: told, and kept in the run log.
    QCOMPARE(recorded.infos.size(), 1);
    QVERIFY2(recorded.infos.first().startsWith(QStringLiteral("Work-order note written into 3 takeoff lines of phase "
                                                              "\"01 Kitchen\". Backup of the table as it was before: ")),
             qPrintable(recorded.infos.first()));
    // The backup path is all the text after the first ': '.
    const QString backup = recorded.infos.first().section(QStringLiteral(": "), 1);
    QVERIFY2(QFileInfo(backup).isDir(), qPrintable(backup));
    QCOMPARE(recorded.runLog, QStringList{recorded.infos.first()});
    // One row status per written line, counted against the three lines of phase 4.
    QCOMPARE(recorded.rowStatus,
             (QStringList {QStringLiteral("Logging item 1\\3"), QStringLiteral("Logging item 2\\3"),
                           QStringLiteral("Logging item 3\\3")}));
    QCOMPARE(recorded.status, QStringList {QDir::toNativeSeparators(m_project->path())});
    // The bar's maximum is the line count, and its value ends at 0.
    QCOMPARE(m_bar->maximum(), 3);
    QCOMPARE(m_bar->value(), 0);

    const QList<QVariantList> rows = Table::open(m_project->path(), QStringLiteral("TOFF_PRD"))->readAll();
    for (const QVariantList &row : rows) {
        // Rows of phase 4 get M2 set to 1 and a reference with the work-order prefix. Rows of
        // phase 5, and M1 everywhere, stay as they were.
        const bool inPhase = row[1].toInt() == 4;
        QCOMPARE(row[4], inPhase ? QVariant(1) : QVariant(0));   // M2
        QCOMPARE(row[2].toString().startsWith(QStringLiteral("MV WorkOrder: ")), inPhase);
        QCOMPARE(row[3], QVariant(0));   // M1
    }
}

void TestDoLogging::bothSettingsOffAskNothing()
{
    m_app.INCMILELOG = false;
    m_app.INCREFLOG = false;
    Recorded recorded;
    DoLoggingHost h = host(recorded);
    int questions = 0;
    // Counts questions; with both settings off there must be none, and no status is shown.
    h.ask = [&questions](const QString &) {
        ++questions;
        return true;
    };
    DoLogging(h, m_app, m_env, 4);
    QCOMPARE(questions, 0);
    QVERIFY(recorded.status.isEmpty());
}

void TestDoLogging::refusedTableIsReported()
{
    // An empty lock file in the project folder makes opening the table fail, as the expected error
    // shows.
    QFile lock(m_project->filePath(QStringLiteral("PDOXUSRS.LCK")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    const auto before = folderBytes(m_project->path());

    Recorded recorded;
    DoLoggingHost h = host(recorded);
    h.ask = [](const QString &) { return true; };
    DoLogging(h, m_app, m_env, 4);

    QCOMPARE(recorded.errors.size(), 1);
    QVERIFY2(recorded.errors.first().startsWith(QStringLiteral("Error opening table \r\nQuantra has the project open")),
             qPrintable(recorded.errors.first()));
    QVERIFY(recorded.rowStatus.isEmpty());
    // The folder status is shown once before the refusal, and the project files stay unchanged.
    QCOMPARE(recorded.status, QStringList {QDir::toNativeSeparators(m_project->path())});
    QCOMPARE(folderBytes(m_project->path()), before);
}

void TestDoLogging::unfinishedWriteBackIsOfferedFirst_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("restore") << int(WriteBackChoice::RestoreBackup);
    QTest::newRow("complete") << int(WriteBackChoice::Complete);
    QTest::newRow("later") << int(WriteBackChoice::Later);
}

// A write-back killed after its first line leaves a record; the next write-back of the project
// offers to restore or complete it before anything else, then marks exactly the exported lines.
void TestDoLogging::unfinishedWriteBackIsOfferedFirst()
{
    QFETCH(int, choice);
    // A request for phase 4 with milestone and reference writing on, backed up into the same
    // write-back folder that DoLogging uses.
    WorkOrderRequest killed;
    killed.projectFolder = m_project->path();
    killed.linkPhs = 4;
    killed.writeMilestone = true;
    killed.writeReference = true;
    killed.mileIndex = 1;
    killed.backupRoot = WriteBackFolder(m_app);
    struct Killed {};
    try {
        // The row callback throws once row 1 comes up, which leaves the record of an unfinished
        // write-back, as the count below confirms.
        WriteWorkOrderLog(killed, [](int row, int) {
            if (row == 1)
                throw Killed();
        });
        QFAIL("the run went on");
    } catch (const Killed &) {
    }
    QCOMPARE(FindUnfinishedWriteBacks(WriteBackFolder(m_app), m_project->path()).size(), 1);

    Recorded recorded;
    DoLoggingHost h = host(recorded);
    QStringList order;
    // order records which callback runs first; recovery must come before the question.
    h.askRecovery = [&](const QString &text) {
        order << QStringLiteral("recovery");
        recorded.recoveryQuestions << text;
        return WriteBackChoice(choice);
    };
    h.ask = [&](const QString &) {
        order << QStringLiteral("question");
        return true;
    };
    ExportedTakeoffLines lines;
    lines.exported = QList<int>{1, 2};   // the third line of phase 4 was not exported
    // phase lists all three lines of phase 4, exported only the first two.
    lines.phase = QList<int>{1, 2, 3};
    DoLogging(h, m_app, m_env, 4, lines);

    QCOMPARE(order, (QStringList{QStringLiteral("recovery"), QStringLiteral("question")}));
    QVERIFY2(recorded.recoveryQuestions.first().contains(QStringLiteral("did not finish")),
             qPrintable(recorded.recoveryQuestions.first()));
    const QList<QVariantList> rows = Table::open(m_project->path(), QStringLiteral("TOFF_PRD"))->readAll();
    if (WriteBackChoice(choice) == WriteBackChoice::Later) {
        // Left as it is: the new write-back is refused, and says why.
        QCOMPARE(recorded.errors.size(), 1);
        QVERIFY2(recorded.errors.first().contains(QStringLiteral("did not finish")), qPrintable(recorded.errors.first()));
        QCOMPARE(FindUnfinishedWriteBacks(WriteBackFolder(m_app)).size(), 1);
        return;
    }
    QVERIFY2(recorded.errors.isEmpty(), qPrintable(recorded.errors.join(QLatin1Char('\n'))));
    // What the recovery did, then what the new write-back wrote.
    QCOMPARE(recorded.infos.size(), 2);
    QVERIFY(FindUnfinishedWriteBacks(WriteBackFolder(m_app)).isEmpty());
    // Lines 1 and 2 carry the note; line 3 (in the phase, not exported) only when the earlier
    // write-back, which was to write every line of the phase, was completed.
    const bool completed = WriteBackChoice(choice) == WriteBackChoice::Complete;
    // Rows 0 and 1, the exported lines, have M2 set in every case that goes on.
    QCOMPARE(rows[0][4].toInt(), 1);
    QCOMPARE(rows[1][4].toInt(), 1);
    QCOMPARE(rows[2][4].toInt(), completed ? 1 : 0);
    QCOMPARE(rows[2][2].isNull(), !completed);
    // Row 3 is in phase 5, so its reference stays null after any choice.
    QVERIFY(rows[3][2].isNull());
}

// A record others may write to (planted, or made so) is never offered for Restore or Complete:
// the window says why, leaves it as it is, and the new write-back goes ahead.
void TestDoLogging::untrustedRecordIsOnlyReported()
{
#ifdef Q_OS_UNIX
    // The same interrupted run as above, but with reference writing off.
    WorkOrderRequest killed;
    killed.projectFolder = m_project->path();
    killed.linkPhs = 4;
    killed.writeMilestone = true;
    killed.mileIndex = 1;
    killed.backupRoot = WriteBackFolder(m_app);
    struct Killed {};
    try {
        WriteWorkOrderLog(killed, [](int row, int) {
            if (row == 1)
                throw Killed();
        });
        QFAIL("the run went on");
    } catch (const Killed &) {
    }
    // value(0) returns a default entry if no record were found, so the setPermissions check fails
    // instead of reading out of range.
    const QString record = FindUnfinishedWriteBacks(WriteBackFolder(m_app)).value(0).recordFile;
    // Adds write permission for others to the record file, which makes it a record not to be
    // trusted.
    QVERIFY(QFile::setPermissions(record, QFile::permissions(record) | QFileDevice::WriteOther));
    // Its bytes are kept to show afterwards that it was left unchanged.
    const QByteArray recordBytes = readFile(record);

    Recorded recorded;
    DoLoggingHost h = host(recorded);
    h.askRecovery = [&](const QString &text) {
        recorded.recoveryQuestions << text;
        return WriteBackChoice::Complete;
    };
    h.ask = [](const QString &) { return true; };
    ExportedTakeoffLines lines;
    lines.exported = QList<int>{1, 2};
    lines.phase = QList<int>{1, 2, 3};
    DoLogging(h, m_app, m_env, 4, lines);

    // No recovery question is asked; a single error explains why the record is refused.
    QVERIFY(recorded.recoveryQuestions.isEmpty());
    QCOMPARE(recorded.errors.size(), 1);
    QVERIFY2(recorded.errors.first().contains(QStringLiteral("not to be trusted"))
                 && recorded.errors.first().contains(QStringLiteral("other users may write to")),
             qPrintable(recorded.errors.first()));
    QCOMPARE(readFile(record), recordBytes);
    // The new write-back marked the exported lines; the third, which only the record names, is untouched.
    const QList<QVariantList> rows = Table::open(m_project->path(), QStringLiteral("TOFF_PRD"))->readAll();
    QVERIFY(!rows[0][2].isNull());
    QVERIFY(!rows[1][2].isNull());
    QVERIFY(rows[2][2].isNull());
    // Row 2 keeps M2 at 0 as well as its null reference.
    QCOMPARE(rows[2][4].toInt(), 0);
#else
    QSKIP("file modes are a Unix matter");
#endif
}

QTEST_MAIN(TestDoLogging)
#include "tst_dologging.moc"
