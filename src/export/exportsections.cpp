/*
 * Writes the phase-specific sections of an export document from nine prepared queries:
 * specification groups, locations, price groups, products with their prompts and cost lines, and
 * the phase's material and labor totals. The constructor points each query at the database and its
 * SQL, and builders() hands the six section writers to the document builder in a fixed order. Each
 * writer opens its element with ElementScope, reads rows through ExportRows and writes through
 * XmlWriter inside guarded. A failure closes what the section opened, reports the query's name
 * through fail() and sets the abort mark, and the sections after it still write. reset() clears
 * the abort mark, the progress counters and the exported lines before a run.
 */
#include "export/exportsections.h"

#include <QScopeGuard>

#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "export/exportrunview.h"
#include "export/valuetext.h"
#include "export/exportrows.h"
#include "db/field.h"
#include "export/xmlwriter.h"

#include <charconv>
#include <optional>
#include <type_traits>
#include <cmath>
#include <exception>

namespace {

// Distinct specifications of one phase; :Phs is bound by rows.run(m_phase.LinkPhs).
const QStringList SpecsSql{
    QStringLiteral("SELECT DISTINCT T.SPECIFICATION"),
    QStringLiteral("FROM xtkitems.db AS T"),
    QStringLiteral("WHERE T.Link_phs=:Phs"),
    QStringLiteral("ORDER BY  T.SPECIFICATION "),
};

// No phase filter: every location in the table is listed, ordered by name, whether or not the
// phase uses it.
const QStringList LocationsSql{
    QStringLiteral("SELECT DISTINCT L.Location, L.Link_loc, L.Parent, L.Drawing, L.Section, L.Scope, L.WidePath"),
    QStringLiteral("FROM xlocation.db AS L"),
    QStringLiteral("ORDER BY  L.location"),
};

// Distinct revisions of the phase, each with its title and link; these become the PriceGroups.
const QStringList PriceGrpsSql{
    QStringLiteral("SELECT DISTINCT T.REVISION, T.REVISIONTITLE, T.LINK_REV"),
    QStringLiteral("FROM xtkitems.db AS T"),
    QStringLiteral("WHERE T.Link_phs=:Phs"),
    QStringLiteral("ORDER BY  T.REVISION "),
};

// An inner join, so a takeoff line whose Link_loc matches no location is not read at all. The
// ORDER BY sets the order of the products in the document, in the log and on the progress bar.
const QStringList ProdItemsSql{
    QStringLiteral("SELECT T.Specification, L.Location, T.Link_loc, T.Lineid, T.Item, T.Export, T.SectionName,"),
    QStringLiteral("T.Qty, T.Width, T.Height, T.Depth, T.Comments,"),
    QStringLiteral(" T.Link_phs, T.Phase, T.Link_rev, T.Revision, T.Category, T.Library"),
    QStringLiteral("FROM xlocation.db AS L JOIN xtkitems.db As T ON L.link_loc=T.Link_loc"),
    QStringLiteral("WHERE T.Link_phs=:Phs"),
    QStringLiteral("ORDER BY T.Specification, L.Location, T.Item"),
};

// Prompts follow the option table's key order; saying so keeps it from depending on how the
// engine reaches the rows.
const QStringList ProdOptionsSql{
    QStringLiteral("SELECT  *"),
    QStringLiteral("FROM xtkoptions AS O"),
    QStringLiteral("WHERE O.lineid=:LineId"),
    QStringLiteral("ORDER BY O.OptId"),
};

// Material lines (GrpType "C") of one takeoff line; :LineId is bound once per product.
const QStringList ProdMaterialSql{
    QStringLiteral("SELECT M.Library, M.Category, M.CatExport, M.Qty, M.Uom, M.Desct, M.Cost, M.Link_cost as LinkId"),
    QStringLiteral("FROM xtkCosts.db As M"),
    QStringLiteral("WHERE (M.link_takeoffprd=:LineId)"),
    QStringLiteral(" AND (M.GrpType=\"C\")"),
    QStringLiteral("ORDER BY M.Library, M.Category, M.Desct"),
};

// Labor lines (GrpType "L") of one takeoff line, in the same shape as the material query so one
// CostColumns serves both.
const QStringList ProdLaborSql{
    QStringLiteral("SELECT L.Library, L.Category, L.CatExport, L.Qty, L.Uom, L.Desct, L.Cost, L.Link_cost as LinkId"),
    QStringLiteral("FROM xtkCosts.db As L"),
    QStringLiteral("WHERE (L.link_takeoffprd=:LineId)"),
    QStringLiteral(" AND (L.GrpType=\"L\")"),
    QStringLiteral("ORDER BY L.Library, L.Category, L.Desct"),
};

// The totals come in the order of their grouping columns, so two exports of the same phase
// list them alike.
QStringList allCostsSql(const QString &grpType)
{
    // Sums Qty and Cost over every cost line of the phase that shares library, category, cost
    // code, description, unit and cost link. grpType is pasted into the text, and the constructor
    // only passes "C" or "L". For example, two material lines of one group with Qty 2 and 3 give a
    // single row with SumQty 5.
    return {
        QStringLiteral("SELECT M.Library, M.Category, M.CatExport, SUM(M.Qty) as SumQty, M.Uom, M.Desct, Sum(M.Cost) as SumCost, M.Link_cost as LinkId, T.Link_Phs"),
        QStringLiteral("FROM xTkItems AS T JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd"),
        QStringLiteral("WHERE (M.GrpType=\"%1\") AND (T.Link_Phs=:Phs)").arg(grpType),
        QStringLiteral("GROUP BY M.Library, M.Category, M.CatExport, M.Desct, M.Uom, M.Link_cost, T.Link_Phs"),
        QStringLiteral("ORDER BY M.Library, M.Category, M.CatExport, M.Desct, M.Uom, M.Link_cost"),
    };
}

// Runs one section's reading and writing; any failure ends up in fail() with the query's name.
template<typename Body, typename Fail>
void guarded(Body body, Fail fail)
{
    // Only Failure and std::exception reach fail(); an exception of any other type leaves the
    // section and passes to the caller.
    try {
        body();
    } catch (const Failure &failure) {
        fail(failure.message());
    } catch (const std::exception &error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
}

// The name must be a Latin-1 literal, since the view keeps only the pointer.
QLatin1StringView L(const char *name)
{
    return QLatin1StringView(name);
}

// Integer text without a QString on the way.
void writeInteger(XmlWriter &writer, QLatin1StringView name, qint64 value)
{
    // A qint64 needs at most 20 characters, sign included, so 24 always holds it and to_chars
    // cannot run out of room.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    writer.textElementAscii(name, QByteArrayView(digits, end - digits));
}

} // namespace

// Keeps references to settings, phase, view and session, so all four must outlive the sections.
ExportSections::ExportSections(const ExportSettings &settings, TExportRec &phase, ExportRunView &view,
                               db::Session &session, const QString &databaseName)
    : qrySpecs(session)
    , qryLocations(session)
    , qryPriceGrps(session)
    , qryProdItems(session)
    , qryProdOptions(session)
    , qryProdMaterial(session)
    , qryProdLabor(session)
    , qryAllMaterials(session)
    , qryAllLabors(session)
    , m_settings(settings)
    , m_phase(phase)
    , m_view(view)
    , m_session(session)
{
    // The total queries get their text from allCostsSql here, one for materials ("C") and one for
    // labor ("L").
    const std::pair<db::Query *, QStringList> queries[] = {
        {&qrySpecs, SpecsSql},
        {&qryLocations, LocationsSql},
        {&qryPriceGrps, PriceGrpsSql},
        {&qryProdItems, ProdItemsSql},
        {&qryProdOptions, ProdOptionsSql},
        {&qryProdMaterial, ProdMaterialSql},
        {&qryProdLabor, ProdLaborSql},
        {&qryAllMaterials, allCostsSql(QStringLiteral("C"))},
        {&qryAllLabors, allCostsSql(QStringLiteral("L"))},
    };
    // Every query reads the same named database; ExportRun passes "TempAlias" unless told
    // otherwise.
    for (const auto &[query, sql] : queries) {
        query->setDatabaseName(databaseName);
        query->setSQL(sql);
    }
}

// Must come before each run: fail() and checkedNumber only ever set m_aborted, and GetProducts
// appends to m_exportedLines. m_phase.ExportCount is not touched here.
void ExportSections::reset()
{
    m_aborted = false;
    m_productRows = 0;
    m_summaryShare = 0;
    m_progressAt = 0;
    m_exportedLines.clear();
}

// The order here is the order of the sections in the document. Each lambda captures this, so the
// sections must outlive the builders.
std::vector<ExportDocumentBuilder::SectionBuilder> ExportSections::builders()
{
    return {
        [this](XmlWriter &writer) { GetSpecGroups(writer); },
        [this](XmlWriter &writer) { GetLocations(writer); },
        [this](XmlWriter &writer) { GetPriceGroups(writer); },
        [this](XmlWriter &writer) { GetProducts(writer); },
        [this](XmlWriter &writer) { GetMaterials(writer); },
        [this](XmlWriter &writer) { GetLabors(writer); },
    };
}

void ExportSections::log(const QString &line)
{
    m_view.logLine(line);
}

// The message reads "Error opening <query>", a line break, then the cause. It goes to the debug
// log and to the view, and the abort mark is set. The run goes on with the next section.
void ExportSections::fail(const QString &queryName, const QString &message)
{
    const QString shown = QStringLiteral("Error opening ") + queryName + QStringLiteral("\r\n") + message;
    DebugLog(shown);
    m_aborted = true;
    m_view.showError(shown);
}

// Without a callback a run is never cancelled.
void ExportSections::checkCancel() const
{
    if (m_cancelled && m_cancelled())
        throw ExportCancelled();
}

// A section's element stays open while its rows are written; a failure part-way closes what
// the section opened, so the document stays whole and the sections after it write in place.
namespace {

// Records the writer's depth before opening, then ends every element deeper than that on close,
// including any left open by a row that failed part-way. For example, at depth 2 it opens
// Locations (depth 3); a failure inside a Location (depth 4) makes close end both and return to 2.
// A second close does nothing, because the loop checks the depth.
class ElementScope
{
public:
    ElementScope(XmlWriter &writer, QLatin1StringView name)
        : m_writer(writer)
        , m_depth(writer.depth())
    {
        writer.startElement(name);
    }
    ~ElementScope() { close(); }
    void close()
    {
        while (m_writer.depth() > m_depth)
            m_writer.endElement();
    }

private:
    XmlWriter &m_writer;
    int m_depth;
};

} // namespace

// Writes one empty SpecificationGroup per distinct specification, named by its UTF-8 text as read.
void ExportSections::GetSpecGroups(XmlWriter &writer)
{
    log(QString());
    log(QStringLiteral("SpecificationGroups"));
    // Opened outside guarded so the failure handler can close it before the error is shown.
    ElementScope groups(writer, L("SpecificationGroups"));
    guarded(
        [&] {
            ExportRows rows(qrySpecs, m_session);
            const int specification = rows.column(L("Specification"));
            rows.run(m_phase.LinkPhs);
            QByteArray scratch;
            while (rows.next()) {
                const QByteArrayView name = rows.utf8(specification, scratch);
                log(QStringLiteral("  ") + QString::fromUtf8(name));
                writer.startElement(L("SpecificationGroup"));
                writer.attributeUtf8(L("Name"), name);
                writer.endElement();
            }
        },
        [&](const QString &message) {
            // Closing first keeps the document balanced before the user is told, and the sections
            // after it write in place.
            groups.close();
            fail(QStringLiteral("qrySpecs"), message);
        });
}

// Writes one Location per row with its link, its parent, and its drawing, section and scope texts.
void ExportSections::GetLocations(XmlWriter &writer)
{
    log(QString());
    log(QStringLiteral("Locations"));
    ElementScope locations(writer, L("Locations"));
    guarded(
        [&] {
            ExportRows rows(qryLocations, m_session);
            const int location = rows.column(L("Location"));
            const int widePath = rows.column(L("WidePath"));
            const int link = rows.column(L("Link_loc"));
            const int parent = rows.column(L("Parent"));
            const int drawing = rows.column(L("Drawing"));
            const int section = rows.column(L("Section"));
            const int scope = rows.column(L("Scope"));
            rows.run();
            QByteArray scratch;
            while (rows.next()) {
                const QString name = rows.text(location);
                log(QStringLiteral("  ") + name);
                writer.startElement(L("Location"));
                // A flattened outline names each location by its full path, all at the top level.
                if (m_settings.FlatLocation)
                    writer.attributeUtf8(L("Name"), rows.utf8(widePath, scratch));
                else
                    writer.attribute(L("Name"), name);
                // LinkID is the location's own Link_loc key.
                writeInteger(writer, L("LinkID"), rows.integer(link));
                // LinkIDParent is always written. It is left empty in a flattened outline and when
                // the parent is 0 or less, so a parent of 17 gives "17" only when FlatLocation is
                // off.
                writer.startElement(L("LinkIDParent"));
                const int parentLink = db::valueAsInteger(rows.value(parent), QStringLiteral("Parent"));
                if (!m_settings.FlatLocation && parentLink > 0)
                    writer.textAscii(QByteArray::number(parentLink));
                writer.endElement();
                writer.textElementUtf8(L("Drawing"), rows.utf8(drawing, scratch));
                writer.textElementUtf8(L("Section"), rows.utf8(section, scratch));
                writer.textElementUtf8(L("Scope"), rows.utf8(scope, scratch));
                writer.endElement();
            }
        },
        [&](const QString &message) {
            locations.close();
            fail(QStringLiteral("qryLocations"), message);
        });
}

// Writes one PriceGroup per distinct revision of the phase, with its link number and title.
void ExportSections::GetPriceGroups(XmlWriter &writer)
{
    log(QString());
    log(QStringLiteral("PriceGroups"));
    ElementScope groups(writer, L("PriceGroups"));
    guarded(
        [&] {
            ExportRows rows(qryPriceGrps, m_session);
            const int revision = rows.column(L("Revision"));
            const int link = rows.column(L("Link_Rev"));
            const int title = rows.column(L("RevisionTitle"));
            rows.run(m_phase.LinkPhs);
            QByteArray scratch;
            while (rows.next()) {
                const QByteArrayView name = rows.utf8(revision, scratch);
                log(QStringLiteral("  ") + QString::fromUtf8(name));
                writer.startElement(L("PriceGroup"));
                writer.attributeUtf8(L("Name"), name);
                // Here LinkIDPriceGroup carries the revision's link number, while each product
                // carries the revision's name under the same element.
                writeInteger(writer, L("LinkIDPriceGroup"), rows.integer(link));
                writer.textElementUtf8(L("Title"), rows.utf8(title, scratch));
                writer.endElement();
            }
        },
        [&](const QString &message) {
            groups.close();
            fail(QStringLiteral("qryPriceGrps"), message);
        });
}

// Slow path for a value that ExportRows could not read as a finite number. Invalid or null values
// go to numberText as they are. Numeric types are converted directly, and any other type is read
// as trimmed text. So " 12.5 " gives 12.5, while "abc" or an infinite double is rejected.
QString ExportSections::checkedNumber(const QVariant &value, const QString &element, const QString &owner)
{
    if (!value.isValid() || value.isNull())
        return numberText(value);
    bool isNumber = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        number = value.toDouble(&isNumber);
        break;
    default:
        // A text in a number column: only a plain number counts, never a blank or a word.
        number = value.toString().trimmed().toDouble(&isNumber);
        break;
    }
    // isfinite also rejects NaN and infinity coming from real double columns, not only bad text.
    if (isNumber && std::isfinite(number))
        return numberText(number);
    // A double is shown through numberText so the log names the non-finite value; anything else is
    // shown as its text.
    const QString shown = value.typeId() == QMetaType::Double ? numberText(value.toDouble()) : value.toString();
    const QString line = QStringLiteral("    ERROR - %1 of %2 is not a finite number (%3)").arg(element, owner, shown);
    log(line);
    DebugLog(QStringLiteral("Export: ") + line.trimmed());
    // The run keeps writing, with this element left empty, but the abort mark means no file is
    // named for it.
    m_aborted = true;
    return QString();
}

// The fast path formats a finite number in a stack buffer without a QString. Only otherwise does
// it build the element and owner texts for checkedNumber. Element may be a plain string or a
// callable, and owner is always called, so a prompt's name is composed only when there is an error
// to report.
template<typename Element, typename Owner>
void ExportSections::writeNumber(XmlWriter &writer, QLatin1StringView name, const ExportRows &rows, int column,
                                 const Element &element, const Owner &owner)
{
    double number = 0;
    if (rows.number(column, number) && std::isfinite(number)) {
        char text[NumberTextSize];
        writer.textElementAscii(name, QByteArrayView(text, numberChars(number, text)));
        return;
    }
    if constexpr (std::is_invocable_v<Element>)
        writer.textElement(name, checkedNumber(rows.value(column), element(), owner()));
    else
        writer.textElement(name, checkedNumber(rows.value(column), element, owner()));
}

// A product as an error message names it, with its takeoff line; made only for a message.
struct ExportSections::ProductName
{
    // Holds references to the caller's strings, so it may live only as long as the loop iteration
    // that made it.
    const QString &location;
    const QString &item;
    int lineId;

    QString operator()() const
    {
        return QStringLiteral("%1-%2 (line %3)").arg(location, item, integerText(lineId));
    }
};

struct ExportSections::PromptColumns
{
    // Column indexes are looked up once and reused for every product's options.
    explicit PromptColumns(ExportRows &rows)
        : exportCode(rows.column(QLatin1StringView("Export")))
        , optValue(rows.column(QLatin1StringView("OptValue")))
    {
    }
    int exportCode, optValue;
};

// Writes a Prompts element for every exported product, even when its takeoff line has no options,
// running the option query once for lineId.
void ExportSections::writePrompts(XmlWriter &writer, ExportRows &options, const PromptColumns &columns, int lineId,
                                  const ProductName &product)
{
    const int exportCode = columns.exportCode;
    const int optValue = columns.optValue;
    ElementScope prompts(writer, L("Prompts"));
    options.run(lineId);
    QByteArray scratch;
    while (options.next()) {
        const QByteArrayView code = options.utf8(exportCode, scratch);
        // With AutoFE on, the option coded XFE becomes two prompts named by the FE_Left and
        // FE_Right settings instead of one prompt called XFE.
        if (m_settings.AutoFE && code == QByteArrayView("XFE")) {
            // The takeoff counts finished ends per unit (0, 1 or 2); MicroManager wants one
            // flag per end, and a single finished end goes to the left.
            double value = 0;
            // When the value is not read directly as a number, valueAsFloat converts it, for
            // example from text.
            if (!options.number(optValue, value))
                value = db::valueAsFloat(options.value(optValue), QStringLiteral("OptValue"));
            // Truncation decides the ends. For example, 1.7 gives 1, which sets left only; 2 sets
            // both; 0, 3 or -1 set neither.
            const double ends = std::trunc(value);
            const bool left = ends == 1 || ends == 2;
            const bool right = ends == 2;
            writer.startElement(L("Prompt"));
            writer.attribute(L("Name"), m_settings.FE_Left);
            writer.textElementAscii(L("Value"), left ? "1" : "0");
            writer.endElement();
            writer.startElement(L("Prompt"));
            writer.attribute(L("Name"), m_settings.FE_Right);
            writer.textElementAscii(L("Value"), right ? "1" : "0");
            writer.endElement();
        } else {
            writer.startElement(L("Prompt"));
            writer.attributeUtf8(L("Name"), code);
            // Any other option writes its code as the Name and its value as a checked number; a
            // bad value is reported as "Prompt <code>" of the product.
            writeNumber(writer, L("Value"), options, optValue,
                        [&] { return QStringLiteral("Prompt %1").arg(QString::fromUtf8(code)); }, product);
            writer.endElement();
        }
    }
}

struct ExportSections::CostColumns
{
    // With summed set, the indexes point at the SumQty and SumCost aliases of the totals queries
    // instead of the per-line Qty and Cost.
    CostColumns(ExportRows &rows, bool summed)
        : desct(rows.column(QLatin1StringView("Desct")))
        , link(rows.column(QLatin1StringView("LinkId")))
        , library(rows.column(QLatin1StringView("Library")))
        , category(rows.column(QLatin1StringView("Category")))
        , qty(rows.column(summed ? QLatin1StringView("SumQty") : QLatin1StringView("Qty")))
        , uom(rows.column(QLatin1StringView("Uom")))
        , cost(rows.column(summed ? QLatin1StringView("SumCost") : QLatin1StringView("Cost")))
        , catExport(rows.column(QLatin1StringView("CatExport")))
    {
    }
    int desct, link, library, category, qty, uom, cost, catExport;
};

// A null product means a phase total. Cancellation is asked before each total line; a product's
// own lines rely on the check made before each product in GetProducts.
void ExportSections::writeCostLines(XmlWriter &writer, ExportRows &rows, const CostColumns &columns,
                                    QLatin1StringView elementName, QLatin1StringView linkName,
                                    const ProductName *product)
{
    QByteArray scratch;
    while (rows.next()) {
        if (!product)
            checkCancel();
        writer.startElement(elementName);
        const QByteArrayView name = rows.utf8(columns.desct, scratch);
        writer.attributeUtf8(L("Name"), name);
        // A product's line is named with its product; a total by its own name.
        const auto owner = [&] {
            const QString element = QString(elementName);
            const QString text = QString::fromUtf8(rows.utf8(columns.desct, scratch));
            return !product ? QStringLiteral("the total %1 \"%2\"").arg(element, text)
                            : QStringLiteral("%1 \"%2\" of the product %3").arg(element, text, (*product)());
        };
        writeInteger(writer, linkName, rows.integer(columns.link));
        writer.textElementUtf8(L("Library"), rows.utf8(columns.library, scratch));
        writer.textElementUtf8(L("Category"), rows.utf8(columns.category, scratch));
        writeNumber(writer, L("Qty"), rows, columns.qty, QStringLiteral("Qty"), owner);
        writer.textElementUtf8(L("Uom"), rows.utf8(columns.uom, scratch));
        writeNumber(writer, L("Cost"), rows, columns.cost, QStringLiteral("Cost"), owner);
        writer.textElementUtf8(L("CostCode"), rows.utf8(columns.catExport, scratch));
        writer.endElement();
    }
}

// Writes one Product per takeoff line of the phase that has an export name, with its sizes, links,
// prompts and, when enabled, its own material and labor lines. It also drives the progress bar.
void ExportSections::GetProducts(XmlWriter &writer)
{
    ElementScope products(writer, L("Products"));
    log(QString());
    log(QStringLiteral("Products"));
    guarded(
        [&] {
            ExportRows items(qryProdItems, m_session);
            const int location = items.column(L("Location"));
            const int item = items.column(L("Item"));
            const int lineIdColumn = items.column(L("LineId"));
            const int exportColumn = items.column(L("Export"));
            const int qty = items.column(L("Qty"));
            const int height = items.column(L("Height"));
            const int width = items.column(L("Width"));
            const int depth = items.column(L("Depth"));
            const int comments = items.column(L("Comments"));
            const int sectionName = items.column(L("SectionName"));
            const int specification = items.column(L("Specification"));
            const int linkLoc = items.column(L("Link_loc"));
            const int revision = items.column(L("Revision"));

            // The total is counted once, so the bar knows it from the first row.
            const int count = int(items.count(m_phase.LinkPhs));
            m_productRows = count;
            // The summaries that follow read the whole phase again: the bar keeps room for them
            // rather than standing full while they run.
            const int summaries = (m_settings.IncMaterial ? 1 : 0) + (m_settings.IncLabor ? 1 : 0);
            // For example, 100 rows with both totals on give a share of 20 each and a maximum of
            // 140. 3 rows give a share of max(1, 0) = 1 and a maximum of 5. With no totals the
            // maximum is the row count.
            m_summaryShare = summaries > 0 ? std::max(1, count / 5) : 0;
            m_progressAt = 0;
            m_view.setProgressMaximum(count + summaries * m_summaryShare);

            // Prepared at the first product for the whole phase, run once per product.
            ExportRows options(qryProdOptions, m_session);
            ExportRows materials(qryProdMaterial, m_session);
            ExportRows labors(qryProdLabor, m_session);
            // Column indexes are taken at the first exported product, and the cost columns only
            // when their setting is on. Without them no Materials or Labors list is written inside
            // a product.
            std::optional<PromptColumns> promptColumns;
            std::optional<CostColumns> materialColumns;
            std::optional<CostColumns> laborColumns;

            items.run(m_phase.LinkPhs);
            QByteArray scratch;
            int row = 0;
            while (items.next()) {
                checkCancel();
                ++row;
                const QString locationName = items.text(location);
                const QString itemName = items.text(item);
                const int lineId = int(items.integer(lineIdColumn));
                log(QStringLiteral("  ") + locationName + QLatin1Char('-') + itemName);

                QString exportName = items.text(exportColumn);
                bool exported = true;
                // An empty export name either discards the row (no Product, not counted, not
                // listed as exported) or falls back to the item name, depending on MustHaveExport.
                if (exportName.isEmpty()) {
                    if (m_settings.MustHaveExport) {
                        log(QStringLiteral("    DISCARDED - Prodcut Export missing"));
                        exported = false;
                    } else {
                        exportName = itemName;
                        log(QStringLiteral("    >> Replaced Export name with product name."));
                    }
                }

                if (exported) {
                    writer.startElement(L("Product"));
                    writer.attribute(L("Name"), exportName);
                    // Named as the log's product line names it, with its takeoff line.
                    const ProductName productName{locationName, itemName, lineId};
                    // MicroManager reads the sizes in this order: height before width.
                    writeNumber(writer, L("Quantity"), items, qty, QStringLiteral("Quantity"), productName);
                    writeNumber(writer, L("Height"), items, height, QStringLiteral("Height"), productName);
                    writeNumber(writer, L("Width"), items, width, QStringLiteral("Width"), productName);
                    writeNumber(writer, L("Depth"), items, depth, QStringLiteral("Depth"), productName);
                    // ItemNumber repeats the takeoff line id that names the product in error
                    // messages.
                    writeInteger(writer, L("ItemNumber"), items.integer(lineIdColumn));
                    writer.textElementUtf8(L("Comment"), items.utf8(comments, scratch));
                    // FileName is the item name as read, written through the QString path.
                    writer.textElement(L("FileName"), itemName);
                    writer.textElementUtf8(L("PictureName"), items.utf8(sectionName, scratch));
                    writer.textElementUtf8(L("LinkIDSpecificationGroup"), items.utf8(specification, scratch));
                    writeInteger(writer, L("LinkIDLocation"), items.integer(linkLoc));
                    // The revision's name, which is what a PriceGroup is named by.
                    writer.textElementUtf8(L("LinkIDPriceGroup"), items.utf8(revision, scratch));

                    if (!promptColumns) {
                        promptColumns.emplace(options);
                        if (m_settings.IncMaterial)
                            materialColumns.emplace(materials, false);
                        if (m_settings.IncLabor)
                            laborColumns.emplace(labors, false);
                    }
                    // Prompts come before the cost lists inside each Product.
                    writePrompts(writer, options, *promptColumns, lineId, productName);
                    if (materialColumns) {
                        ElementScope list(writer, L("Materials"));
                        materials.run(lineId);
                        writeCostLines(writer, materials, *materialColumns, L("Material"), L("LinkIDMaterial"), &productName);
                    }
                    if (laborColumns) {
                        ElementScope list(writer, L("Labors"));
                        labors.run(lineId);
                        writeCostLines(writer, labors, *laborColumns, L("Labor"), L("LinkIDLabor"), &productName);
                    }
                    // ExportCount is incremented on the phase record itself and grows across runs
                    // unless the caller resets it. A product that fails part-way is neither
                    // counted nor added to the exported lines.
                    writer.endElement();
                    ++m_phase.ExportCount;
                    m_exportedLines << lineId;
                }

                // Moves for every row, discarded or not, so the bar reaches the row count at the
                // end of the products.
                m_progressAt = row;
                m_view.setProgressPosition(row);
                m_view.setProgressText(QString::number(row) + QLatin1Char('/') + QString::number(count)
                                       + QLatin1Char(' ') + locationName + QLatin1Char('-') + itemName);
            }
        },
        [&](const QString &message) {
            products.close();
            fail(QStringLiteral("qryProdItems"), message);
        });
}

// Writes one phase total list. The scope guard advances the bar by one share on every exit,
// including a failure or an exception. With 100 rows and a share of 20, the bar stands at 120
// after Materials and 140 after Labors.
void ExportSections::writeSummary(XmlWriter &writer, db::Query &query, QLatin1StringView listName,
                                  QLatin1StringView elementName, QLatin1StringView linkName)
{
    ElementScope list(writer, listName);
    log(QString());
    log(QString(listName));
    m_view.setProgressText(listName == QLatin1StringView("Materials") ? QStringLiteral("Materials of the phase")
                                                                     : QStringLiteral("Labor of the phase"));
    const auto advance = qScopeGuard([this] {
        if (m_summaryShare > 0) {
            m_progressAt += m_summaryShare;
            m_view.setProgressPosition(m_progressAt);
        }
    });
    guarded(
        [&] {
            // Checked before the query opens, so a cancel during the products stops the totals
            // before any reading.
            checkCancel();
            ExportRows rows(query, m_session);
            const CostColumns columns(rows, true);
            rows.run(m_phase.LinkPhs);
            writeCostLines(writer, rows, columns, elementName, linkName);
        },
        [&](const QString &message) {
            list.close();
            // The query's name in the error is chosen by which member was passed in, since the
            // list name is not used for it.
            fail(&query == &qryAllMaterials ? QStringLiteral("qryAllMaterials") : QStringLiteral("qryAllLabors"),
                 message);
        });
}

// When materials are off, nothing is written, not even an empty Materials element, and the bar's
// room for it was never reserved.
void ExportSections::GetMaterials(XmlWriter &writer)
{
    if (!m_settings.IncMaterial)
        return;
    writeSummary(writer, qryAllMaterials, L("Materials"), L("Material"), L("LinkIDMaterial"));
}

void ExportSections::GetLabors(XmlWriter &writer)
{
    if (!m_settings.IncLabor)
        return;
    writeSummary(writer, qryAllLabors, L("Labors"), L("Labor"), L("LinkIDLabor"));
}

// Closes all nine queries. A Failure from one Close does not stop the others; any other exception
// type passes to the caller.
void ExportSections::FormCloseALLQueries()
{
    for (db::Query *query : {&qrySpecs, &qryLocations, &qryPriceGrps, &qryProdItems, &qryProdOptions,
                             &qryProdMaterial, &qryProdLabor, &qryAllMaterials, &qryAllLabors}) {
        try {
            query->Close();
        } catch (const Failure &) {
            // Closing a result set only lets go of it; there is nothing to report.
        }
    }
}
