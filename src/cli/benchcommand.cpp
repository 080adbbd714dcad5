/*
 * Measures the stages of reading a generated demo project. It writes a project of --lines takeoff
 * lines (200000 by default) into a temporary folder. It then times walking every record, decoding
 * every field with the table module and optionally with pxlib, loading the tables into the SQL
 * engine through the build's source queries, and the full working-table build split by step.
 * Results go to out as "name: value" lines, flushed after each stage so earlier figures remain
 * when a later stage fails. A Failure ends the run with exit code 1; bad arguments give 2.
 */
#include "cli/commands.h"

#include "app/settings/apprec.h"

#include "cli/pxlibbench.h"
#include "common/failure.h"
#include "demo/demoproject.h"
#include "demo/quantralayouts.h"
#include "paradox/paradoxtable.h"
#include "takeoff/takeoffrec.h"
#include "worktables/db/field.h"
#include "worktables/db/query.h"
#include "worktables/db/session.h"
#include "worktables/buildui.h"
#include "worktables/datamodule.h"
#include "worktables/projrec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cli {

// Left null, the pxlib stage prints "n/a". When set, it is called with each memo-free table's file
// and adds to the sum it is given.
PxlibDecoder pxlibDecoder = nullptr;

namespace {

// Folds a value into a sum, so that decoding cannot be skipped and two readers can be compared.
double weigh(const QVariant &v)
{
    // Strings weigh by length ("abc" counts 3), dates by Julian day, times by milliseconds since
    // midnight, and date-times by their date only; other types add nothing.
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
    // True when any field of the layout is a memo field; such tables are left out of both decoding
    // runs.
    return std::any_of(layout.fields.cbegin(), layout.fields.cend(), [](const paradox::FieldDef &f) {
        return f.type == paradox::FieldType::Memo;
    });
}

double seconds(const QElapsedTimer &timer)
{
    // Nanoseconds to seconds: 1 500 000 000 gives 1.5, which figure prints as "1.500".
    return double(timer.nsecsElapsed()) / 1e9;
}

QString figure(double value)
{
    return QString::number(value, 'f', 3);
}

// The source queries of the working-table build, the labor query taking both labor types.
QList<std::pair<QString, QStringList>> buildQueries()
{
    // Each entry pairs the name used in its query_<name>_s line with its statement, one string per
    // line, and the list order is the order of running and of output. Materials and labor rows are
    // told apart by GrpType "C" and "L". The items query keeps only lines with a matching product,
    // category, library, phase and revision, while its three group joins are outer, so missing
    // groups give nulls. The options query keeps only symbols with a non-empty Export.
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

} // namespace

int bench(const QStringList &args, QTextStream &out, QTextStream &err)
{
    int lines = 200000;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args.at(i) == "--lines"_L1 && i + 1 < args.size()) {
            lines = args.at(++i).toInt(&ok);
            if (ok && lines >= 1 && lines <= 1000000)
                continue;
        }
        err << "usage: outbridge-cli bench [--lines N]   (N from 1 to 1000000)\n";
        return 2;
    }

    // QTemporaryDir deletes the folder and everything in it when dir goes out of scope, on each
    // return below.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        err << "bench: no temporary folder: " << dir.errorString() << "\n";
        return 1;
    }
    const QString folder = dir.path();
    try {
        QElapsedTimer timer;
        timer.start();
        demo::DemoProject::Setup setup;
        setup.title = u"Benchmark"_s;
        setup.lines = lines;
        // With a fixed seed, runs with the same --lines generate the same tables.
        setup.seed = 1;
        const demo::DemoProject::Counts counts = demo::DemoProject::write(folder, setup);
        out << "lines: " << counts.lines << "\n"
            << "option_rows: " << counts.options << "\n"
            << "cost_rows: " << counts.costs << "\n"
            << "generate_s: " << figure(seconds(timer)) << "\n";
        out.flush();

        const QList<demo::TableLayout> layouts = demo::projectLayouts();

        // The table module alone: every record of every table of the project.
        timer.restart();
        qint64 records = 0;
        for (const demo::TableLayout &layout : layouts) {
            const auto table = paradox::Table::open(folder, layout.fileName);
            table->forEachRecord([&records](const QVariantList &) {
                ++records;
                return true;
            });
        }
        // Counting records without touching their values gives the baseline that ratio_load
        // divides by.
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
        if (pxlibDecoder) {
            double pxlibSum = 0;
            timer.restart();
            for (const demo::TableLayout &layout : layouts) {
                // findFile gives the table's file under folder; the decoder gets that path, not an
                // opened table.
                if (!hasMemo(layout))
                    pxlibDecoder(paradox::Table::findFile(folder, layout.fileName), pxlibSum);
            }
            out << "pxlib_s: " << figure(seconds(timer)) << "\n";
        } else {
            out << "pxlib_s: n/a (built without pxlib)\n";
        }
        out.flush();

        // Loading the tables into the SQL engine and running the build's source queries to the last row.
        db::Session &session = db::Session::instance();
        // The shared session is closed before and after this stage, so the timing starts from a
        // closed session and leaves none open for the build.
        session.Close();
        timer.restart();
        qint64 rows = 0;
        QStringList steps;
        QElapsedTimer step;
        for (const auto &[name, sql] : buildQueries()) {
            // step restarts for each query, while timer keeps running across all of them for
            // load_query_s.
            step.start();
            db::Query query(session);
            query.setDatabaseName(folder);
            query.setSQL(sql);
            query.Open();
            // Every field of every row is read, so the whole result is produced, not only the row
            // count.
            for (query.First(); !query.Eof(); query.Next()) {
                for (int c = 0; c < query.FieldCount(); ++c)
                    query.Fields(c).Value();
                ++rows;
            }
            query.Close();
            // Each query's share, loading the tables it names first: where the time goes.
            steps << u"query_%1_s: %2"_s.arg(name, figure(seconds(step)));
        }
        const double load = seconds(timer);
        session.Close();
        for (const QString &line : std::as_const(steps))
            out << line << "\n";
        // ratio_load is load over floor: 3.0 s against 0.5 s prints 6.00, and a zero floor prints
        // 0.00 rather than dividing.
        out << "load_query_s: " << figure(load) << "\n"
            << "ratio_load: " << QString::number(floor > 0 ? load / floor : 0.0, 'f', 2) << "\n";

        // The whole working-table build, as opening the project runs it.
        {
            // The braces end the data module and its UI before the temporary folder is removed.
            TAppRec appRec;
            // The working tables go to a work folder inside the temporary one, which mkpath
            // creates first.
            appRec.MyTemp = dir.filePath(u"work"_s);
            appRec.IncLaborL1 = true;
            QDir().mkpath(appRec.MyTemp);
            TTakeoffRec takeoffEnv;
            takeoffEnv.ProjectPath = folder;
            TProjRec projRec;
            // Each step's share: the step's first status text marks where it begins.
            struct StepClock : SilentBuildUi
            {
                QElapsedTimer clock;
                QList<std::pair<QString, double>> starts;
                // A start is recorded only when the text opens with a known step prefix and
                // differs from the last recorded step, so a step's repeated texts mark it once. A
                // step that comes back after another gets a second entry.
                void ShowStatus(int, const QString &text) override
                {
                    static const QList<std::pair<QString, QString>> steps = {
                        {u"Building location "_s, u"locations"_s},
                        {u"Building labor/material table"_s, u"costs"_s},
                        {u"Build table XTKITEMS.DB"_s, u"items"_s},
                        {u"Build table XTKOPTIONS.DB"_s, u"options"_s},
                    };
                    for (const auto &[prefix, name] : steps) {
                        if (text.startsWith(prefix) && (starts.isEmpty() || starts.last().first != name))
                            starts.append({name, seconds(clock)});
                    }
                }
            } ui;
            TDataModule1 dataModule(appRec, takeoffEnv, projRec, ui, session);
            timer.restart();
            ui.clock.start();
            // The project header and the location copy count with the location step.
            ui.starts.append({u"locations"_s, 0.0});
            dataModule.BuildWorkingTables();
            const double build = seconds(timer);
            // Each step lasts until the next one starts, and the last until the build ends: starts
            // at 0, 1.2, 3.0 and 4.5 s with a 5.0 s build print 1.200, 1.800, 1.500 and 0.500.
            for (int i = 0; i < ui.starts.size(); ++i) {
                const double end = i + 1 < ui.starts.size() ? ui.starts.at(i + 1).second : build;
                out << u"build_%1_s: "_s.arg(ui.starts.at(i).first) << figure(end - ui.starts.at(i).second) << "\n";
            }
            out << "build_s: " << figure(build) << "\n";
            // Clearing comes after build was read, so it is not part of build_s.
            dataModule.ClearWorkingTables();
        }
        Q_UNUSED(records);
        Q_UNUSED(rows);
    } catch (const Failure &f) {
        // A Failure from any stage stops the rest; lines already printed stay in out.
        err << "bench: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
