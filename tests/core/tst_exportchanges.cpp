/*
 * Tests export change tracking. Each export run through ExportRun records what its file carries in
 * an ExportHistory under the private folder. It then compares that record with the last export of
 * the same phase and produces a ChangeReport: a state, added, removed and changed lines, a
 * summary, tab-separated change lines and an HTML report file. Every test starts from a fresh
 * WorkFolder filled with the Smith project and a temporary directory that holds the inbox and
 * private folder. Tests export through exportOnce and change the data with runSql in between, or
 * build records with recordOf and call CompareExports, CompareWithLastExport or ExportHistory
 * directly.
 */
#include "export/changereport.h"
#include "export/exportchanges.h"
#include "export/exporthistory.h"
#include "export/exportrecorder.h"
#include "export/exportrun.h"
#include "db/query.h"
#include "db/sqlite.h"
#include "tst_exportsections_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

using namespace exportfixture;
using namespace Qt::StringLiterals;

namespace {

// A record's product as the report names its values.
QMap<QString, QString> valuesOf(const ExportRecord &record, qint64 line)
{
    // Merges the named values of every product whose line matches. If two products share a line, a
    // later name overwrites an earlier one. A line with no product gives an empty map, so value()
    // then returns an empty string.
    QMap<QString, QString> values;
    for (const ExportRecord::Product &product : record.products) {
        if (product.line != line)
            continue;
        // The names come from ChangeReport::namedValues, the naming the report itself uses, so
        // checks can ask for "Quantity" or "Material ... Qty" exactly as a change line would show
        // them.
        for (const auto &[name, text] : ChangeReport::namedValues(record.fields(product)))
            values.insert(name, text);
    }
    return values;
}

// Builds a record with one product per (line, quantity) pair, each with FileName "Base Cabinet".
// The default time is the fixture's first export time, so summaries and change-line headers built
// from these records show that time.
ExportRecord recordOf(int phaseLink, const QList<std::pair<qint64, QByteArray>> &products,
                      const QDateTime &at = QDateTime(QDate(2026, 12, 10), QTime(14, 2), Qt::UTC))
{
    ExportRecord record;
    record.exportedAt = at;
    record.phaseLink = phaseLink;
    record.phaseName = u"01 Kitchen"_s;
    record.projectTitle = u"Smith & Sons"_s;
    for (const auto &[line, quantity] : products) {
        QByteArray fields;
        appendRecordField(fields, "FileName", "Base Cabinet");
        appendRecordField(fields, "Quantity", quantity);
        record.addProduct(line, fields);
    }
    return record;
}

// Runs one SQL statement on the work session through the TempAlias name. Tests use it to change
// the project between two exports so that the second export has something to report.
void runSql(db::Session &session, const QString &sql)
{
    db::Query query(session);
    query.setDatabaseName(u"TempAlias"_s);
    query.setSQL({sql});
    query.ExecSQL();
}

} // namespace

class TstExportChanges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsWhatTheFileCarries();
    void windowAndCommandLineShareTheHistory();
    void reexportReportsWhatChanged_data();
    void reexportReportsWhatChanged();
    void previewComparesWithoutRecording();
    void unreadableHistoryNeverReadsAsNoChange_data();
    void unreadableHistoryNeverReadsAsNoChange();
    void emptyHistoryFileStartsAfresh();
    void keepsTheLastTwentyOfEachPhase();
    void renumberedLinesAreNotCompared_data();
    void renumberedLinesAreNotCompared();
    void summaryAndChangeLines();

private:
    // Runs one whole export of the Smith phase and moves the clock on, so successive exports carry
    // distinct, known times.
    ExportRunResult exportOnce();

    // Both are recreated in init, so no history, inbox file or database edit carries over from one
    // test to the next.
    std::unique_ptr<WorkFolder> m_work;
    std::unique_ptr<QTemporaryDir> m_dir;
    TAppRec m_app;
    // Collects the run's errors. It is replaced in init so that errors from one test cannot fail
    // the next.
    RecordingView m_view;
    // The time the next exportOnce stamps on its export.
    QDateTime m_now;
};

void TstExportChanges::init()
{
    // Each test gets a freshly filled project and empty inbox and private folders. Material and
    // labor are switched on so that records carry material and labor values to compare.
    m_work = std::make_unique<WorkFolder>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(m_dir->isValid());
    fillSmithProject(*m_work);
    m_app = smithApp(m_dir->filePath(u"inbox"_s));
    m_app.PrivPath = m_dir->filePath(u"priv"_s);
    m_app.IncMaterial = true;
    m_app.IncLabor = true;
    m_view = RecordingView();
    m_now = QDateTime(QDate(2026, 12, 10), QTime(14, 2), Qt::UTC);
}

void TstExportChanges::cleanup()
{
    m_work.reset();
    m_dir.reset();
}

ExportRunResult TstExportChanges::exportOnce()
{
    // The opener stub only returns true. The header is rebuilt from the fixture on each call.
    ExportRun run(m_app, m_view, m_work->session());
    run.setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    run.setOpener([](const QString &) { return true; });
    // The time is copied before m_now advances, so this run sees the current time and the next run
    // sees one hour later. For example, the first export is at 14:02 and the second at 15:02,
    // which leaves m_now at 16:02; reexportReportsWhatChanged relies on this when it subtracts
    // 7200 seconds to get the first export's time.
    const QDateTime at = m_now;
    run.setClock([at] { return at; });
    m_now = m_now.addSecs(3600);
    return run.run();
}

// The history file for the Smith project under the given private folder.
static QString historyFile(const QString &privateFolder)
{
    return ExportHistory::fileFor(privateFolder, smithTakeoff().ProjectPath);
}

// A first export has nothing to compare with. The recorded ExportRecord must still mirror the
// written file: products in file order, values named and formatted as the file has them, and
// totals summed over the products.
void TstExportChanges::recordsWhatTheFileCarries()
{
    const ExportRunResult result = exportOnce();
    QVERIFY2(!result.savedFile.isEmpty(), qPrintable(m_view.errors.join(QLatin1Char('\n'))));
    QVERIFY(result.changes);
    QCOMPARE(result.changes->state, ChangeReport::State::NoEarlierExport);
    QCOMPARE(result.changes->summary(), u"No earlier export of this phase to compare with"_s);
    QVERIFY(result.historyWarnings.isEmpty());

    ExportHistory history(historyFile(m_app.PrivPath));
    // 10 is the phase link the Smith rows use, as the INSERT in reexportReportsWhatChanged_data
    // shows with LINK_PHS 10.
    const std::optional<ExportRecord> record = history.last(10);
    QVERIFY(record);
    QCOMPARE(record->exportedAt, QDateTime(QDate(2026, 12, 10), QTime(14, 2), Qt::UTC));
    QCOMPARE(record->phaseName, u"01 Kitchen"_s);
    QVERIFY(record->hasMaterials && record->hasLabors);
    QList<qint64> lines;
    for (const ExportRecord::Product &product : record->products)
        lines << product.line;
    // In the order of the file.
    QCOMPARE(lines, (QList<qint64>{102, 101, 103}));

    const QMap<QString, QString> base = valuesOf(*record, 101);
    QCOMPARE(base.value(u"Export name"_s), u"B24"_s);
    QCOMPARE(base.value(u"Quantity"_s), u"2"_s);
    QCOMPARE(base.value(u"Height"_s), u"34.5"_s);
    QCOMPARE(base.value(u"Location"_s), u"Building\\Floor\\Room"_s);
    QCOMPARE(base.value(u"Specification"_s), u"Maple|None|None"_s);
    QCOMPARE(base.value(u"Price group"_s), u"R0"_s);
    QCOMPARE(base.value(u"Prompt \"Shelves\""_s), u"2.5"_s);
    QCOMPARE(base.value(u"Material \"Maple Ply 3/4\" #501 Qty"_s), u"2"_s);
    QCOMPARE(base.value(u"Labor \"Assembly\" #601 Cost"_s), u"45"_s);
    // A third, as the file writes it.
    QCOMPARE(valuesOf(*record, 102).value(u"Height"_s), u"0.333333333333333"_s);
    QCOMPARE(valuesOf(*record, 102).value(u"Export name"_s), u"Wall Cabinet & Trim"_s);

    QMap<QString, QString> totalValues;
    for (const auto &[name, text] : ChangeReport::namedValues(record->totals))
        totalValues.insert(name, text);
    QCOMPARE(totalValues.value(u"Material \"Maple Ply 3/4\" #501 Qty"_s), u"5"_s);

    // The readable report lies beside the history, never in the inbox.
    QVERIFY(QFileInfo(result.changes->reportFile).isFile());
    QVERIFY(result.changes->reportFile.startsWith(ExportHistory::folderIn(m_app.PrivPath)));
    // The inbox holds only the exported XML, so the history and report never reach the program
    // that reads the inbox.
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::Files), QStringList{u"Smith_Sons_01_Kitchen.xml"_s});
#ifdef Q_OS_UNIX
    // What was exported from which project is the user's alone, as the write-back's records are.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking with every group and other bit must leave nothing, for the history folder and the
    // report file alike.
    QCOMPARE(QFileInfo(ExportHistory::folderIn(m_app.PrivPath)).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(result.changes->reportFile).permissions() & others, QFileDevice::Permissions());
#endif
}

void TstExportChanges::windowAndCommandLineShareTheHistory()
{
    // The window records an export; the command line's next export of the phase compares
    // with it (each program has a private folder of its own, the history is kept once).
    m_app.PrivRoot = m_dir->filePath(u"Priv"_s);
    // The first export is made under the window's private folder outbridge, and the second under
    // outbridge-cli below the same root.
    m_app.PrivPath = m_app.PrivRoot + u"/outbridge"_s;
    const ExportRunResult first = exportOnce();
    QVERIFY(first.changes);
    QCOMPARE(first.changes->state, ChangeReport::State::NoEarlierExport);

    m_app.PrivPath = m_app.PrivRoot + u"/outbridge-cli"_s;
    // The quantity change gives the second export a difference. A Compared state with changes
    // therefore proves the second export found the first export's record in the shared history.
    runSql(m_work->session(), u"UPDATE xtkitems.db SET QTY=3 WHERE LINEID=101"_s);
    const ExportRunResult again = exportOnce();
    QVERIFY(again.changes);
    QCOMPARE(again.changes->state, ChangeReport::State::Compared);
    QVERIFY(again.changes->hasChanges());
    // Separators are normalised so that the prefix check also holds where native paths use
    // backslashes.
    QVERIFY2(QDir::fromNativeSeparators(again.changes->reportFile)
                 .startsWith(QDir::fromNativeSeparators(ExportHistory::folderIn(m_app.PrivRoot + u"/outbridge"_s))),
             qPrintable(again.changes->reportFile));
}

void TstExportChanges::reexportReportsWhatChanged_data()
{
    // Each row gives the SQL run between two exports, the expected numbers of added, removed and
    // changed lines, and change lines that must appear.
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QStringList>("expectedLines");   // some of the lines for a script

    // With no edit, the second export matches the first exactly.
    QTest::newRow("nothing") << QStringList() << 0 << 0 << 0 << QStringList();
    // 2 + 4.4e-16 is written "2", as before.
    QTest::newRow("rounding-the-file-does-not-show")
        << QStringList{u"UPDATE xtkitems.db SET QTY=2.0000000000000004 WHERE LINEID=101"_s} << 0 << 0 << 0
        << QStringList();
    // A changed line reads "changed", the line id, the value name, the old value and the new
    // value, separated by tabs.
    QTest::newRow("quantity") << QStringList{u"UPDATE xtkitems.db SET QTY=3 WHERE LINEID=101"_s} << 0 << 0 << 1
                              << QStringList{u"changed\t101\tQuantity\t2\t3"_s};
    QTest::newRow("location-renamed")
        << QStringList{u"UPDATE xlocation.db SET LOCATION='Pantry' WHERE LINK_LOC=3"_s} << 0 << 0 << 1
        << QStringList{u"changed\t101\tLocation\tBuilding\\\\Floor\\\\Room\tBuilding\\\\Floor\\\\Pantry"_s};
    // A removed or added line carries the line id, a name, the location and the quantity.
    QTest::newRow("line-removed") << QStringList{u"DELETE FROM xtkitems.db WHERE LINEID=103"_s} << 0 << 1 << 0
                                  << QStringList{u"removed\t103\tTall Pantry\tBuilding\t12"_s};
    QTest::newRow("line-added")
        << QStringList{u"INSERT INTO xtkitems.db (LINEID, LINK_PHS, LINK_LOC, QTY, ITEM, EXPORT, REVISION) "
                       "VALUES (105, 10, 4, 1, 'Garage Bench', 'GB', 'R0')"_s}
        << 1 << 0 << 0 << QStringList{u"added\t105\tGarage Bench\tGarage\t1"_s};
    // One cost edit gives a product change and a total change. The row still expects only one
    // changed line, because total lines are not counted there.
    QTest::newRow("material-cost-and-total")
        << QStringList{u"UPDATE xtkcosts.db SET COST=90 WHERE LINK_TOFFCST=1"_s} << 0 << 0 << 1
        << QStringList{u"changed\t101\tMaterial \"Maple Ply 3/4\" #501 Cost\t80\t90"_s,
                       u"total\tMaterial \"Maple Ply 3/4\" #501 Cost\t200\t210"_s};
    // A prompt that is gone shows with an empty new value rather than as a removed line.
    QTest::newRow("prompt-gone")
        << QStringList{u"DELETE FROM xtkoptions.db WHERE LINEID=101 AND OPTID=5"_s} << 0 << 0 << 1
        << QStringList{u"changed\t101\tPrompt \"Shelves\"\t2.5\t"_s};
}

void TstExportChanges::reexportReportsWhatChanged()
{
    QFETCH(QStringList, sql);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(QStringList, expectedLines);

    QVERIFY(exportOnce().changes);
    for (const QString &statement : sql)
        runSql(m_work->session(), statement);
    // The first export is at m_now and this one an hour later. Both land in the same phase's
    // history.
    const ExportRunResult again = exportOnce();
    QVERIFY(again.changes);
    const ChangeReport &report = *again.changes;
    QCOMPARE(report.state, ChangeReport::State::Compared);
    QCOMPARE(report.added.size(), added);
    QCOMPARE(report.removed.size(), removed);
    QCOMPARE(report.changed.size(), changed);
    // After two exports m_now is two hours past the first one, so subtracting 7200 seconds gives
    // the time the report compares against.
    const QString since = u"Since the export of %1: "_s.arg(ChangeReport::timeText(m_now.addSecs(-7200)));
    // The rounding row edits the database but is still expected to read as no change, like the row
    // with no SQL.
    if (sql.isEmpty() || QTest::currentDataTag() == QByteArray("rounding-the-file-does-not-show")) {
        QVERIFY(!report.hasChanges());
        QCOMPARE(report.summary(), since + u"no change"_s);
    } else {
        QVERIFY(report.hasChanges());
        // Only the added count takes "line" or "lines". The removed and changed counts follow
        // without a noun.
        QCOMPARE(report.summary(), since + u"%1 %2 added, %3 removed, %4 changed"_s.arg(added)
                                               .arg(added == 1 ? u"line"_s : u"lines"_s)
                                               .arg(removed)
                                               .arg(changed));
    }
    QVERIFY(again.historyWarnings.isEmpty());
    const QStringList lines = report.changeLines();
    for (const QString &line : expectedLines)
        QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
    // The first change line is the header line ("compared", time and counts), so the expected
    // lines must list every other line.
    QCOMPARE(lines.size(), 1 + expectedLines.size());

    // The report file is the one of this export.
    QVERIFY(readFile(report.reportFile).contains(report.summary().toHtmlEscaped().toUtf8()));
    // Both exports were recorded under phase 10.
    QCOMPARE(ExportHistory(historyFile(m_app.PrivPath)).count(10), 2);
}

void TstExportChanges::previewComparesWithoutRecording()
{
    QVERIFY(exportOnce().changes);
    // The width edit is never exported. Only the preview below should see it.
    runSql(m_work->session(), u"UPDATE xtkitems.db SET WIDTH=25 WHERE LINEID=101"_s);

    RecordingView quiet;
    ExportRun run(m_app, quiet, m_work->session());
    run.setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    // record() builds what an export would record without writing a file. CompareWithLastExport
    // then compares it with the history and fills warnings instead of failing.
    const std::optional<ExportRecord> current = run.record();
    QVERIFY(current);
    QVERIFY(current->problem.isEmpty());
    QStringList warnings;
    const ChangeReport report = CompareWithLastExport(m_app.PrivPath, smithTakeoff().ProjectPath, *current, warnings);
    QVERIFY(warnings.isEmpty());
    QVERIFY(report.isPreview);
    // mid(1) drops the header line, leaving the single width change.
    QCOMPARE(report.changeLines().mid(1), QStringList{u"changed\t101\tWidth\t24\t25"_s});
    QVERIFY(report.toHtml().contains(u"not exported"_s));

    // Nothing was written: the inbox keeps the first file, the history its one export.
    QCOMPARE(ExportHistory(historyFile(m_app.PrivPath)).count(10), 1);
    QCOMPARE(QDir(m_app.Inbox).entryList(QDir::Files).size(), 1);
}

void TstExportChanges::unreadableHistoryNeverReadsAsNoChange_data()
{
    // kind selects how the history is spoiled after the first export. problem is text the report's
    // problem must contain, case ignored. recorded says whether the second export still ends up in
    // a history.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("recorded");   // this export went into a history

    QTest::newRow("damaged") << u"damaged"_s << u"the export history"_s << true;
    QTest::newRow("damaged-record") << u"damaged-record"_s << u"damaged"_s << true;
    QTest::newRow("another-database") << u"another-database"_s << u"is not an export history"_s << true;
    QTest::newRow("later-version") << u"later-version"_s << u"later version"_s << false;
#ifndef Q_OS_WIN // a link there needs rights on Windows; its reparse points are tested on their own
    QTest::newRow("link-at-the-name") << u"link"_s << u"link"_s << false;
#endif
}

void TstExportChanges::unreadableHistoryNeverReadsAsNoChange()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QFETCH(bool, recorded);

    QVERIFY(exportOnce().changes);
    const QString file = historyFile(m_app.PrivPath);
    const QString elsewhere = m_dir->filePath(u"elsewhere.sqlite"_s);
    if (kind == u"damaged"_s) {
        QFile history(file);
        QVERIFY(history.open(QIODevice::ReadWrite));
        // The header stays; the pages behind it are overwritten.
        history.seek(100);
        // Every byte after the first 100 is replaced with one fixed byte, so the file keeps its
        // header but none of its content.
        history.write(QByteArray(int(history.size()) - 100, '\x5a'));
    } else if (kind == u"damaged-record"_s) {
        // A sound database whose packed products no longer unpack.
        db::sqlite::Connection db(file);
        // The database still opens, but every packed product chunk becomes 40 zero bytes.
        db.exec(u"UPDATE product_chunk SET data=zeroblob(40)"_s);
    } else if (kind == u"another-database"_s || kind == u"later-version"_s) {
        QVERIFY(QFile::remove(file));
        db::sqlite::Connection db(file);
        // The later-version file carries the application id and a user_version one past
        // FormatVersion. The another-database file is a plain SQLite file with one unrelated
        // table.
        if (kind == u"later-version"_s) {
            db.exec(u"PRAGMA application_id=1329748040"_s);   // "OBXH"
            db.exec(u"PRAGMA user_version=%1"_s.arg(ExportHistory::FormatVersion + 1));
        }
        db.exec(u"CREATE TABLE other(x)"_s);
    } else {
        // The history moves elsewhere and a symbolic link takes its name.
        QVERIFY(QFile::rename(file, elsewhere));
        QVERIFY(QFile::link(elsewhere, file));
    }
    // Snapshot of the file to compare at the end when the history must be left alone. For the link
    // case the snapshot is the link's target.
    const QByteArray before = readFile(kind == u"link"_s ? elsewhere : file);

    runSql(m_work->session(), u"UPDATE xtkitems.db SET QTY=3 WHERE LINEID=101"_s);
    const ExportRunResult again = exportOnce();
    // The export itself is not touched by the history.
    QVERIFY(!again.aborted);
    QVERIFY(QFileInfo(again.savedFile).isFile());
    QVERIFY(m_view.errors.isEmpty());
    // A history problem only warns. The export still saves its file, reports no error, and gives a
    // report marked NotCompared that never claims no change.
    QVERIFY(!again.historyWarnings.isEmpty());
    QVERIFY(again.changes);
    QCOMPARE(again.changes->state, ChangeReport::State::NotCompared);
    QVERIFY(!again.changes->hasChanges());
    QVERIFY2(again.changes->problem.contains(problem, Qt::CaseInsensitive), qPrintable(again.changes->problem));
    QVERIFY(again.changes->summary().startsWith(u"Could not compare"_s));
    // Even when not compared, the change lines begin with a header line, here tagged
    // "not-compared".
    QCOMPARE(again.changes->changeLines().first().section(u'\t', 0, 0), u"not-compared"_s);
    QVERIFY(readFile(again.changes->reportFile).contains("Could not compare"));

    if (recorded) {
        // Set aside for whoever wants it; a new history begins with this export.
        QCOMPARE(QDir(ExportHistory::folderIn(m_app.PrivPath)).entryList({u"*.damaged-*"_s}).size(), 1);
        QCOMPARE(ExportHistory(file).count(10), 1);
        const ExportRunResult third = exportOnce();
        QCOMPARE(third.changes->state, ChangeReport::State::Compared);
        QVERIFY(!third.changes->hasChanges());
    } else {
        // Left exactly as it was, and not written through the link.
        QCOMPARE(readFile(kind == u"link"_s ? elsewhere : file), before);
    }
}

void TstExportChanges::emptyHistoryFileStartsAfresh()
{
    // A file of no bytes (a copy that was cut short, a touched name) is no history yet.
    const QString file = historyFile(m_app.PrivPath);
    // The history folder is made first, then the file is created with no bytes.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile empty(file);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const ExportRunResult result = exportOnce();
    QVERIFY(result.changes);
    QCOMPARE(result.changes->state, ChangeReport::State::NoEarlierExport);
    QVERIFY2(result.historyWarnings.isEmpty(), qPrintable(result.historyWarnings.join(u'\n')));
    // The empty file was taken as a new history and now holds this one export.
    QCOMPARE(ExportHistory(file).count(10), 1);
}

void TstExportChanges::keepsTheLastTwentyOfEachPhase()
{
    const QString file = historyFile(m_app.PrivPath);
    // Records are added directly without running an export. at advances one day per record.
    ExportHistory history(file);
    QDateTime at(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // Phase 10 gets KeptPerPhase + 3 records with quantities 0 to KeptPerPhase + 2, then phase 20
    // gets one. Pruning is per phase, so phase 10 keeps KeptPerPhase records and phase 20 keeps
    // its one.
    for (int i = 0; i < ExportHistory::KeptPerPhase + 3; ++i) {
        history.add(recordOf(10, {{1, QByteArray::number(i)}}, at));
        at = at.addDays(1);
    }
    history.add(recordOf(20, {{7, "1"}}, at));
    QCOMPARE(history.count(10), ExportHistory::KeptPerPhase);
    QCOMPARE(history.count(20), 1);
    const std::optional<ExportRecord> last = history.last(10);
    QVERIFY(last);
    // at was advanced once more after the last phase-10 record and then used for phase 20, so the
    // newest phase-10 record is one day before it.
    QCOMPARE(last->exportedAt, at.addDays(-1));
    QCOMPARE(valuesOf(*last, 1).value(u"Quantity"_s), QString::number(ExportHistory::KeptPerPhase + 2));
    // Phase 30 has no record yet.
    QVERIFY(!history.last(30));

    // Many products span several packed chunks and come back in order.
    QList<std::pair<qint64, QByteArray>> many;
    // The lines run 3, 6, ... 120000 with quantities cycling through 0..16. A new ExportHistory
    // reads them back from the file and must return all 40000 in order.
    for (int line = 1; line <= 40000; ++line)
        many.append({line * 3, QByteArray::number(line % 17)});
    history.add(recordOf(30, many, at));
    const std::optional<ExportRecord> big = ExportHistory(file).last(30);
    QVERIFY(big);
    QCOMPARE(big->products.size(), size_t(40000));
    QCOMPARE(big->products.back().line, qint64(120000));
    // Comparing the read-back record with a freshly built identical one must find no change.
    QCOMPARE(CompareExports(*big, recordOf(30, many, at)).hasChanges(), false);
}

void TstExportChanges::renumberedLinesAreNotCompared_data()
{
    // Each row gives line numbers for two exports of the same products, and whether a comparison
    // should happen.
    QTest::addColumn<QList<qint64>>("earlierLines");
    QTest::addColumn<QList<qint64>>("laterLines");
    QTest::addColumn<bool>("compared");

    QTest::newRow("all-renumbered") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{11, 12, 13, 14} << false;
    QTest::newRow("shifted-by-one") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{2, 3, 4, 5} << false;
    QTest::newRow("one-replaced") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{1, 2, 3, 9} << true;
    QTest::newRow("one-added") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{1, 2, 3, 4, 5} << true;
}

void TstExportChanges::renumberedLinesAreNotCompared()
{
    QFETCH(QList<qint64>, earlierLines);
    QFETCH(QList<qint64>, laterLines);
    QFETCH(bool, compared);

    // Each product distinct, known by its quantity; the same products under the new lines.
    QList<std::pair<qint64, QByteArray>> earlier;
    QList<std::pair<qint64, QByteArray>> later;
    for (qsizetype i = 0; i < earlierLines.size(); ++i)
        earlier.append({earlierLines.at(i), QByteArray::number(i + 1)});
    for (qsizetype i = 0; i < laterLines.size(); ++i)
        later.append({laterLines.at(i), QByteArray::number(i + 1)});
    // Both records use the default time, so only the lines and quantities differ.
    const ChangeReport report = CompareExports(recordOf(10, earlier), recordOf(10, later));
    QCOMPARE(report.state == ChangeReport::State::Compared, compared);
    if (!compared) {
        // A refused comparison names renumbering as the problem and lists no lines at all.
        QVERIFY2(report.problem.contains(u"renumbered"_s), qPrintable(report.problem));
        QVERIFY(report.added.isEmpty() && report.removed.isEmpty() && report.changed.isEmpty());
    } else {
        QVERIFY(report.hasChanges());
    }
}

void TstExportChanges::summaryAndChangeLines()
{
    ExportRecord earlier = recordOf(10, {{1, "2"}, {2, "1"}});
    ExportRecord later = recordOf(10, {{3, "1"}}, earlier.exportedAt.addDays(1));
    // A comment with a tab and a line break, and a new prompt.
    QByteArray fields;
    appendRecordField(fields, "FileName", "Base Cabinet");
    appendRecordField(fields, "Quantity", "5");
    // Tab, newline and backslash in a value appear in change lines as \t, \n and \\, so each
    // change stays on one tab-separated line.
    appendRecordField(fields, "Comment", "left\tof\nsink\\");
    // A field name whose parts are joined by the 0x1f separator is reported as Prompt "XFE".
    appendRecordField(fields, "Prompt\x1fXFE", "1");
    later.addProduct(1, fields);

    const ChangeReport report = CompareExports(earlier, later);
    QCOMPARE(report.summary(), u"Since the export of %1: 1 line added, 1 removed, 1 changed"_s
                                   .arg(ChangeReport::timeText(earlier.exportedAt)));
    QCOMPARE(report.changeLines(),
             (QStringList{u"compared\t2026-12-10T14:02:00Z\tadded=1\tremoved=1\tchanged=1\ttotals=0"_s,
                          u"added\t3\tBase Cabinet\t\t1"_s, u"removed\t2\tBase Cabinet\t\t1"_s,
                          u"changed\t1\tQuantity\t2\t5"_s, u"changed\t1\tComment\t\tleft\\tof\\nsink\\\\"_s,
                          u"changed\t1\tPrompt \"XFE\"\t\t1"_s}));
    const QString page = report.toHtml();
    // The "&" in the project title is HTML-escaped on the page.
    QVERIFY(page.contains(u"Smith &amp; Sons"_s));
    QVERIFY(page.contains(u"Lines changed (1)"_s));
}

QTEST_GUILESS_MAIN(TstExportChanges)
#include "tst_exportchanges.moc"
