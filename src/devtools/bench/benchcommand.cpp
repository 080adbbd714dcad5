#include "cli/commands.h"

#include "worktables/phaselist.h"
#include "worktables/phasegrids.h"
#include "writeback/writeback.h"
#include "base/settings/apprec.h"

#include "devtools/bench/pxlibbench.h"
#include "base/commandline.h"
#include "base/failure.h"
#include "devtools/demo/demoproject.h"
#include "devtools/demo/quantralayouts.h"
#include "export/changereport.h"
#include "export/exporthistory.h"
#include "export/exportjob.h"
#include "export/exportrun.h"
#include "export/exportrows.h"
#include "export/quietrunview.h"
#include "export/exportsections.h"
#include "paradox/paradoxtable.h"
#include "base/records/takeoffrec.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/query.h"
#include "db/session.h"
#include "db/sqlite.h"
#include "worktables/buildui.h"
#include "worktables/datamodule.h"
#include "base/records/projrec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>

#include <sqlite3.h>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <time.h>
#endif

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Folds a value into a sum, so that decoding cannot be skipped and two readers can be compared.
double weigh(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: return v.toInt();
    case QMetaType::Double: return v.toDouble();
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QString: return double(v.toString().size());
    case QMetaType::QDate: return double(v.toDate().toJulianDay());
    case QMetaType::QTime: return double(v.toTime().msecsSinceStartOfDay());
    case QMetaType::QDateTime: return double(v.toDateTime().date().toJulianDay());
    default: return 0;
    }
}

bool hasMemo(const demo::TableLayout &layout)
{
    return std::any_of(layout.fields.cbegin(), layout.fields.cend(), [](const paradox::FieldDef &f) {
        return f.type == paradox::FieldType::Memo;
    });
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString figure(double value)
{
    return QString::number(value, 'f', 3);
}

// The source queries of the working-table build, the labor query taking both labor types.
QList<std::pair<QString, QStringList>> buildQueries()
{
    return {
        {u"locations"_s, {u"SELECT PARENT, NAME, LINK_LOC, LINK_LEVEL, DRAWING, SECTION, SCOPE FROM \"Location.db\""_s}},
        {u"materials"_s, {u"SELECT T.*,  M.Desct, M.WASTE, L.Name as Library, C.Name as Category, C.Export as CatExport, U.Name as Uom, U2.Name as Uom2,"_s,
         u"Toff.Link_phs as Phase, Toff.Link_rev as Revision "_s,
         u"FROM \"TOFF_CST.db\" as T JOIN  \"material.db\" as M ON (M.Link_mat=T.Link_cost)"_s,
         u"JOIN  \"prod_cat.db\" as C ON (M.Link_cat=C.Link_cat)"_s,
         u"JOIN \"prod_lib.db\"  as L ON (C.Link_lib=L.Link_lib)"_s,
         u"JOIN \"Uom.db\"  as U on (M.Link_uom=U.Link_uom)"_s,
         u"JOIN \"Uom.db\"  as U2 on (M.Link_uom2=U2.Link_uom)"_s,
         u"JOIN \"Toff_prd.db\"  as Toff on (T.Link_Takeoffprd=Toff.Link_Takeoffprd)"_s,
         u"WHERE (T.GrpType=\"C\")"_s}},
        {u"labor"_s, {u"SELECT T.*,  P.Desct, P.Type, L.Name as Library, C.Name as Category, C.Export as CatExport, U.Name as Uom, U2.Name as Uom2,"_s,
         u"Toff.Link_phs as Phase, Toff.Link_rev as Revision "_s,
         u"FROM \"TOFF_CST.db\" as T JOIN  \"product.db\" as P ON (P.Link_prod=T.Link_cost)"_s,
         u"JOIN  \"prod_cat.db\" as C ON (P.Link_cat=C.Link_cat)"_s,
         u"JOIN \"prod_lib.db\"  as L ON (C.Link_lib=L.Link_lib)"_s,
         u"JOIN \"Uom.db\"  as U on (P.Link_uom=U.Link_uom)"_s,
         u"JOIN \"Uom.db\"  as U2 on (P.Link_uom2=U2.Link_uom)"_s,
         u"JOIN \"Toff_prd.db\"  as Toff on (T.Link_Takeoffprd=Toff.Link_Takeoffprd)"_s,
         u"WHERE (T.GrpType=\"L\")"_s}},
        {u"items"_s, {u"SELECT"_s,
         u" T.Link_TakeoffPrd as LineID, T.Qty, P.Desct as Item, P.Export as Export, P.SectionName as SectionName, C.Name as Category, L.Name as Library,"_s,
         u" T.Width AS Width, T.Height AS Height, T.Depth AS Depth,"_s,
         u" GRP1.Name As G1, GRP2.Name AS G2, GRP3.Name AS G3, T.Comments, T.Reference,"_s,
         u" PH.Name as Phase, PH.Desct as PhaseTitle, RV.Name as Revision, RV.Desct as RevisionTitle,"_s,
         u" T.Link_Loc as Link_loc, T.Link_Prod as Link_Prod, PH.Link_phs, RV.Link_rev,"_s,
         u" T.MatCost1, T.MatCost2, T.LabCost1, T.LabCost2, T.LabQty1, T.LabQty2"_s,
         u"FROM"_s,
         u" \"toff_prd.db\" as T"_s,
         u" LEFT OUTER JOIN \"groups.db\" as GRP1 on T.Link_Con = GRp1.Link_Group"_s,
         u" LEFT OUTER JOIN \"groups.db\" as GRP2 on T.Link_Fin = GRp2.Link_Group"_s,
         u" LEFT OUTER JOIN \"groups.db\" as GRP3 on T.Link_Hdw = GRp3.Link_Group,"_s,
         u" \"product.db\" as P,  \"prod_lib.db\" as L, \"prod_cat.db\" as C,"_s,
         u" \"phase.db\" as PH, \"revision.db\" as RV"_s,
         u"WHERE"_s,
         u" (T.Link_Prod = P.Link_Prod)"_s,
         u"  AND P.Link_cat=C.Link_cat"_s,
         u"  AND C.Link_lib=L.Link_lib"_s,
         u"  AND (T.Link_phs=PH.Link_phs)"_s,
         u"  AND (T.Link_rev=RV.Link_rev)"_s,
         u"ORDER BY LineId"_s}},
        {u"options"_s, {u"SELECT DISTINCT O.Link_TakeoffPrd as LineId, S.Link_Symbol as OptId, S.Name as Name, O.OptValue as OptValue, O.Str_Val as OptStrValue,S.Export as Export"_s,
         u"FROM \"toff_opt.db\" O, \"symbol.db\" S"_s,
         u"WHERE (S.Link_Symbol = O.Link_Symbol)"_s,
         u" AND (S.Export <> \"\")"_s,
         u"ORDER BY S.Export"_s}},
    };
}

// The build's status texts mark where each step begins; the messages say why a build stopped.
class StepClock : public SilentBuildUi
{
public:
    void ShowStatus(int, const QString &text) override
    {
        static const QList<std::pair<QString, QString>> steps = {
            {u"Building the location outline"_s, u"locations"_s},
            {u"Reading the material and labor costs"_s, u"costs"_s},
            // Within the cost step: the labor copy, then the split and category passes.
            {u"Material costs read"_s, u"costs_labor"_s},
            {u"Labor costs read"_s, u"costs_passes"_s},
            {u"Reading the takeoff lines"_s, u"items"_s},
            {u"Reading the product options"_s, u"options"_s},
        };
        for (const auto &[prefix, name] : steps) {
            if (text.startsWith(prefix) && (m_starts.isEmpty() || m_starts.last().first != name))
                m_starts.append({name, seconds(m_clock)});
        }
    }
    void message(const QString &text) override { m_messages.append(text); }

    void start()
    {
        m_starts.clear();
        m_messages.clear();
        m_clock.start();
        // The project header and the location copy count with the location step.
        m_starts.append({u"locations"_s, 0.0});
    }
    // Each step's share of a build that took total seconds.
    QList<std::pair<QString, double>> shares(double total) const
    {
        QList<std::pair<QString, double>> result;
        for (int i = 0; i < m_starts.size(); ++i) {
            const double end = i + 1 < m_starts.size() ? m_starts.at(i + 1).second : total;
            result.append({m_starts.at(i).first, end - m_starts.at(i).second});
        }
        return result;
    }
    const QStringList &messages() const { return m_messages; }

private:
    QElapsedTimer m_clock;
    QList<std::pair<QString, double>> m_starts;
    QStringList m_messages;
};

// How the rows of a source query are read.
enum class Reading {
    None,       // stepped only: the joins alone
    InEngine,   // every value as SQLite holds it, as the build's copies read them (they stay in SQL)
    AsFields,   // every value as a field value (a variant), as grids and the export read them
};

// Opens the statement over folder and steps it to the last row, reading every value of every
// row as asked.
void runToEnd(db::Session &session, const QString &folder, const QStringList &sql, Reading reading)
{
    db::Query query(session);
    query.setDatabaseName(folder);
    query.setSQL(sql);
    if (reading != Reading::AsFields) {
        db::sqlite::Statement statement(session.engine().connection(), query.translatedSQL());
        sqlite3_stmt *s = statement.handle();
        qint64 weight = 0;
        while (statement.next()) {
            for (int c = 0; reading == Reading::InEngine && c < statement.columnCount(); ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: weight += sqlite3_column_int64(s, c); break;
                case SQLITE_FLOAT: weight += qint64(sqlite3_column_double(s, c)); break;
                case SQLITE_TEXT:
                    sqlite3_column_text(s, c);
                    weight += sqlite3_column_bytes(s, c);
                    break;
                default: break;
                }
            }
        }
        Q_UNUSED(weight);
        return;
    }
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        for (int c = 0; c < query.FieldCount(); ++c)
            query.Fields(c).Value();
    }
    query.Close();
}

// What opening a project builds the working tables with: the settings (labor of both
// kinds included), the project, and the export job with its data module over the session.
// The build runs in place, step by step, so that each step can be timed.
struct BuildRun
{
    BuildRun(const QString &workFolder, const QString &title, const QString &projectFolder, db::Session &session)
        : job(appRec, takeoffEnv, projRec, session)
        , dataModule(job.dataModule())
    {
        job.setBuildUi(&ui);
        appRec.MyTemp = workFolder;
        appRec.IncLaborL1 = true;
        QDir().mkpath(workFolder);
        takeoffEnv.ProjectName = title;
        takeoffEnv.ProjectPath = projectFolder;
    }

    TAppRec appRec;
    TTakeoffRec takeoffEnv;
    TProjRec projRec;
    StepClock ui;
    ExportJob job;
    TDataModule1 &dataModule;
};

// Runs the whole working-table build and returns its seconds. A build that stops is no figure.
double timeBuild(TDataModule1 &dataModule, StepClock &ui)
{
    dataModule.setBuildAborted(false);
    QElapsedTimer timer;
    timer.start();
    ui.start();
    dataModule.BuildWorkingTables();
    const double elapsed = seconds(timer);
    if (dataModule.BuildAborted())
        throw Failure(u"the working-table build stopped: "_s + ui.messages().join(u" / "_s));
    return elapsed;
}

// Every value of the current row, read as the export reads it.
void readRow(ExportRows &rows, double &sum)
{
    QByteArray scratch;
    for (int c = 0; c < rows.columnCount(); ++c) {
        double number = 0;
        if (rows.number(c, number))
            sum += number;
        else
            sum += double(rows.utf8(c, scratch).size());
    }
}

// Every row of a statement that was run, to its end.
void readAll(ExportRows &rows, double &sum)
{
    while (rows.next())
        readRow(rows, sum);
}

// The process's processor time so far (user and system), in seconds.
double cpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return value(kernel) + value(user);
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

// The processor time of the calling thread so far, in seconds: on a machine with a core to
// spare, what a step costs its caller's time while its helper threads work beside it.
double threadCpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return value(kernel) + value(user);
#else
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
#endif
}

// Starts a new peak of resident memory, so that a step's own peak can be read after it (Linux
// only: the kernel's high-water mark is set back to the current size). False elsewhere.
bool resetPeakRss()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A figure of the kernel's account of this process (Linux), in MiB; below 0 when unknown.
double statusMb(const QByteArray &key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct ExportFigures
{
    int phaseLines = 0;      // takeoff lines of the exported phase
    int products = 0;        // products written
    qint64 fileBytes = 0;
    double exportSeconds = 0;
    double exportCpuSeconds = 0;
    double exportThreadCpuSeconds = 0;   // of the exporting thread alone
    double exportPeakRssMb = -1;   // the export's own peak; below 0 where it cannot be told
    double exportStartRssMb = -1;  // the resident memory as the export began
    double queriesSeconds = 0;
};

// Exports the phase with the most takeoff lines from the built working tables into
// appRec.Inbox, then runs the export's queries alone on the same tables: each section's
// query once, and the prompts, materials and labor once per product row, every row read.
ExportFigures timeExport(ExportJob &job, TAppRec &appRec, db::Session &session)
{
    ExportFigures figures;

    // The largest phase by its line count, in the order the selector lists the phases.
    db::Query checklist(session);
    checklist.setDatabaseName(u"ProjectAlias"_s);
    checklist.setSQL(PhaseList::checklistSql());
    checklist.Open();
    int largest = -1;
    int index = 0;
    for (checklist.First(); !checklist.Eof(); checklist.Next(), ++index) {
        const int lineCount = checklist.FieldByName(u"LineCount"_s).AsInteger();
        if (lineCount > figures.phaseLines) {
            figures.phaseLines = lineCount;
            largest = index;
        }
    }
    checklist.Close();
    job.loadPhases();
    if (!job.choosePhase(largest))
        throw Failure(u"the project has no phase to export"_s);

    QuietRunView view;
    {
        const bool peakReset = resetPeakRss();
        figures.exportStartRssMb = statusMb("VmRSS");
        const double cpuBefore = cpuSeconds();
        const double threadCpuBefore = threadCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const ExportRunResult result = job.writeXml(view);
        figures.exportSeconds = seconds(timer);
        figures.exportCpuSeconds = cpuSeconds() - cpuBefore;
        figures.exportThreadCpuSeconds = threadCpuSeconds() - threadCpuBefore;
        if (peakReset)
            figures.exportPeakRssMb = statusMb("VmHWM");
        if (result.aborted || result.savedFile.isEmpty())
            throw Failure(u"the export saved no file: "_s + view.errors.join(u" / "_s));
        figures.products = result.exportCount;
        figures.fileBytes = QFileInfo(result.savedFile).size();
    }

    // The export's own statements as it issues them: each prepared once, the per-product ones
    // run for every product row, every value of every row read as the export reads it.
    ExportSections sections(appRec, appRec.Export, view, session);
    const int phase = appRec.Export.LinkPhs;
    double sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (db::Query *query : {&sections.qrySpecs, &sections.qryPriceGrps, &sections.qryLocations}) {
        ExportRows rows(*query, session);
        if (query == &sections.qryLocations)
            rows.run();
        else
            rows.run(phase);
        readAll(rows, sum);
    }
    {
        ExportRows items(sections.qryProdItems, session);
        ExportRows options(sections.qryProdOptions, session);
        ExportRows materials(sections.qryProdMaterial, session);
        ExportRows labors(sections.qryProdLabor, session);
        const int lineId = items.column("LineId"_L1);
        sum += double(items.count(phase));
        items.run(phase);
        while (items.next()) {
            readRow(items, sum);
            const int line = int(items.integer(lineId));
            for (ExportRows *perProduct : {&options, &materials, &labors}) {
                perProduct->run(line);
                readAll(*perProduct, sum);
            }
        }
    }
    for (db::Query *query : {&sections.qryAllMaterials, &sections.qryAllLabors}) {
        ExportRows rows(*query, session);
        rows.run(phase);
        readAll(rows, sum);
    }
    figures.queriesSeconds = seconds(timer);
    sections.FormCloseALLQueries();
    Q_UNUSED(sum);
    return figures;
}

// The process's peak resident memory so far, in MiB.
double peakRssMb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
#ifdef Q_OS_MACOS
    return double(usage.ru_maxrss) / (1024.0 * 1024.0);   // bytes there
#else
    return double(usage.ru_maxrss) / 1024.0;              // KiB
#endif
#endif
}

QString ratio(double part, double whole)
{
    return QString::number(whole > 0 ? part / whole : 0.0, 'f', 2);
}

// Writes the generated project into folder and prints its size and how long that took.
void writeProject(const QString &folder, const demo::DemoProject::Setup &setup, QTextStream &out)
{
    QElapsedTimer timer;
    timer.start();
    const demo::DemoProject::Counts counts = demo::DemoProject::write(folder, setup);
    out << "lines: " << counts.lines << "\n"
        << "option_rows: " << counts.options << "\n"
        << "cost_rows: " << counts.costs << "\n"
        << "generate_s: " << figure(seconds(timer)) << "\n";
    out.flush();
}

// Times the table module alone, then the module and pxlib reading every field; returns the
// first, the floor the other figures are measured against.
double timeReaders(const QString &folder, QTextStream &out)
{
    const QList<demo::TableLayout> layouts = demo::projectLayouts();

    // The table module alone: every record of every table of the project.
    QElapsedTimer timer;
    timer.start();
    qint64 records = 0;
    for (const demo::TableLayout &layout : layouts) {
        const auto table = paradox::Table::open(folder, layout.fileName);
        table->forEachRecord([&records](const QVariantList &) {
            ++records;
            return true;
        });
    }
    const double floor = seconds(timer);
    out << "floor_s: " << figure(floor) << "\n";
    out.flush();

    // The module and pxlib on the same tables, every field of every record
    // (tables with memo fields left out: pxlib cannot read them).
    double readerSum = 0;
    timer.restart();
    for (const demo::TableLayout &layout : layouts) {
        if (hasMemo(layout))
            continue;
        paradox::Table::open(folder, layout.fileName)->forEachRecord([&readerSum](const QVariantList &values) {
            for (const QVariant &v : values)
                readerSum += weigh(v);
            return true;
        });
    }
    out << "reader_s: " << figure(seconds(timer)) << "\n";
    if (const PxlibDecoder decode = pxlibDecoder()) {
        double pxlibSum = 0;
        timer.restart();
        for (const demo::TableLayout &layout : layouts) {
            if (!hasMemo(layout))
                decode(paradox::Table::findFile(folder, layout.fileName), pxlibSum);
        }
        out << "pxlib_s: " << figure(seconds(timer)) << "\n";
    } else {
        out << "pxlib_s: n/a (built without pxlib)\n";
    }
    out.flush();
    return floor;
}

// Loads the tables into the SQL engine and runs the build's source queries to the last row,
// then again over the loaded tables, and once more reading no value.
void timeQueries(db::Session &session, const QString &folder, double floor, QTextStream &out)
{
    session.Close();
    QElapsedTimer timer;
    timer.start();
    QStringList steps;
    QElapsedTimer step;
    for (const auto &[name, sql] : buildQueries()) {
        step.start();
        runToEnd(session, folder, sql, Reading::InEngine);
        // Each query's share, loading the tables it names first: where the time goes.
        steps << u"query_%1_s: %2"_s.arg(name, figure(seconds(step)));
    }
    const double load = seconds(timer);

    // The same queries again over the tables now loaded: what the SQL engine itself
    // costs, with no loading at all, and each query's share of that.
    timer.restart();
    for (const auto &[name, sql] : buildQueries()) {
        step.start();
        runToEnd(session, folder, sql, Reading::InEngine);
        steps << u"query_warm_%1_s: %2"_s.arg(name, figure(seconds(step)));
    }
    const double warm = seconds(timer);

    // And once more reading no value: the SQL engine's joins alone.
    timer.restart();
    for (const auto &[name, sql] : buildQueries())
        runToEnd(session, folder, sql, Reading::None);
    const double stepsOnly = seconds(timer);

    // Once more reading every value as a field value: what a reader outside the engine pays.
    timer.restart();
    for (const auto &[name, sql] : buildQueries())
        runToEnd(session, folder, sql, Reading::AsFields);
    const double asFields = seconds(timer);
    session.Close();
    for (const QString &line : std::as_const(steps))
        out << line << "\n";
    out << "load_query_s: " << figure(load) << "\n"
        << "query_warm_s: " << figure(warm) << "\n"
        << "query_steps_s: " << figure(stepsOnly) << "\n"
        << "query_as_fields_s: " << figure(asFields) << "\n";
    if (floor > 0)
        out << "ratio_load: " << ratio(load, floor) << "\n";
}

// The whole working-table build, as opening the project runs it, with each step's share;
// returns its seconds.
double timeFullBuild(BuildRun &full, double floor, bool alsoSerial, QTextStream &out)
{
    StepClock &ui = full.ui;
    // The steps one after the other on one core, with each step's share; then as the program
    // builds, the cost table beside the others on a second core.
    double serial = 0;
    if (alsoSerial) {
        full.dataModule.setParallelSteps(false);
        serial = timeBuild(full.dataModule, ui);
    }
    // The cost step in total, and its parts (the first one being the material copy).
    double costs = 0;
    for (const auto &[name, share] : ui.shares(serial)) {
        if (name.startsWith(u"costs"_s))
            costs += share;
    }
    for (const auto &[name, share] : ui.shares(serial)) {
        if (name == u"costs"_s)
            out << "build_costs_s: " << figure(costs) << "\n"
                << "build_costs_materials_s: " << figure(share) << "\n";
        else
            out << u"build_%1_s: "_s.arg(name) << figure(share) << "\n";
    }
    if (alsoSerial)
        out << "build_serial_s: " << figure(serial) << "\n";
    out.flush();
    full.dataModule.setParallelSteps(true);
    const double build = timeBuild(full.dataModule, ui);
    out << "build_s: " << figure(build) << "\n"
        << "build_200k_s: " << figure(build) << "\n"
        << "ratio_build: " << ratio(build, floor) << "\n"
        << "peak_rss_build_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
    out.flush();
    return build;
}

// The project of half the lines, for how the build grows with the project.
demo::DemoProject::Setup halfProjectSetup(const demo::DemoProject::Setup &setup)
{
    demo::DemoProject::Setup half = setup;
    half.lines = std::max(1, setup.lines / 2);
    return half;
}

void writeHalfProject(const QTemporaryDir &dir, const demo::DemoProject::Setup &setup)
{
    const QString halfFolder = dir.filePath(u"half"_s);
    QDir().mkpath(halfFolder);
    demo::DemoProject::write(halfFolder, halfProjectSetup(setup));
}

// The build of the project writeHalfProject wrote. Its data module binds the same database
// names; the full build's come back for the export.
void timeHalfBuild(const QTemporaryDir &dir, const demo::DemoProject::Setup &setup, db::Session &session,
                   double build, QTextStream &out)
{
    const QString halfFolder = dir.filePath(u"half"_s);
    const demo::DemoProject::Setup halfSetup = halfProjectSetup(setup);
    BuildRun half(dir.filePath(u"halfwork"_s), halfSetup.title, halfFolder, session);
    half.dataModule.setParallelSteps(true);
    const double halfBuild = timeBuild(half.dataModule, half.ui);
    out << "half_lines: " << halfSetup.lines << "\n"
        << "build_100k_s: " << figure(halfBuild) << "\n"
        << "ratio_linear: " << ratio(build, halfBuild) << "\n";
}

// Adds one to the quantity of every tenth takeoff line of the phase, in the working tables: a
// change order for the history's figures.
void changeEveryTenthLine(db::Session &session, int linkPhs)
{
    db::Query update(session);
    update.setDatabaseName(u"TempAlias"_s);
    update.setSQL({u"UPDATE xtkitems.db SET QTY=QTY+1 WHERE LINK_PHS=%1 AND LINEID % 10 = 0"_s.arg(linkPhs)});
    update.ExecSQL();
}

// Shows a phase in the three review grids as the window does: the rows read over the
// window's reading session, then given to the models. Returns the lines.
int showPhase(db::Session &session, const QString &workFolder, const QList<PhaseGridModel *> &models, int linkPhs)
{
    std::optional<PhaseGrids::Rows> rows = PhaseGrids::read(session, workFolder, linkPhs);
    if (!rows)
        throw Failure(u"the grids were not read"_s);
    const int lines = rows->items.recordCount();
    models.at(0)->setRows(std::move(rows->items));
    models.at(1)->setRows(std::move(rows->materials));
    models.at(2)->setRows(std::move(rows->labor));
    return lines;
}

// Opening the project as the window does, up to the first phase's grids filled: the build on
// its own thread, its tables put in place, the phase list read from the project, the grids of
// the first phase. Then a change to the phase with the most lines.
int timeOpenToUsable(BuildRun &full, db::Session &session, double build, QTextStream &out)
{
    TAppRec &appRec = full.appRec;
    TDataModule1 &dataModule = full.dataModule;
    // The window reads what it shows over a session of its own.
    db::Session viewSession;
    const QString workFolder = appRec.MyTemp;
    PhaseGridModel items(PhaseGridLayout::takeoff());
    PhaseGridModel materials(PhaseGridLayout::materials());
    PhaseGridModel labor(PhaseGridLayout::labor());
    const QList<PhaseGridModel *> models = {&items, &materials, &labor};

    QElapsedTimer timer;
    timer.start();
    dataModule.setParallelSteps(true);
    if (!full.job.buildWorkingTables())
        throw Failure(u"the working-table build as the window runs it stopped"_s);
    const double built = seconds(timer);
    PhaseList::reset(appRec.Export);
    appRec.Export.PhaseIndex = -1;
    PhaseList::fill(appRec.Export, PhaseGrids::readPhases(viewSession, full.takeoffEnv.ProjectPath));
    const double listed = seconds(timer);
    if (appRec.Export.Phases.isEmpty())
        throw Failure(u"the project lists no phase"_s);
    const int firstLines = showPhase(viewSession, workFolder, models, appRec.Export.LinkPhs);
    const double usable = seconds(timer);

    // The largest phase by its grid's lines.
    int largest = -1;
    int largestLines = -1;
    for (const TPhaseRec &phase : std::as_const(appRec.Export.Phases)) {
        db::Query count(session);
        count.setDatabaseName(u"TempAlias"_s);
        count.setSQL({u"SELECT COUNT(*) AS N FROM xTkItems WHERE LINK_PHS=%1"_s.arg(phase.Link_Phs)});
        count.Open();
        const int n = count.Fields(0).AsInteger();
        count.Close();
        if (n > largestLines) {
            largestLines = n;
            largest = phase.Link_Phs;
        }
    }
    timer.start();
    const int changedLines = showPhase(viewSession, workFolder, models, largest);
    const double change = seconds(timer);
    timer.start();
    showPhase(viewSession, workFolder, models, appRec.Export.LinkPhs);
    const double changeBack = seconds(timer);

    out << "open_build_s: " << figure(built) << "\n"
        << "open_phase_list_s: " << figure(listed - built) << "\n"
        << "open_grids_s: " << figure(usable - listed) << "\n"
        << "open_grid_lines: " << firstLines << "\n"
        << "open_usable_s: " << figure(usable) << "\n"
        << "ratio_open_usable: " << ratio(usable, build) << "\n"
        << "phase_change_lines: " << changedLines << "\n"
        << "phase_change_s: " << figure(change) << "\n"
        << "phase_change_back_s: " << figure(changeBack) << "\n"
        << "ratio_phase_change: " << ratio(change, 0.3) << "\n";
    out.flush();
    for (PhaseGridModel *model : models)
        model->clear();
    viewSession.Close();
    return largest;
}

// The write-back of the work-order note into the lines the last export wrote, with its backup
// and its record of the changes, as the window runs it after the export.
void timeWriteBack(BuildRun &full, const QString &privateRoot, QTextStream &out)
{
    TAppRec &appRec = full.appRec;
    appRec.INCMILELOG = true;
    appRec.INCREFLOG = true;
    appRec.MILEINDEX = 0;
    appRec.PrivRoot = privateRoot;
    QDir().mkpath(privateRoot);
    // The table's files: its records (.db), its primary index (.px) and whatever else it has.
    qint64 tableBytes = 0;
    for (const QFileInfo &file : QDir(full.takeoffEnv.ProjectPath).entryInfoList(QDir::Files)) {
        if (file.completeBaseName().compare(u"toff_prd"_s, Qt::CaseInsensitive) == 0)
            tableBytes += file.size();
    }
    const double tableMb = double(tableBytes) / (1024.0 * 1024.0);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    const WorkOrderResult result = full.job.writeBack();
    const double elapsed = seconds(timer);
    const double cpu = cpuSeconds() - cpuBefore;
    if (result.rows == 0 || result.backupFolder.isEmpty())
        throw Failure(u"the write-back wrote nothing"_s);
    qint64 backupBytes = 0;
    for (const QFileInfo &file : QDir(result.backupFolder).entryInfoList(QDir::Files | QDir::Hidden))
        backupBytes += file.size();
    const double backupMb = double(backupBytes) / (1024.0 * 1024.0);
    out << "writeback_lines: " << result.rows << "\n"
        << "writeback_table_mb: " << QString::number(tableMb, 'f', 1) << "\n"
        << "writeback_backup_mb: " << QString::number(backupMb, 'f', 1) << "\n"
        << "ratio_writeback_backup: " << ratio(double(backupBytes), double(tableBytes)) << "\n"
        << "writeback_s: " << figure(elapsed) << "\n"
        << "writeback_cpu_s: " << figure(cpu) << "\n"
        << "ratio_writeback: " << ratio(elapsed, 2.0 * result.rows / 48974.0) << "\n";
    out.flush();
}

// The export with its history kept, after the plain one: once to start the history, then
// again after a change order, which reads the first back, compares, saves the report and
// records the second. Then the comparison alone: the last export read back from the history
// and compared with the phase changed once more (written into nothing for its record).
void timeHistory(BuildRun &full, const QString &privateFolder, const ExportFigures &plain, db::Session &session,
                 QTextStream &out)
{
    const double plainSeconds = plain.exportSeconds;
    TAppRec &appRec = full.appRec;
    appRec.PrivPath = privateFolder;
    QuietRunView view;
    double cpu = 0;
    double threadCpu = 0;
    const auto exportOnce = [&](ChangeReport &report) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuSeconds();
        const double threadCpuBefore = threadCpuSeconds();
        const ExportRunResult result = full.job.writeXml(view);
        cpu = cpuSeconds() - cpuBefore;
        threadCpu = threadCpuSeconds() - threadCpuBefore;
        const double elapsed = seconds(timer);
        if (result.savedFile.isEmpty() || !result.changes)
            throw Failure(u"the export with its history saved no file: "_s + view.errors.join(u" / "_s));
        report = *result.changes;
        return elapsed;
    };
    ChangeReport report;
    const double first = exportOnce(report);
    changeEveryTenthLine(session, appRec.Export.LinkPhs);
    const double second = exportOnce(report);
    const double secondCpu = cpu;
    const double secondThreadCpu = threadCpu;
    if (report.state != ChangeReport::State::Compared || report.changed.isEmpty())
        throw Failure(u"the second export was not compared: "_s + report.summary());
    const QString historyFile = ExportHistory::fileFor(privateFolder, full.takeoffEnv.ProjectPath);

    changeEveryTenthLine(session, appRec.Export.LinkPhs);
    ExportRun preview(appRec, view, session);
    preview.setHeader(MakeExportHeader(appRec, full.takeoffEnv, full.projRec));
    QElapsedTimer timer;
    timer.start();
    const std::optional<ExportRecord> current = preview.record();
    const double previewSeconds = seconds(timer);
    if (!current)
        throw Failure(u"the phase could not be written for its record"_s);
    timer.start();
    double cpuBefore = cpuSeconds();
    const std::optional<ExportRecord> earlier = ExportHistory(historyFile).last(appRec.Export.LinkPhs);
    const double readSeconds = seconds(timer);
    const double readCpu = cpuSeconds() - cpuBefore;
    if (!earlier)
        throw Failure(u"the history holds no export of the phase"_s);
    timer.start();
    cpuBefore = cpuSeconds();
    const ChangeReport compared = CompareExports(*earlier, *current);
    const double compareSeconds = seconds(timer);
    const double compareCpu = cpuSeconds() - cpuBefore;
    if (compared.changed.size() != report.changed.size())
        throw Failure(u"the comparison found %1 changed lines, not %2"_s.arg(compared.changed.size())
                          .arg(report.changed.size()));

    out << "history_first_export_s: " << figure(first) << "\n"
        << "history_export_s: " << figure(second) << "\n"
        << "ratio_history: " << ratio(second, plainSeconds) << "\n"
        << "history_export_cpu_s: " << figure(secondCpu) << "\n"
        << "ratio_history_cpu: " << ratio(secondCpu, plain.exportCpuSeconds) << "\n"
        << "history_export_thread_cpu_s: " << figure(secondThreadCpu) << "\n"
        << "ratio_history_thread_cpu: " << ratio(secondThreadCpu, plain.exportThreadCpuSeconds) << "\n"
        << "history_record_mb: " << QString::number(double(current->packedSize()) / (1024.0 * 1024.0), 'f', 1)
        << "\n"
        << "history_changed_lines: " << report.changed.size() << "\n"
        << "history_file_mb: " << QString::number(double(QFileInfo(historyFile).size()) / (1024.0 * 1024.0), 'f', 1)
        << "\n"
        << "history_preview_s: " << figure(previewSeconds) << "\n"
        << "history_read_s: " << figure(readSeconds) << "\n"
        << "compare_s: " << figure(compareSeconds) << "\n"
        << "compare_with_read_s: " << figure(readSeconds + compareSeconds) << "\n"
        << "ratio_compare: " << ratio(readSeconds + compareSeconds, plainSeconds) << "\n"
        << "compare_with_read_cpu_s: " << figure(readCpu + compareCpu) << "\n"
        << "ratio_compare_cpu: " << ratio(readCpu + compareCpu, plain.exportCpuSeconds) << "\n";
    out.flush();
    appRec.PrivPath.clear();
}

// The export of the largest phase from the working tables the full build made, every
// product's materials and labor with it; then the same with its history kept.
void timeLargestExport(BuildRun &full, const QString &inbox, const QString &privateFolder, db::Session &session,
                       QTextStream &out)
{
    TAppRec &appRec = full.appRec;
    appRec.IncMaterial = true;
    appRec.IncLabor = true;
    appRec.ShowXml = false;
    appRec.Inbox = inbox;
    const ExportFigures exported = timeExport(full.job, appRec, session);
    out << "export_phase_lines: " << exported.phaseLines << "\n"
        << "export_products: " << exported.products << "\n"
        << "export_file_mb: " << QString::number(double(exported.fileBytes) / (1024.0 * 1024.0), 'f', 1) << "\n"
        << "export_s: " << figure(exported.exportSeconds) << "\n"
        << "export_cpu_s: " << figure(exported.exportCpuSeconds) << "\n"
        << "export_thread_cpu_s: " << figure(exported.exportThreadCpuSeconds) << "\n"
        << "export_queries_s: " << figure(exported.queriesSeconds) << "\n"
        << "ratio_export: " << ratio(exported.exportSeconds, exported.queriesSeconds) << "\n"
        << "peak_rss_export_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
    // What the export itself added at its height to the memory in use as it began.
    if (exported.exportPeakRssMb >= 0 && exported.exportStartRssMb >= 0)
        out << "export_rss_start_mb: " << QString::number(exported.exportStartRssMb, 'f', 1) << "\n"
            << "export_own_peak_rss_mb: " << QString::number(exported.exportPeakRssMb, 'f', 1) << "\n"
            << "export_added_rss_mb: "
            << QString::number(exported.exportPeakRssMb - exported.exportStartRssMb, 'f', 1) << "\n";
    out.flush();
    timeHistory(full, privateFolder, exported, session, out);
    timeWriteBack(full, privateFolder + u"/root"_s, out);
    full.dataModule.ClearWorkingTables();
    QDir(appRec.Inbox).removeRecursively();
}

} // namespace

int bench(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), u"bench"_s);
    commandLine.setSynopsis(u"[options]"_s);
    commandLine.setDescription(
        u"Writes a generated project into a temporary folder and times the table reader (and pxlib where\n"
        "built with it), the working-table queries, the whole build, a project of half the lines, the\n"
        "opening of the project as the window opens it, a change to the largest phase, the export of\n"
        "that phase and the write-back into its lines. Prints one \"name: figure\" line each."_s);
    commandLine.addValueOption(u"lines"_s, u"N"_s, u"Takeoff lines of the project, 1 to 1000000 (default 200000)."_s);
    commandLine.addValueOption(u"stop-after"_s, u"STEP"_s,
                               u"Ends after \"load\" (the reader and the queries), \"build\" (the builds and the opening\n"
                               "of the project as the window opens it) or \"open\" (those and the write-back)."_s);
    commandLine.addSwitch(u"export-only"_s,
                              u"Times only the build and the export of the largest phase (no readers, queries or half build)."_s);
    commandLine.addValueOption(u"project"_s, u"FOLDER"_s,
                               u"Times only the loading and the queries, on the tables in FOLDER (a project an earlier\n"
                               "run wrote) instead of a generated project: for profiling them."_s);
    commandLine.addExitStatus(0, u"the figures were printed"_s);
    commandLine.addExitStatus(1, u"a step failed"_s);
    commandLine.addExitStatus(2, u"the arguments are wrong"_s);
    const int usageStatus = 2;
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    int lines = 200000;
    QString error;
    if (commandLine.isSet(u"lines"_s)) {
        const std::optional<qint64> value = commandLine.number(u"lines"_s, 1, 1000000, error);
        if (!value)
            return commandLine.usageError(error, err, usageStatus);
        lines = int(*value);
    }
    const QString stopAfter = commandLine.value(u"stop-after"_s);
    if (commandLine.isSet(u"stop-after"_s) && stopAfter != "load"_L1 && stopAfter != "build"_L1
        && stopAfter != "open"_L1)
        return commandLine.usageError(u"--stop-after takes \"load\", \"build\" or \"open\", not \"%1\""_s.arg(stopAfter), err,
                                      usageStatus);

    db::Session session;
    if (commandLine.isSet(u"project"_s)) {
        const QString folder = commandLine.value(u"project"_s);
        if (paradox::Table::findFile(folder, u"toff_prd"_s).isEmpty()) {
            err << "bench: " << folder << " holds no takeoff table (toff_prd.db)\n";
            return 1;
        }
        try {
            timeQueries(session, folder, 0.0, out);
            out << "peak_rss_load_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
        } catch (const Failure &f) {
            err << "bench: " << f.message() << "\n";
            return 1;
        }
        return 0;
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        err << "bench: no temporary folder: " << dir.errorString() << "\n";
        return 1;
    }
    const QString folder = dir.path();
    try {
        demo::DemoProject::Setup setup;
        setup.title = u"Benchmark"_s;
        setup.lines = lines;
        setup.seed = 1;
        writeProject(folder, setup, out);
        const bool exportOnly = commandLine.isSet(u"export-only"_s);
        // The half build's project is written now too: the generator's own peak is no part
        // of the builds' (nor of the process's peak from here on).
        if (!exportOnly && stopAfter != "load"_L1)
            writeHalfProject(dir, setup);
        out << "peak_rss_generate_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
        resetPeakRss();
        const double floor = exportOnly ? 0.0 : timeReaders(folder, out);
        if (!exportOnly) {
            timeQueries(session, folder, floor, out);
            out << "peak_rss_load_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
            out.flush();
            resetPeakRss();
        }
        if (stopAfter == "load"_L1)
            return 0;

        BuildRun full(dir.filePath(u"work"_s), setup.title, folder, session);
        const double build = timeFullBuild(full, floor, !exportOnly, out);
        if (!exportOnly)
            timeHalfBuild(dir, setup, session, build, out);
        // The builds' peak; the export's own comes with its figures.
        out << "peak_rss_mb: " << QString::number(peakRssMb(), 'f', 1) << "\n";
        out.flush();
        const int largestPhase = timeOpenToUsable(full, session, build, out);
        if (stopAfter == "build"_L1)
            return 0;
        if (stopAfter == "open"_L1) {
            // The write-back of every line of the largest phase, without an export before it.
            full.job.loadPhases();
            const QList<TPhaseRec> &phases = full.appRec.Export.Phases;
            for (int i = 0; i < phases.size(); ++i) {
                if (phases.at(i).Link_Phs == largestPhase)
                    full.job.choosePhase(i);
            }
            timeWriteBack(full, dir.filePath(u"priv/root"_s), out);
            return 0;
        }
        timeLargestExport(full, dir.filePath(u"inbox"_s), dir.filePath(u"priv"_s), session, out);
    } catch (const Failure &f) {
        err << "bench: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
