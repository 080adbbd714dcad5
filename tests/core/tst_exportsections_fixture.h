/*
 * Helpers shared by the export tests. WorkFolder owns a temporary folder, a session and a database
 * alias pointing at it, and creates and fills the tables described by workingTables(). The
 * sample-project functions fill those tables and build matching settings, takeoff and project
 * records for ExportRun. RecordingView stores each call the run makes on its view. checkXmlFiles
 * and VERIFY_XML_WELL_FORMED run xmllint over the XML a test leaves behind. A test calls create,
 * or the sample filler that calls it, before inserting rows, and hands session() to the code under
 * test.
 */
#pragma once

// Working tables for export tests, built through the database engine in a temporary working
// folder bound to "TempAlias", and a view that records what the export window would show.

#include "base/settings/apprec.h"
#include "export/exportrunview.h"
#include "base/records/takeoffrec.h"
#include "db/session.h"
#include "db/table.h"
#include "base/records/projrec.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <memory>

namespace exportfixture {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

// A size of 0 is left for types without a length, such as Integer and Float.
inline FieldDef field(const char *name, FieldType type, int size = 0)
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    return def;
}

// The working tables with the columns the data module gives them.
struct TableSpec
{
    // Latin-1 name; create converts it and compares it with the names a test asks for.
    const char *name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
};

// Column names are upper case and each table has a PRIMARYINDEX over its key columns; XLOCATION
// also gets a descending index on LINK_LOC.
inline QList<TableSpec> workingTables()
{
    using T = FieldType;
    return {
        {"XLOCATION",
         {field("PARENT", T::Integer), field("LOCATION", T::String, 40), field("LINK_LOC", T::Integer),
          field("LINK_LEVEL", T::SmallInt), field("DRAWING", T::String, 40), field("SECTION", T::String, 40),
          field("SCOPE", T::Memo, 1), field("WIDEPATH", T::String, 250)},
         {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("PARENT;LOCATION"), db::ixPrimary},
          IndexDef{QStringLiteral("LINK_LOCATION"), QStringLiteral("LINK_LOC"), db::ixDescending}}},
        {"XTKITEMS",
         {field("LINEID", T::Integer), field("QTY", T::Float), field("ITEM", T::String, 40),
          field("EXPORT", T::String, 40), field("CATEGORY", T::String, 40), field("LIBRARY", T::String, 40),
          field("WIDTH", T::Float), field("HEIGHT", T::Float), field("DEPTH", T::Float),
          field("G1", T::String, 20), field("G2", T::String, 20), field("G3", T::String, 20),
          field("SPECIFICATION", T::String, 64), field("COMMENTS", T::String, 80),
          field("REFERENCE", T::String, 40), field("SECTIONNAME", T::String, 40), field("PHASE", T::String, 20),
          field("PHASETITLE", T::String, 40), field("REVISION", T::String, 20),
          field("REVISIONTITLE", T::String, 40), field("LINK_LOC", T::Integer), field("LINK_PROD", T::Integer),
          field("LINK_PHS", T::Integer), field("LINK_REV", T::Integer)},
         {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("LINEID"), db::ixPrimary}}},
        {"XTKOPTIONS",
         {field("LINEID", T::Integer), field("OPTID", T::Integer), field("NAME", T::String, 20),
          field("OPTVALUE", T::Float), field("OPTSTRVALUE", T::String, 40), field("EXPORT", T::String, 40)},
         {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("LINEID;OPTID"), db::ixPrimary}}},
        // The cost-line table's own columns, GRPTYPE2 in seventh place, then the added ones.
        {"XTKCOSTS",
         {field("LINK_TOFFCST", T::Integer), field("LINK_TAKEOFFPRD", T::Integer), field("GRPTYPE", T::String, 1),
          field("LINK_COST", T::Integer), field("ISEXTRA", T::Boolean), field("QTY", T::Float),
          field("GRPTYPE2", T::String, 2), field("QTY2", T::Float), field("COST", T::Currency),
          field("COST2", T::Currency), field("LIBRARY", T::String, 20), field("CATEGORY", T::String, 20),
          field("CATEXPORT", T::String, 20), field("DESCT", T::String, 60), field("UOM", T::String, 20),
          field("WASTE", T::Integer)},
         {IndexDef{QStringLiteral("PRIMARYINDEX"), QStringLiteral("LINK_TOFFCST"), db::ixPrimary}}},
    };
}

// A working folder bound to "TempAlias" for the life of the object.
class WorkFolder
{
public:
    // m_database is built in the initialiser list from m_session, which is declared before it and
    // so already exists; m_dir, declared first, gives the path the alias is pointed at.
    WorkFolder()
        : m_database(std::make_unique<db::Database>(QStringLiteral("TempAlias"), m_session))
    {
        m_database->Params() = QStringList{QStringLiteral("Path=") + m_dir.path()};
    }
    // The session closes before the database object is released, and both before m_dir removes the
    // folder, since members are destroyed only after this body in reverse declaration order.
    ~WorkFolder()
    {
        m_session.Close();
        m_database.reset();
    }

    QString path() const { return m_dir.path(); }
    // The session the working folder is bound in, as "TempAlias".
    db::Session &session() { return m_session; }
    bool isValid() const { return m_dir.isValid(); }

    // Creates the tables named (all four when none are named).
    void create(const QStringList &only = {})
    {
        for (const TableSpec &spec : workingTables()) {
            const QString name = QString::fromLatin1(spec.name);
            if (!only.isEmpty() && !only.contains(name))
                continue;
            db::Table table(m_session);
            table.setDatabaseName(QStringLiteral("TempAlias"));
            table.setTableName(name);
            table.FieldDefs() = spec.fields;
            table.IndexDefs() = spec.indexes;
            table.CreateTable();
        }
    }

    // One row; columns left out stay NULL.
    void insert(const QString &tableName, const QVariantMap &values)
    {
        // Each call opens, appends, posts and closes its own Table, so no table stays open between
        // calls.
        db::Table table(m_session);
        table.setDatabaseName(QStringLiteral("TempAlias"));
        table.setTableName(tableName);
        table.Open();
        table.Append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            table.FieldByName(it.key()).setValue(it.value());
        table.Post();
        table.Close();
    }

    // LINK_LOC is the location's own id and PARENT the id above it, 0 at the top; columns in more
    // are added, and any key also set here is overwritten by more.
    void location(int link, int parent, const QString &name, const QString &widePath,
                  const QVariantMap &more = {})
    {
        QVariantMap row{{"LINK_LOC", link}, {"PARENT", parent}, {"LOCATION", name}, {"WIDEPATH", widePath}};
        row.insert(more);
        insert(QStringLiteral("XLOCATION"), row);
    }

    // NAME is derived from the option id, so id 9 gives Opt9; the tests key their checks on the
    // EXPORT code instead.
    void option(int lineId, int optId, const QString &exportCode, double value)
    {
        insert(QStringLiteral("XTKOPTIONS"), {{"LINEID", lineId}, {"OPTID", optId},
                                             {"NAME", QStringLiteral("Opt%1").arg(optId)},
                                             {"OPTVALUE", value}, {"EXPORT", exportCode}});
    }

    // GRPTYPE C gets GRPTYPE2 M0 and any other type L0; QTY2 and COST2 are zero while ISEXTRA and
    // WASTE stay NULL.
    void cost(int id, int lineId, const QString &grpType, int linkCost, const QString &desct, double qty,
              double cost, const QString &library, const QString &category, const QString &catExport,
              const QString &uom)
    {
        insert(QStringLiteral("XTKCOSTS"),
               {{"LINK_TOFFCST", id}, {"LINK_TAKEOFFPRD", lineId}, {"GRPTYPE", grpType}, {"LINK_COST", linkCost},
                {"QTY", qty}, {"QTY2", 0.0}, {"GRPTYPE2", grpType == QLatin1String("C") ? "M0" : "L0"},
                {"COST", cost}, {"COST2", 0.0}, {"LIBRARY", library}, {"CATEGORY", category},
                {"CATEXPORT", catExport}, {"DESCT", desct}, {"UOM", uom}});
    }

private:
    // Declared first, so its path exists when the constructor points the alias at it, and it is
    // removed last.
    QTemporaryDir m_dir;
    db::Session m_session;
    std::unique_ptr<db::Database> m_database;
};

// The sample project: phase 10 "01 Kitchen" with four takeoff lines (one of them at a location
// the location table lacks), phase 20 with one line, four locations in an outline.
inline void fillSmithProject(WorkFolder &work)
{
    work.create();
    // The outline runs Building, Floor, Room, with Garage also at the top; WIDEPATH spells each
    // chain with backslashes, and Building carries a two-line scope with an ampersand.
    work.location(1, 0, QStringLiteral("Building"), QStringLiteral("Building"),
                  {{"DRAWING", "A-101"}, {"SECTION", "S1"}, {"SCOPE", "Whole building\r\nfirst line & more"}});
    work.location(2, 1, QStringLiteral("Floor"), QStringLiteral("Building\\Floor"), {{"DRAWING", "A-102"}});
    work.location(3, 2, QStringLiteral("Room"), QStringLiteral("Building\\Floor\\Room"));
    work.location(4, 0, QStringLiteral("Garage"), QStringLiteral("Garage"));

    // Each line gets a phase label from its link, link 10 the kitchen label and any other link the
    // bath label, plus a common category and library; more adds or overrides columns.
    const auto item = [&work](int lineId, int linkPhs, int linkLoc, const QVariantMap &more) {
        QVariantMap row{{"LINEID", lineId}, {"LINK_PHS", linkPhs}, {"LINK_LOC", linkLoc},
                        {"PHASE", linkPhs == 10 ? "01 Kitchen" : "02 Bath"}, {"CATEGORY", "Cabinets"},
                        {"LIBRARY", "Standard"}};
        row.insert(more);
        work.insert(QStringLiteral("XTKITEMS"), row);
    };
    item(101, 10, 3, {{"QTY", 2.0}, {"ITEM", "Base Cabinet"}, {"EXPORT", "B24"}, {"SECTIONNAME", "Base"},
                      {"WIDTH", 24.0}, {"HEIGHT", 34.5}, {"DEPTH", 24.0}, {"COMMENTS", "Left of sink"},
                      {"G1", "Maple"}, {"SPECIFICATION", "Maple|None|None"}, {"REVISION", "R0"},
                      {"REVISIONTITLE", "Original"}, {"LINK_REV", 1}});
    // No export name, a third as height, no depth and no comment.
    item(102, 10, 2, {{"QTY", 0.5}, {"ITEM", "Wall Cabinet & Trim"}, {"SECTIONNAME", "Wall"},
                      {"WIDTH", 30.0}, {"HEIGHT", 1.0 / 3.0}, {"G1", "Maple"},
                      {"SPECIFICATION", "Maple|None|None"}, {"REVISION", "R1"}, {"REVISIONTITLE", "Change 1"},
                      {"LINK_REV", 2}});
    // Same revision name under another link: a price group of its own.
    item(103, 10, 1, {{"QTY", 12.0}, {"ITEM", "Tall Pantry"}, {"EXPORT", "T84"}, {"SECTIONNAME", "Tall"},
                      {"WIDTH", 18.0}, {"HEIGHT", 84.0}, {"DEPTH", 24.0}, {"G1", "Oak"}, {"G2", "Doors"},
                      {"SPECIFICATION", "Oak|Doors|None"}, {"REVISION", "R1"}, {"REVISIONTITLE", "Change 1b"},
                      {"LINK_REV", 3}});
    // Its location is gone from the location table.
    item(104, 10, 99, {{"QTY", 1.0}, {"ITEM", "Lost Vanity"}, {"EXPORT", "V30"}, {"SPECIFICATION", "Lost|None|None"},
                       {"REVISION", "R0"}, {"REVISIONTITLE", "Original"}, {"LINK_REV", 1}});
    item(201, 20, 4, {{"QTY", 1.0}, {"ITEM", "Garage Shelf"}, {"EXPORT", "GS"}, {"SPECIFICATION", "Pine|None|None"},
                      {"REVISION", "R0"}, {"REVISIONTITLE", "Original"}, {"LINK_REV", 1}});

    work.option(101, 9, QStringLiteral("XFE"), 2);
    work.option(101, 5, QStringLiteral("Shelves"), 2.5);
    work.option(102, 9, QStringLiteral("XFE"), 1.9);
    work.option(102, 12, QStringLiteral("xfe"), 3);
    work.option(104, 5, QStringLiteral("Shelves"), 1);

    // GRPTYPE C rows are material and L labor; cost 6 belongs to the phase-20 line, so phase 10
    // sees only the first five.
    const QString sheet = QStringLiteral("Sheet Goods");
    work.cost(1, 101, QStringLiteral("C"), 501, QStringLiteral("Maple Ply 3/4"), 2, 80, sheet,
              QStringLiteral("Panels"), QStringLiteral("PNL"), QStringLiteral("Sheet"));
    work.cost(2, 101, QStringLiteral("L"), 601, QStringLiteral("Assembly"), 1.5, 45, QStringLiteral("Labor"),
              QStringLiteral("Shop"), QStringLiteral("UnDefined"), QStringLiteral("Hour"));
    work.cost(3, 102, QStringLiteral("C"), 501, QStringLiteral("Maple Ply 3/4"), 3, 120, sheet,
              QStringLiteral("Panels"), QStringLiteral("PNL"), QStringLiteral("Sheet"));
    work.cost(4, 102, QStringLiteral("C"), 502, QStringLiteral("Hinge"), 4, 10.25, QStringLiteral("Hardware"),
              QStringLiteral("Hinges"), QStringLiteral("HDW"), QStringLiteral("Each"));
    work.cost(5, 104, QStringLiteral("C"), 502, QStringLiteral("Hinge"), 2, 5.125, QStringLiteral("Hardware"),
              QStringLiteral("Hinges"), QStringLiteral("HDW"), QStringLiteral("Each"));
    work.cost(6, 201, QStringLiteral("C"), 501, QStringLiteral("Maple Ply 3/4"), 7, 280, sheet,
              QStringLiteral("Panels"), QStringLiteral("PNL"), QStringLiteral("Sheet"));
}

// Settings for the sample: three phases with links 10, 20 and 30, the first selected, and
// finished-end names ready for AutoFE.
inline TAppRec smithApp(const QString &inbox)
{
    TAppRec app;
    app.Inbox = inbox;
    app.FE_Left = QStringLiteral("Left Fin End");
    app.FE_Right = QStringLiteral("Right Fin End");
    app.Export.Phases = {TPhaseRec{QStringLiteral("01 Kitchen"), QStringLiteral("Kitchen"), 10, false},
                         TPhaseRec{QStringLiteral("02 Bath"), QStringLiteral("Bath"), 20, false},
                         TPhaseRec{QStringLiteral("03 Empty"), QStringLiteral("Nothing"), 30, false}};
    app.Export.PhaseCount = 3;
    app.Export.PhaseIndex = 0;
    app.Export.LinkPhs = 10;
    // The saved document is named from ExportName plus .xml in the inbox.
    app.Export.ExportName = QStringLiteral("Smith_Sons_01_Kitchen");
    return app;
}

// The project name feeds the log heading and the window caption.
inline TTakeoffRec smithTakeoff()
{
    TTakeoffRec env;
    env.ProjectName = QStringLiteral("Smith & Sons");
    env.ProjectShortName = QStringLiteral("SMITH01");
    env.ProjectPath = QStringLiteral("Q:\\Quantra\\Projects\\SMITH01");
    env.UserName = QStringLiteral("ADMIN");
    env.ProjectOpen = true;
    return env;
}

// Only contact slot 1 is filled.
inline TProjRec smithProjRec()
{
    TProjRec rec;
    rec.TableVer = QStringLiteral("2.1.0.4");
    rec.Contacts[1].Link = 7;
    rec.Contacts[1].Name = QStringLiteral("Smith Builders");
    rec.Contacts[1].MainContact = QStringLiteral("Jo Smith");
    rec.Contacts[1].Address = QStringLiteral("12 Main St.");
    rec.Contacts[1].Phone = QStringLiteral("555-0100");
    return rec;
}

// Records what the export window would show.
class RecordingView : public ExportRunView
{
public:
    // Clearing empties lines, so lines holds only what was logged since the run last cleared the
    // log.
    void clearLog() override { lines.clear(); }
    void logLine(const QString &line) override { lines.append(line); }
    void setCaption(const QString &text) override { caption = text; }
    void setProgressText(const QString &text) override { progressTexts.append(text); }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    // Every position is appended, so tests see the whole sequence, not only the last value.
    void setProgressPosition(int position) override { progressPositions.append(position); }
    void showError(const QString &message) override { errors.append(message); }

    QStringList lines;
    QString caption;
    QStringList progressTexts;
    // Stays -1 when the run never set a maximum.
    int progressMaximum = -1;
    QList<int> progressPositions;
    QStringList errors;
};

// A missing or unreadable file gives an empty array, so comparing it with a golden file fails the
// comparison.
inline QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// What a real XML parser (xmllint of libxml2) says of the .xml files under a folder, taken
// before the folder goes away.
struct XmlCheck
{
    QStringList files;
    bool lintMissing = false;
    QStringList problems;   // one per file xmllint rejects: the file and xmllint's complaint
};

// Subfolders are searched too; when no files are found lintMissing stays false, so a test that
// wrote nothing is not skipped.
inline XmlCheck checkXmlFiles(const QString &folder)
{
    XmlCheck check;
    QDirIterator it(folder, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        check.files.append(it.next());
    if (check.files.isEmpty())
        return check;

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        check.lintMissing = true;
        return check;
    }
    for (const QString &fileName : std::as_const(check.files)) {
        QProcess lint;
        // Merged channels let readAll capture xmllint's messages whichever stream it writes them
        // to.
        lint.setProcessChannelMode(QProcess::MergedChannels);
        // Without --schema xmllint checks only that each file is well-formed XML.
        lint.start(xmllint, {QStringLiteral("--noout"), fileName});
        // Each file gets 30 seconds; a timeout is recorded as that file's problem and the loop
        // moves on.
        if (!lint.waitForFinished(30000)) {
            check.problems.append(fileName + QStringLiteral(": xmllint did not finish: ") + lint.errorString());
            continue;
        }
        if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
            check.problems.append(fileName + QStringLiteral(": ") + QString::fromLocal8Bit(lint.readAll()));
    }
    return check;
}

} // namespace exportfixture

// Fails the test when xmllint rejects one of the checked files; skips it when files were
// written but xmllint is not installed (scripts/deps.sh installs it).
#define VERIFY_XML_WELL_FORMED(check)                                                              \
    do {                                                                                           \
        const exportfixture::XmlCheck &xmlCheck_ = (check);                                        \
        if (xmlCheck_.lintMissing)                                                                 \
            QSKIP("xmllint (libxml2-utils) is not installed: the written XML files go unchecked"); \
        QVERIFY2(xmlCheck_.problems.isEmpty(), qPrintable(xmlCheck_.problems.join(QLatin1Char('\n')))); \
    } while (false)
