// The phase list and the grid sources over working tables as the data module builds them
// from a small project.

#include "worktables/phasegridmodel.h"
#include "worktables/phaselist.h"
#include "base/settings/apprec.h"
#include "takeoff/takeoffenv.h"
#include "tst_worktables_fixture.h"
#include "worktables/datamodule.h"
#include "base/records/projrec.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace worktablesfixture;

namespace {

// Visits each top-level group row and then its child records, collecting one string per record in
// model order. Column 0 is read through ValueRole and every other column as display text.
QStringList records(const PhaseGridModel &model, int column)
{
    QStringList texts;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        // The group's column shows in the group row only; its records keep the value.
        for (int r = 0; r < model.rowCount(group); ++r)
            texts.append(model.index(r, column, group)
                             .data(column == 0 ? int(PhaseGridModel::ValueRole) : int(Qt::DisplayRole))
                             .toString());
    }
    return texts;
}

} // namespace

class TstPhaseSources : public QObject
{
    Q_OBJECT

private slots:
    void phaseOfBuiltProject();

private:
    // Shared by the data module and every query in the test, and closed explicitly at the end.
    db::Session m_session;
};

// Writes the standard fixture project with an extra phase 2 that has no lines, and builds the
// working tables into a separate work folder. It then checks the phase list and the takeoff,
// materials and labor grids for the selected phase.
void TstPhaseSources::phaseOfBuiltProject()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("Projects/JOB1"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(QDir().mkpath(work));

    Project p = Project::standard();
    // Phase 2 gets no takeoff lines, so the list must leave it out.
    p["phase.db"].add(QVariantMap{{"LINK_PHS", 2}, {"NAME", "Phase 0"}, {"DESCT", "No lines"}});
    p.write(project);

    TAppRec app;
    app.MyTemp = work;
    app.IncLaborL1 = true;
    TTakeoffRec env;
    env.ProjectPath = project;
    env.ProjectOpen = true;
    TProjRec projRec;
    RecordingUi ui;
    {
        // Scoped, so the data module is destroyed before the session is closed below.
        TDataModule1 dm(app, app, env, projRec, ui, m_session);
        dm.BuildWorkingTables();
        QVERIFY(!dm.BuildAborted());

        db::Query checklist(m_session);
        checklist.setDatabaseName(QStringLiteral("ProjectAlias"));
        checklist.setSQL(PhaseList::checklistSql());
        // Remembering phase 1 makes fill mark it as exported.
        app.Export.RecentPhases = {QStringLiteral("1")};
        PhaseList::fill(app.Export, checklist);
        // Line 6 points at a phase that does not exist; phase 2 has no lines.
        QCOMPARE(app.Export.PhaseCount, 1);
        QCOMPARE(PhaseList::entryText(app.Export, 0), QStringLiteral("Phase 1 - Ground floor"));
        QCOMPARE(app.Export.LinkPhs, 1);
        QVERIFY(app.Export.Phases.at(0).Exported);

        // Sets the statement, binds the selected phase, opens the query and loads the model from
        // it, in that order.
        const auto show = [&](db::Query &query, const QStringList &sql, PhaseGridModel &model) {
            query.setSQL(sql);
            PhaseList::bindPhase(query, app.Export.LinkPhs);
            query.Open();
            model.load(query);
        };

        PhaseGridModel items(PhaseGridLayout::takeoff());
        QAbstractItemModelTester itemsTester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        show(dm.qryTakeoff, PhaseList::takeoffSql(), items);
        QCOMPARE(dm.qryTakeoff.RecordCount(), items.recordCount());
        // Column 2 of the takeoff records, in the order the model groups them.
        QCOMPARE(records(items, 2), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
        QCOMPARE(records(items, 0), (QStringList{QStringLiteral("Maple|Doors|Blum"), QStringLiteral("None|Doors|None"),
                                                 QStringLiteral("None|None|None")}));
        QCOMPARE(records(items, 3).value(0), QStringLiteral("Staff Room"));

        PhaseGridModel materials(PhaseGridLayout::materials());
        // Fixed separators make the expected text, such as "4.00", independent of the system
        // locale.
        materials.setSeparators(QLatin1Char(','), QLatin1Char('.'));
        show(dm.qryMaterials, PhaseList::materialsSql(), materials);
        QCOMPARE(records(materials, 5), (QStringList{QStringLiteral("3/4 Maple Plywood"), QStringLiteral("Shop supplies")}));
        QCOMPARE(records(materials, 3).value(0), QStringLiteral("4.00"));

        PhaseGridModel labor(PhaseGridLayout::labor());
        labor.setSeparators(QLatin1Char(','), QLatin1Char('.'));
        show(dm.qryLabor, PhaseList::laborSql(), labor);
        // The second labor record reads "UnDefined" in column 0.
        QCOMPARE(records(labor, 0), (QStringList{QStringLiteral("LAB-ASSY"), QStringLiteral("UnDefined")}));
        QCOMPARE(records(labor, 5), (QStringList{QStringLiteral("Cabinet assembly"), QStringLiteral("Delivery to site")}));
        QCOMPARE(records(labor, 3).value(0), QStringLiteral("2.50"));

        // The working tables are cleared while the data module still exists.
        dm.ClearWorkingTables();
    }
    // Closed only after the data module and all of its queries have gone out of scope.
    m_session.Close();
}

QTEST_GUILESS_MAIN(TstPhaseSources)
#include "tst_phasesources.moc"
