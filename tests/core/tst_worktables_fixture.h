/*
 * Builds a small project as Paradox tables for tests and records what a build would show. Each
 * TableRows pairs a demo layout with rows given by column name. Project keeps one TableRows per
 * layout, keyed by lower-cased file name, and write() hands each one to writeTable. writeTable
 * puts every row into the layout's field order and appends it through TableWriter.
 * Project::standard() fills the rows most tests share, with deliberate gaps such as missing
 * parents, products, libraries, phases and revisions. RecordingUi implements BuildUi by keeping
 * each status, progress and message call in lists that tests inspect afterwards.
 */
#pragma once

// A small Quantra project written as Paradox tables, in the layouts of the sample
// installation, with rows that each test adds or leaves out; and a BuildUi that records
// what the main window would show.

#include "base/failure.h"
#include "devtools/demo/quantralayouts.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "worktables/buildui.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <QVariantMap>

namespace worktablesfixture {

// Implements BuildUi by recording calls instead of showing anything; after a build, tests read the
// public lists and counters.
class RecordingUi : public BuildUi
{
public:
    void ShowStatus(int panel, const QString &text) override
    {
        // Only panel 0 is kept and texts for other panels are dropped, so statuses holds one
        // panel's history in call order.
        if (panel == 0)
            statuses.append(text);
    }
    void setProgressRange(int minimum, int maximum) override
    {
        // The last range overwrites progressMin and progressMax, while ranges keeps every maximum
        // ever set, so a test can count how many progress phases were started.
        progressMin = minimum;
        progressMax = maximum;
        ranges.append(maximum);
    }
    void setProgressPosition(int position) override { positions.append(position); }
    void message(const QString &text) override { messages.append(text); }
    void processEvents() override { ++eventRuns; }

    QStringList statuses;
    QStringList messages;
    QList<int> positions;
    QList<int> ranges;
    // -1 in either bound means setProgressRange was never called.
    int progressMin = -1;
    int progressMax = -1;
    // Counts processEvents calls; nothing else happens on them.
    int eventRuns = 0;
};

// Rows of one table by column name; columns not named are NULL.
struct TableRows
{
    demo::TableLayout layout;
    QList<QVariantMap> rows;

    TableRows &add(const QVariantMap &row)
    {
        rows.append(row);
        return *this;
    }
};

inline void writeTable(const QString &folder, const TableRows &table)
{
    // The layout's key field count is passed to the writer unchanged.
    paradox::TableWriter writer(folder, table.layout.fileName, table.layout.fields, table.layout.keyFieldCount);
    for (const QVariantMap &row : table.rows) {
        // Sized to the layout, so any column a row does not name stays a default QVariant, which
        // is the NULL the writer receives.
        QVariantList values(table.layout.fields.size());
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            // Names are looked up in the layout, so the order of a row's map does not matter. A
            // name the layout lacks aborts the whole table with a Failure; it is not silently
            // dropped.
            const int i = table.layout.indexOf(it.key());
            if (i < 0)
                throw Failure(QStringLiteral("no column %1 in %2").arg(it.key(), table.layout.fileName));
            values[i] = it.value();
        }
        writer.append(values);
    }
    // close() runs only after every row has been appended.
    writer.close();
}

// A project that exercises the build: a nested location outline with an orphan and a loop,
// takeoff lines with and without groups and with missing joins, options with and without
// export codes, material and labor cost lines of both kinds.
struct Project
{
    // Passed to projectLayouts by the constructor, so it decides which layout set the tables
    // follow.
    bool withCostType = true;
    // Keyed by lower-cased file name, so operator[] finds a table however a test spells the case
    // of its name.
    QHash<QString, TableRows> tables;

    explicit Project(bool costType = true)
        : withCostType(costType)
    {
        // Every layout starts with an empty row list, so write() still produces a table that a
        // test adds no rows to.
        for (const demo::TableLayout &layout : demo::projectLayouts(costType))
            tables.insert(layout.fileName.toLower(), TableRows{layout, {}});
    }

    // Lower-cases the name the same way the constructor does, so "TOFF_CST.db" and "toff_cst.db"
    // reach the same entry. QHash::operator[] inserts a default entry for a name that is not
    // present.
    TableRows &operator[](const char *fileName) { return tables[QString::fromLatin1(fileName).toLower()]; }

    void write(const QString &folder) const
    {
        // Tables are written in hash order; each goes to its own file, so the order does not
        // change the result.
        for (const TableRows &table : tables)
            writeTable(folder, table);
    }

    // The rows most tests share.
    static Project standard(bool costType = true)
    {
        using M = QVariantMap;
        Project p(costType);
        p["Project.db"].add(M{{"P_ESTIMATOR", "Dana Estimator"}, {"TABLE_VER", "3.1.0.7"},
                              {"CLOSING_DATE", QDate(2024, 5, 17)}, {"CLOSING_TIME", QTime(14, 30)},
                              {"PLAN_DATE", QDate(2024, 4, 2)}, {"PROJECTED_STARTDATE", QDate(2024, 6, 3)},
                              {"PROJECTED_DURATION", 45}, {"LINK_CONTACT1", 1}, {"LINK_CONTACT3", 77},
                              {"LINK_CONTACT4", 2}, {"COST_MATERIAL", 1250.5}, {"COST_LABOR", 830.25},
                              {"QTY_LABOR", 12.5}, {"TAX1", 5.0}, {"TAX2", 7.0}, {"MU_MATERIAL", 12},
                              {"MU_PROFIT", 8}});
        p["Client.db"]
            .add(M{{"LinkClient", 1}, {"Name", "Harbour Homes"}, {"MainContact", "Lee Park"},
                   {"Address", "12 Wharf St"}, {"City", "Halifax"}, {"Prov", "NS"}, {"Postal", "B3H 1A1"},
                   {"Phone", "902-555-0101"}, {"Fax", "902-555-0102"}})
            .add(M{{"LinkClient", 2}, {"Name", "No Address Ltd"}});

        // Locations 1, 2 and 3 form a chain three levels deep. Location 4 names parent 99, which
        // no row has. Locations 5 and 6 name each other as parents, so walking up from either
        // never reaches 0.
        p["Location.db"]
            .add(M{{"LINK_LOC", 1}, {"PARENT", 0}, {"NAME", "Building"}, {"LINK_LEVEL", 1}, {"DRAWING", "A-101"},
                   {"SCOPE", "Whole building"}})
            .add(M{{"LINK_LOC", 2}, {"PARENT", 1}, {"NAME", "Second Floor"}, {"LINK_LEVEL", 2}})
            .add(M{{"LINK_LOC", 3}, {"PARENT", 2}, {"NAME", "Staff Room"}, {"LINK_LEVEL", 3}, {"SECTION", "06 41 00"}})
            .add(M{{"LINK_LOC", 4}, {"PARENT", 99}, {"NAME", "Orphan Wing"}, {"LINK_LEVEL", 2}})
            .add(M{{"LINK_LOC", 5}, {"PARENT", 6}, {"NAME", "Loop A"}, {"LINK_LEVEL", 1}})
            .add(M{{"LINK_LOC", 6}, {"PARENT", 5}, {"NAME", "Loop B"}, {"LINK_LEVEL", 1}});

        p["prod_lib.db"].add(M{{"LINK_LIB", 1}, {"NAME", "Casework"}}).add(M{{"LINK_LIB", 2}, {"NAME", "Shop Labor"}});
        p["prod_cat.db"]
            .add(M{{"LINK_CAT", 1}, {"LINK_LIB", 1}, {"NAME", "Base Cabinets"}, {"EXPORT", "BASE"}})
            .add(M{{"LINK_CAT", 2}, {"LINK_LIB", 2}, {"NAME", "Assembly"}, {"EXPORT", "LAB-ASSY"}})
            .add(M{{"LINK_CAT", 3}, {"LINK_LIB", 2}, {"NAME", "Delivery"}})                 // no export code
            .add(M{{"LINK_CAT", 4}, {"LINK_LIB", 99}, {"NAME", "Lost Library"}});        // library missing
        p["Uom.db"].add(M{{"LINK_UOM", 1}, {"NAME", "Each"}}).add(M{{"LINK_UOM", 2}, {"NAME", "Hour"}});
        // Products 1 and 2 sit under category 1, and product 2 has a long description. Product 3
        // reaches the missing library through category 4. Products 10 and 11 carry TYPE L0 and L1
        // under the two categories of library 2.
        p["product.db"]
            .add(M{{"LINK_PROD", 1}, {"LINK_CAT", 1}, {"DESCT", "Base Cabinet - 2 Doors"}, {"EXPORT", "B2D"},
                   {"SECTIONNAME", "Base"}, {"LINK_UOM", 1}, {"LINK_UOM2", 1}})
            .add(M{{"LINK_PROD", 2}, {"LINK_CAT", 1},
                   {"DESCT", "Base Blind Corner Cabinet with Lazy Susan Rotating Shelves"}, {"EXPORT", "BBC"},
                   {"LINK_UOM", 1}, {"LINK_UOM2", 1}})
            .add(M{{"LINK_PROD", 3}, {"LINK_CAT", 4}, {"DESCT", "Product of a lost library"}, {"LINK_UOM", 1},
                   {"LINK_UOM2", 1}})
            .add(M{{"LINK_PROD", 10}, {"LINK_CAT", 2}, {"DESCT", "Cabinet assembly"}, {"TYPE", "L0"},
                   {"LINK_UOM", 2}, {"LINK_UOM2", 2}})
            .add(M{{"LINK_PROD", 11}, {"LINK_CAT", 3}, {"DESCT", "Delivery to site"}, {"TYPE", "L1"},
                   {"LINK_UOM", 2}, {"LINK_UOM2", 2}});
        p["phase.db"].add(M{{"LINK_PHS", 1}, {"NAME", "Phase 1"}, {"DESCT", "Ground floor"}});
        p["revision.db"].add(M{{"LINK_REV", 1}, {"NAME", "Rev 0"}, {"DESCT", "Tender"}});
        // Group 1's name keeps its leading and trailing spaces.
        p["groups.db"]
            .add(M{{"LINK_GROUP", 1}, {"NAME", "  Maple  "}})
            .add(M{{"LINK_GROUP", 2}, {"NAME", "Doors"}})
            .add(M{{"LINK_GROUP", 3}, {"NAME", "Blum"}});

        // Builds a takeoff line row in location 3, with phase 1 and revision 1 unless extra names
        // others, and a QTY equal to the id. For example, line(6, 1, {{"LINK_PHS", 9}}) keeps
        // phase 9 and gets QTY 6.0. LINK_TAKEOFFPRD, LINK_PROD, LINK_LOC and QTY overwrite
        // anything extra holds.
        const auto line = [](int id, int prod, QVariantMap extra) {
            extra.insert(QStringLiteral("LINK_TAKEOFFPRD"), id);
            extra.insert(QStringLiteral("LINK_PROD"), prod);
            extra.insert(QStringLiteral("LINK_LOC"), 3);
            if (!extra.contains(QStringLiteral("LINK_PHS")))
                extra.insert(QStringLiteral("LINK_PHS"), 1);
            if (!extra.contains(QStringLiteral("LINK_REV")))
                extra.insert(QStringLiteral("LINK_REV"), 1);
            extra.insert(QStringLiteral("QTY"), double(id));
            return extra;
        };
        p["toff_prd.db"]
            .add(line(1, 1, {{"LINK_CON", 1}, {"LINK_FIN", 2}, {"LINK_HDW", 3}, {"WIDTH", 36.0},
                             {"COMMENTS", "by the window"}}))
            .add(line(2, 1, {}))                                     // no groups
            .add(line(3, 2, {{"LINK_FIN", 2}}))                      // only the second group
            .add(line(4, 99, {}))                                    // product missing
            .add(line(5, 3, {}))                                     // library missing
            .add(line(6, 1, {{"LINK_PHS", 9}}))                      // phase missing
            .add(line(7, 1, {{"LINK_REV", 9}}));                     // revision missing

        p["symbol.db"]
            .add(M{{"LINK_SYMBOL", 1}, {"NAME", "Hinge side"}, {"EXPORT", "ZHINGE"}})
            .add(M{{"LINK_SYMBOL", 2}, {"NAME", "Shelves"}, {"EXPORT", "ASHELVES"}})
            .add(M{{"LINK_SYMBOL", 3}, {"NAME", "Internal note"}});  // no export code
        p["toff_opt.db"]
            .add(M{{"LINK_TAKEOFFPRD", 1}, {"LINK_SYMBOL", 1}, {"STR_VAL", "Left"}})
            .add(M{{"LINK_TAKEOFFPRD", 1}, {"LINK_SYMBOL", 2}, {"OPTVALUE", 2.0}})
            .add(M{{"LINK_TAKEOFFPRD", 1}, {"LINK_SYMBOL", 3}, {"OPTVALUE", 1.0}})
            .add(M{{"LINK_TAKEOFFPRD", 2}, {"LINK_SYMBOL", 1}, {"STR_VAL", "Right"}});

        p["material.db"]
            .add(M{{"LINK_MAT", 1}, {"LINK_CAT", 1}, {"DESCT", "3/4 Maple Plywood"}, {"LINK_UOM", 1},
                   {"LINK_UOM2", 1}, {"WASTE", 12}})
            .add(M{{"LINK_MAT", 2}, {"LINK_CAT", 3}, {"DESCT", "Shop supplies"}, {"LINK_UOM", 1},
                   {"LINK_UOM2", 1}, {"WASTE", 3}});
        // Builds a cost row with ISEXTRA always false. COSTTYPE is added only when the project has
        // cost types and a text is given, so a project built without them never names that column.
        const auto cost = [costType](int link, int line, const char *grp, int linkCost, double qty, double amount,
                                     const char *costTypeText) {
            QVariantMap row{{"LINK", link}, {"LINK_TAKEOFFPRD", line}, {"GRPTYPE", grp}, {"LINK_COST", linkCost},
                            {"QTY", qty}, {"COST", amount}, {"ISEXTRA", false}};
            if (costType && costTypeText)
                row.insert(QStringLiteral("COSTTYPE"), QString::fromLatin1(costTypeText));
            return row;
        };
        // C rows name materials by LINK_COST: 1, 2, and 99, which material.db lacks. L rows name
        // 10 and 11, the ids of the two library-2 products.
        p["TOFF_CST.db"]
            .add(cost(1, 1, "C", 1, 4.0, 100.0, "M0"))
            .add(cost(2, 1, "C", 2, 1.0, 5.0, "M1"))
            .add(cost(3, 1, "L", 10, 2.5, 80.0, "L0"))
            .add(cost(4, 2, "L", 11, 1.0, 40.0, "L1"))
            .add(cost(5, 40, "C", 1, 9.0, 9.0, "M0"))      // takeoff line missing: no row
            .add(cost(6, 2, "C", 99, 1.0, 1.0, "M0"));     // material missing: no row
        return p;
    }
};

} // namespace worktablesfixture
