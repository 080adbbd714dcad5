/*
 * Drives ExportRun in-process against working tables built by the fixture and checks the XML it
 * writes, what it shows through RecordingView, and its ExportRunResult. init builds a fresh
 * working folder, inbox, settings record and run before each test, pins the clock and locale,
 * swaps in an opener that returns true, and routes a copy of every written document into
 * m_written. Each test fills tables and switches settings, then calls runPhase, which sets the
 * phase link, clears the copy, runs the export and parses the copy into m_tree for project() and
 * the helpers to walk. cleanup has xmllint check any XML files left in the inbox, then deletes the
 * folders.
 */
#include "export/exportrun.h"
#include "testpaths.h"
#include "tst_exportsections_fixture.h"
#include "xmltree.h"
#include "db/query.h"

#include <QBuffer>
#include <QDir>
#include <QTest>

using namespace exportfixture;

namespace {

// Returned by the run's clock, so anything derived from the current time is the same on every run,
// as the byte-for-byte golden comparison needs.
const QDateTime FixedTime(QDate(2018, 3, 5), QTime(14, 7, 31));

// The five settings switches the tests vary, in the order the brace initialisers in the data rows
// fill them: material, labor, finished ends, flat locations, must-have export.
struct Switches
{
    bool incMaterial = false;
    bool incLabor = false;
    bool autoFE = false;
    bool flatLocation = false;
    bool mustHaveExport = false;
};

// Only these five fields change; everything else in the settings record keeps what init gave it.
void apply(TAppRec &app, const Switches &s)
{
    app.IncMaterial = s.incMaterial;
    app.IncLabor = s.incLabor;
    app.AutoFE = s.autoFE;
    app.FlatLocation = s.flatLocation;
    app.MustHaveExport = s.mustHaveExport;
}

// A null parent gives null, so nested calls such as child(child(project(), ...), ...) never
// dereference a missing section; the final pointer still needs checking before use.
const XmlElement *child(const XmlElement *parent, const QString &name)
{
    return parent ? parent->firstChildElement(name) : nullptr;
}

// Direct children only, in document order; a null parent gives an empty list, so counting a
// missing section yields zero.
QList<const XmlElement *> elementsNamed(const XmlElement *parent, const QString &name)
{
    QList<const XmlElement *> found;
    if (!parent)
        return found;
    for (const XmlElement *each : parent->childElements()) {
        if (each->name() == name)
            found.append(each);
    }
    return found;
}

} // namespace

// Registration lets Switches serve as a QTest data column.
Q_DECLARE_METATYPE(Switches)

class TstExportSections : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void matchesGoldenFile_data();
    void matchesGoldenFile();
    void logsEveryRowOfEverySection();
    void finishedEnds_data();
    void finishedEnds();
    void customFinishedEndNames();
    void emptyPhaseKeepsSectionParents();
    void productWithoutOptionsOrCostLines();
    void mustHaveExportDropsEveryLine();
    void bothCostSwitchesOffWriteNoLists();
    void progressFollowsProductRows_data();
    void progressFollowsProductRows();
    void valueNotAFiniteNumberIsAnError_data();
    void valueNotAFiniteNumberIsAnError();
    void failingQuerySetsAbortMark_data();
    void failingQuerySetsAbortMark();

private:
    // Defaults to link 10, the sample's kitchen phase; link 30 is the sample phase with no lines.
    ExportRunResult runPhase(int linkPhs = 10);
    // Needs a prior runPhase, because m_tree is null until then and is dereferenced here.
    const XmlElement *project() const;
    // The document the last run wrote, saved or not.
    QByteArray written() const { return m_written.data(); }

    // Recreated in init and released in cleanup, so each test starts with no working tables at
    // all.
    std::unique_ptr<WorkFolder> m_work;
    std::unique_ptr<QTemporaryDir> m_inbox;
    // Tests change its switches after the run is built, and logsEveryRowOfEverySection reads
    // Export.ExportCount back from it after a run.
    TAppRec m_app;
    // Reset by assignment in init before the run is built on it, so each test's recordings start
    // empty.
    RecordingView m_view;
    // Built in init after m_app and m_view are ready, and destroyed in cleanup before the working
    // folder whose session it holds.
    std::unique_ptr<ExportRun> m_run;
    // Receives the bytes of every written document, saved to the inbox or not; runPhase empties it
    // before each run.
    QBuffer m_written;
    // Parsed form of the last written copy; null until the first runPhase of a test.
    std::unique_ptr<XmlDocument> m_tree;
};

void TstExportSections::init()
{
    m_work = std::make_unique<WorkFolder>();
    m_inbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(m_inbox->isValid());
    m_app = smithApp(m_inbox->filePath(QStringLiteral("MVInbox")));
    m_view = RecordingView();
    // The run gets the settings record, the view and the working folder's session, which is bound
    // as TempAlias.
    m_run = std::make_unique<ExportRun>(m_app, m_view, m_work->session());
    m_run->setHeader(MakeExportHeader(m_app, smithTakeoff(), smithProjRec()));
    m_run->setClock([] { return FixedTime; });
    m_run->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_run->setOpener([](const QString &) { return true; });
    // Closing, emptying and reopening the buffer makes sure no bytes from the previous test remain
    // and the device is writable for the new run.
    m_written.close();
    m_written.setData(QByteArray());
    m_written.open(QIODevice::WriteOnly);
    m_run->setWrittenCopy(&m_written);
}

void TstExportSections::cleanup()
{
    // The inbox is read before anything is deleted, and the result is verified only afterwards,
    // because a failure or QSKIP in the macro returns from cleanup and the resets must already
    // have happened.
    const XmlCheck xml = m_inbox ? checkXmlFiles(m_inbox->path()) : XmlCheck();
    // The run goes before the working folder whose session it uses.
    m_run.reset();
    m_work.reset();
    m_inbox.reset();
    VERIFY_XML_WELL_FORMED(xml);
}

ExportRunResult TstExportSections::runPhase(int linkPhs)
{
    m_app.Export.LinkPhs = linkPhs;
    // Rewinding and clearing drop the previous run's bytes while the device stays open for this
    // run's copy.
    m_written.seek(0);
    m_written.buffer().clear();
    const ExportRunResult result = m_run->run();
    // The tree is rebuilt from the copy even when nothing was saved, so aborted and empty runs can
    // still be inspected.
    m_tree = readXmlTree(written());
    return result;
}

const XmlElement *TstExportSections::project() const
{
    return child(m_tree->documentElement(), QStringLiteral("Project"));
}

void TstExportSections::matchesGoldenFile_data()
{
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<Switches>("switches");
    // Each row pairs a test-data folder, whose expected.xml is the golden file, with the switches
    // that produce it; export-full, for instance, turns on everything except must-have export.
    QTest::newRow("all-switches-off") << "export-plain" << Switches{};
    QTest::newRow("costs-finished-ends-flat") << "export-full" << Switches{true, true, true, true, false};
    QTest::newRow("must-have-export") << "export-musthave" << Switches{true, false, true, false, true};
}

void TstExportSections::matchesGoldenFile()
{
    QFETCH(QString, caseName);
    QFETCH(Switches, switches);
    fillSmithProject(*m_work);
    apply(m_app, switches);

    const ExportRunResult result = runPhase();
    QVERIFY2(m_view.errors.isEmpty(), qPrintable(m_view.errors.join(QLatin1Char('\n'))));
    QVERIFY(!result.aborted);
    // The saved name is the inbox plus ExportName and .xml, and the result reports it in native
    // separators; the file on disk, not the copy, is compared with the golden file.
    const QString fileName = QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"));
    QCOMPARE(result.savedFile, QDir::toNativeSeparators(fileName));
    QCOMPARE(readFile(fileName), readFile(testpaths::testData(caseName + QStringLiteral("/expected.xml"))));
}

void TstExportSections::logsEveryRowOfEverySection()
{
    fillSmithProject(*m_work);
    // Material, labor and flat locations on, so every section including the cost lists is logged.
    apply(m_app, Switches{true, true, false, true, false});
    runPhase();

    // The log names locations by their plain names, also in a flattened outline, and leaves
    // out the line whose location is missing.
    const QStringList expected{
        "", "Project: Smith & Sons",
        "", "JobNumber: 01 Kitchen",
        "", "SpecificationGroups", "  Lost|None|None", "  Maple|None|None", "  Oak|Doors|None",
        "", "Locations", "  Building", "  Floor", "  Garage", "  Room",
        "", "PriceGroups", "  R0", "  R1", "  R1",
        "", "Products",
        "  Floor-Wall Cabinet & Trim", "    >> Replaced Export name with product name.",
        "  Room-Base Cabinet",
        "  Building-Tall Pantry",
        "", "Materials",
        "", "Labors",
        "", "Takeoff: Smith & Sons",
        "",
        "3\\3 Lines found",
        "** Export completed to:",
        QDir::toNativeSeparators(QDir(m_app.Inbox).filePath(QStringLiteral("Smith_Sons_01_Kitchen.xml"))),
    };
    // The whole log is compared line by line, blank separators included. Phase 10 has four lines,
    // one at a missing location, which leaves three products and gives 3\3 Lines found. Price
    // groups show R1 twice because the two R1 lines carry different revision links.
    QCOMPARE(m_view.lines, expected);
    // The run writes the export count back into the settings record.
    QCOMPARE(m_app.Export.ExportCount, 3);
    // The caption carries the project name from the takeoff record.
    QCOMPARE(m_view.caption, QStringLiteral("Exporting - Smith & Sons"));
}

void TstExportSections::finishedEnds_data()
{
    // With AutoFE on, an XFE value is cut toward zero and mapped: 1 sets only the left end, 2
    // both, while 0, 3 and negatives set neither. For example 1.9 cuts to 1, giving Left 1, Right
    // 0. The option becomes two prompts named from FE_Left and FE_Right; lower-case xfe and other
    // codes keep their own name and value.
    QTest::addColumn<bool>("autoFE");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("optValue");
    QTest::addColumn<QStringList>("prompts");   // name=value per Prompt

    QTest::newRow("none") << true << "XFE" << 0.0 << QStringList{"Left Fin End=0", "Right Fin End=0"};
    QTest::newRow("one") << true << "XFE" << 1.0 << QStringList{"Left Fin End=1", "Right Fin End=0"};
    QTest::newRow("one-point-nine-cuts-to-one") << true << "XFE" << 1.9 << QStringList{"Left Fin End=1", "Right Fin End=0"};
    QTest::newRow("two") << true << "XFE" << 2.0 << QStringList{"Left Fin End=1", "Right Fin End=1"};
    QTest::newRow("two-and-a-half") << true << "XFE" << 2.5 << QStringList{"Left Fin End=1", "Right Fin End=1"};
    QTest::newRow("three") << true << "XFE" << 3.0 << QStringList{"Left Fin End=0", "Right Fin End=0"};
    QTest::newRow("negative") << true << "XFE" << -1.0 << QStringList{"Left Fin End=0", "Right Fin End=0"};
    QTest::newRow("minus-point-five-cuts-to-zero") << true << "XFE" << -0.5 << QStringList{"Left Fin End=0", "Right Fin End=0"};
    QTest::newRow("auto-off-keeps-xfe") << false << "XFE" << 2.0 << QStringList{"XFE=2"};
    QTest::newRow("lower-case-is-plain") << true << "xfe" << 1.0 << QStringList{"xfe=1"};
    QTest::newRow("other-code") << true << "Shelves" << 2.5 << QStringList{"Shelves=2.5"};
}

void TstExportSections::finishedEnds()
{
    QFETCH(bool, autoFE);
    QFETCH(QString, code);
    QFETCH(double, optValue);
    QFETCH(QStringList, prompts);

    // One line at one location with a single option carrying the row's code and value.
    m_work->create();
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                {"ITEM", "Base"}, {"EXPORT", "B"}});
    m_work->option(7, 1, code, optValue);
    m_app.AutoFE = autoFE;
    runPhase();

    const XmlElement *product = child(child(project(), QStringLiteral("Products")), QStringLiteral("Product"));
    QStringList written;
    // Each Prompt becomes Name=Value in document order, so the left-before-right order is checked
    // as well.
    for (const XmlElement *prompt : elementsNamed(child(product, QStringLiteral("Prompts")), QStringLiteral("Prompt")))
        written.append(prompt->attribute(QStringLiteral("Name")) + QLatin1Char('=')
                       + child(prompt, QStringLiteral("Value"))->text());
    QCOMPARE(written, prompts);
}

void TstExportSections::customFinishedEndNames()
{
    m_work->create();
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                {"ITEM", "Base"}, {"EXPORT", "B"}});
    m_work->option(7, 1, QStringLiteral("XFE"), 1);
    m_app.AutoFE = true;
    m_app.FE_Left = QStringLiteral("FinL");
    m_app.FE_Right = QString();   // stored empty: the prompt goes out without a name
    // Value 1 sets only the left end, so FinL carries 1 and the unnamed right prompt 0.
    runPhase();

    const QByteArray bytes = written();
    // The exact bytes are matched, indentation and CRLF included, so the empty name must appear as
    // an empty Name attribute rather than be dropped.
    QVERIFY2(bytes.contains("        <Prompts>\r\n"
                            "          <Prompt Name=\"FinL\">\r\n"
                            "            <Value>1</Value>\r\n"
                            "          </Prompt>\r\n"
                            "          <Prompt Name=\"\">\r\n"
                            "            <Value>0</Value>\r\n"
                            "          </Prompt>\r\n"
                            "        </Prompts>\r\n"),
             bytes.constData());
}

void TstExportSections::emptyPhaseKeepsSectionParents()
{
    fillSmithProject(*m_work);
    apply(m_app, Switches{true, true, false, false, false});
    // Phase 30 has no takeoff lines, so each product-derived section is written as an
    // empty-element tag while Locations still has content.
    const ExportRunResult result = runPhase(30);

    const QByteArray bytes = written();
    QVERIFY2(bytes.contains("    <SpecificationGroups/>\r\n    <Locations>\r\n"), bytes.constData());
    QVERIFY2(bytes.contains("    <PriceGroups/>\r\n    <Products/>\r\n    <Materials/>\r\n    <Labors/>\r\n  </Project>\r\n"),
             bytes.constData());
    // Every location of the project, used in the phase or not.
    QCOMPARE(elementsNamed(child(project(), QStringLiteral("Locations")), QStringLiteral("Location")).size(), 4);
    // With nothing exported no file is saved and the inbox stays empty, yet the run does not count
    // as aborted; the log ends in the three-line warning.
    QCOMPARE(result.exportCount, 0);
    QCOMPARE(result.productRows, 0);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(!result.aborted);
    QCOMPARE(m_view.lines.mid(m_view.lines.size() - 3),
             (QStringList{"Warning", " No Items found", " - or missing Export codes"}));
    QVERIFY(QDir(m_app.Inbox).isEmpty());
}

void TstExportSections::productWithoutOptionsOrCostLines()
{
    // The line gets only the columns inserted here; every other column is NULL.
    m_work->create();
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                {"ITEM", "Base"}, {"EXPORT", "B"}});
    m_app.IncMaterial = true;
    m_app.IncLabor = true;
    runPhase();

    // NULL numbers read as 0, NULL texts give start and end tag, empty lists an empty-element tag.
    const QByteArray bytes = written();
    // ItemNumber comes from LINEID, FileName from ITEM and the Name attribute from the EXPORT
    // code; with both cost switches on, the product's own empty cost lists are still written.
    QVERIFY2(bytes.contains("      <Product Name=\"B\">\r\n"
                            "        <Quantity>0</Quantity>\r\n"
                            "        <Height>0</Height>\r\n"
                            "        <Width>0</Width>\r\n"
                            "        <Depth>0</Depth>\r\n"
                            "        <ItemNumber>7</ItemNumber>\r\n"
                            "        <Comment></Comment>\r\n"
                            "        <FileName>Base</FileName>\r\n"
                            "        <PictureName></PictureName>\r\n"
                            "        <LinkIDSpecificationGroup></LinkIDSpecificationGroup>\r\n"
                            "        <LinkIDLocation>1</LinkIDLocation>\r\n"
                            "        <LinkIDPriceGroup></LinkIDPriceGroup>\r\n"
                            "        <Prompts/>\r\n"
                            "        <Materials/>\r\n"
                            "        <Labors/>\r\n"
                            "      </Product>\r\n"),
             bytes.constData());
}

void TstExportSections::mustHaveExportDropsEveryLine()
{
    m_work->create();
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    // Neither line has an EXPORT value, so under MustHaveExport both are discarded.
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1}, {"ITEM", "Base"}});
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 8}, {"LINK_PHS", 10}, {"LINK_LOC", 1}, {"ITEM", "Wall"}});
    m_work->cost(1, 7, QStringLiteral("C"), 501, QStringLiteral("Ply"), 2, 10, QStringLiteral("Lib"),
                 QStringLiteral("Cat"), QStringLiteral("PNL"), QStringLiteral("Sheet"));
    m_app.MustHaveExport = true;
    m_app.IncMaterial = true;
    const ExportRunResult result = runPhase();

    QCOMPARE(result.exportCount, 0);
    // productRows counts the two rows read, exportCount the zero rows written.
    QCOMPARE(result.productRows, 2);
    QVERIFY(result.savedFile.isEmpty());
    QVERIFY(elementsNamed(child(project(), QStringLiteral("Products")), QStringLiteral("Product")).isEmpty());
    // The totals still count the discarded line's material.
    const XmlElement *material = child(child(project(), QStringLiteral("Materials")), QStringLiteral("Material"));
    QVERIFY(material);
    // The material list totals the cost line's quantity of 2 although its product was discarded.
    QCOMPARE(child(material, QStringLiteral("Qty"))->text(), QStringLiteral("2"));
    const int products = int(m_view.lines.indexOf(QStringLiteral("Products")));
    QCOMPARE(m_view.lines.mid(products + 1, 4),
             (QStringList{"  Room-Base", "    DISCARDED - Prodcut Export missing",
                          "  Room-Wall", "    DISCARDED - Prodcut Export missing"}));
    QCOMPARE(m_view.lines.mid(m_view.lines.size() - 3),
             (QStringList{"Warning", " No Items found", " - or missing Export codes"}));
}

void TstExportSections::bothCostSwitchesOffWriteNoLists()
{
    fillSmithProject(*m_work);
    // Both cost switches are off after init, so the lists and their log headings are left out
    // entirely, unlike the empty-element tags written when a switch is on.
    runPhase();
    const QByteArray bytes = written();
    QVERIFY(!bytes.contains("<Materials"));
    QVERIFY(!bytes.contains("<Labors"));
    QVERIFY(!m_view.lines.contains(QStringLiteral("Materials")));
    QVERIFY(!m_view.lines.contains(QStringLiteral("Labors")));
}

void TstExportSections::progressFollowsProductRows_data()
{
    QTest::addColumn<bool>("summaries");
    QTest::newRow("products-only") << false;
    // The material and labor summaries each get a share of the bar after the products.
    QTest::newRow("with-summaries") << true;
}

void TstExportSections::progressFollowsProductRows()
{
    QFETCH(bool, summaries);
    fillSmithProject(*m_work);
    m_app.MustHaveExport = true;
    m_app.IncMaterial = summaries;
    m_app.IncLabor = summaries;
    runPhase();

    // Folder is the first progress text and moves no position; each product row then gets n/total
    // with its location-item label.
    const QStringList products{"Folder", "1/3 Floor-Wall Cabinet & Trim", "2/3 Room-Base Cabinet",
                               "3/3 Building-Tall Pantry"};
    if (!summaries) {
        QCOMPARE(m_view.progressMaximum, 3);
        // Every row moves the bar, the discarded one too.
        QCOMPARE(m_view.progressPositions, (QList<int>{1, 2, 3}));
        QCOMPARE(m_view.progressTexts, products);
        return;
    }
    // Three product rows plus one step each for the material and labor summaries: 3 + 2 = 5.
    QCOMPARE(m_view.progressMaximum, 5);
    QCOMPARE(m_view.progressPositions, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(m_view.progressTexts, (products + QStringList{"Materials of the phase", "Labor of the phase"}));
}

void TstExportSections::valueNotAFiniteNumberIsAnError_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged");
    // Each row damages the tables with raw SQL after they are filled and names the exact log line
    // expected; 1e308 * 10 exceeds the double range and so stores an infinity.
    QTest::newRow("cost-is-text") << "UPDATE xTkCosts SET COST = \"12,50 EUR\""
                                  << "    ERROR - Cost of Material \"Ply\" of the product Room-Base (line 7) is not a "
                                     "finite number (12,50 EUR)";
    QTest::newRow("quantity-infinite") << "UPDATE xTkItems SET QTY = 1e308 * 10"
                                       << "    ERROR - Quantity of Room-Base (line 7) is not a finite number (INF)";
    QTest::newRow("option-infinite") << "UPDATE xTkOptions SET OPTVALUE = -1e308 * 10"
                                     << "    ERROR - Prompt XW of Room-Base (line 7) is not a finite number (-INF)";
    // Each line is a number; their total is not.
    QTest::newRow("total-overflows") << "UPDATE xTkCosts SET COST = 1e308"
                                     << "    ERROR - Cost of the total Material \"Ply\" is not a finite number (INF)";
}

void TstExportSections::valueNotAFiniteNumberIsAnError()
{
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    m_work->create();
    m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                {"ITEM", "Base"}, {"EXPORT", "B"}, {"QTY", 2}});
    m_work->option(7, 1, QStringLiteral("XW"), 600);
    // Two identical cost lines, so the total of the overflow row adds two values.
    for (int id : {1, 2})
        m_work->cost(id, 7, QStringLiteral("C"), 501, QStringLiteral("Ply"), 2, 10, QStringLiteral("Lib"),
                     QStringLiteral("Cat"), QStringLiteral("PNL"), QStringLiteral("Sheet"));
    {
        // The damage goes through the same alias the export reads from.
        db::Query update(m_work->session());
        update.setDatabaseName(QStringLiteral("TempAlias"));
        update.SQL() = QStringList{damage};
        update.ExecSQL();
    }
    m_app.IncMaterial = true;
    const ExportRunResult result = runPhase(10);

    QVERIFY2(m_view.lines.contains(logged), qPrintable(m_view.lines.join(QLatin1Char('\n'))));
    // A value that is not a finite number aborts the run without saving, and neither the raw text
    // nor INF reaches the document copy.
    QVERIFY(result.aborted);
    QVERIFY(result.savedFile.isEmpty());
    const QByteArray bytes = written();
    QVERIFY(!bytes.contains("INF"));
    QVERIFY(!bytes.contains("EUR"));
}

void TstExportSections::failingQuerySetsAbortMark_data()
{
    // Each row leaves out one working table and lists, in order, the queries expected to report an
    // open error.
    QTest::addColumn<QStringList>("tables");        // the working tables that exist
    QTest::addColumn<QStringList>("failedQueries");

    QTest::newRow("no-options-table") << QStringList{"XLOCATION", "XTKITEMS", "XTKCOSTS"}
                                      << QStringList{"qryProdItems"};
    QTest::newRow("no-cost-table") << QStringList{"XLOCATION", "XTKITEMS", "XTKOPTIONS"}
                                   << QStringList{"qryProdItems", "qryAllMaterials"};
    QTest::newRow("no-location-table") << QStringList{"XTKITEMS", "XTKOPTIONS", "XTKCOSTS"}
                                       << QStringList{"qryLocations", "qryProdItems"};
    QTest::newRow("no-item-table") << QStringList{"XLOCATION", "XTKOPTIONS", "XTKCOSTS"}
                                   << QStringList{"qrySpecs", "qryPriceGrps", "qryProdItems", "qryAllMaterials"};
}

void TstExportSections::failingQuerySetsAbortMark()
{
    QFETCH(QStringList, tables);
    QFETCH(QStringList, failedQueries);

    // create makes only the listed tables, and rows go only into those that exist.
    m_work->create(tables);
    if (tables.contains(QStringLiteral("XLOCATION")))
        m_work->location(1, 0, QStringLiteral("Room"), QStringLiteral("Room"));
    if (tables.contains(QStringLiteral("XTKITEMS"))) {
        m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 7}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                    {"ITEM", "Base"}, {"EXPORT", "B"}});
        m_work->insert(QStringLiteral("XTKITEMS"), {{"LINEID", 8}, {"LINK_PHS", 10}, {"LINK_LOC", 1},
                                                    {"ITEM", "Wall"}, {"EXPORT", "W"}});
    }
    m_app.IncMaterial = true;
    const ExportRunResult result = runPhase();

    QStringList failed;
    for (const QString &error : std::as_const(m_view.errors)) {
        QVERIFY2(error.startsWith(QStringLiteral("Error opening ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("\r\n")), qPrintable(error));
        // Each error starts with the 14-character prefix "Error opening " and then the query name
        // up to the first CRLF; mid(14) keeps just that name.
        failed.append(error.section(QStringLiteral("\r\n"), 0, 0).mid(14));
    }
    QCOMPARE(failed, failedQueries);
    QVERIFY(result.aborted);
    QVERIFY(m_run->isAborted());
    QVERIFY(result.savedFile.isEmpty());
    // An aborted run may never create the inbox, so a missing folder passes as well as an empty
    // one.
    QVERIFY(!QDir(m_app.Inbox).exists() || QDir(m_app.Inbox).isEmpty());
    // shownPath names the inbox in native separators even though nothing was saved.
    QCOMPARE(result.shownPath, QDir::toNativeSeparators(m_app.Inbox));
    // The sections after a failing one still ran, and the document ends with Takeoff.
    QVERIFY(child(project(), QStringLiteral("Materials")));
    QVERIFY(child(m_tree->documentElement(), QStringLiteral("Takeoff")));
}

QTEST_GUILESS_MAIN(TstExportSections)
#include "tst_exportsections.moc"
