#pragma once

#include <functional>

#include "export/exportdocumentbuilder.h"
#include "db/query.h"

#include <QString>

#include <vector>

struct ExportSettings;
struct TExportRec;
class ExportRows;
class ExportRunView;
class XmlWriter;

// Thrown out of a run the user cancelled, through every section (no section takes it for one
// of its own failures), up to the run, which then saves nothing.
struct ExportCancelled
{
};

// The sections of an export under Project, each written from its query on the working tables:
// specification groups, locations, price groups, products with their prompts and cost lines,
// and the phase's material and labor totals.
//
// A section whose query cannot be opened or read shows "Error opening <query>" with the error,
// sets the run's abort mark and returns; what it wrote stays, and the sections after it still
// run. Products are counted in the export record's ExportCount. Each section writes its
// element as it reads its rows, keeping nothing of them.
class ExportSections
{
public:
    // The queries run on the tables of databaseName ("TempAlias", the working folder).
    //   settings  what goes into the file (labor, material, locations, finished ends)
    //   phase     the phase written (LinkPhs); its ExportCount counts the products
    ExportSections(const ExportSettings &settings, TExportRec &phase, ExportRunView &view, db::Session &session,
                   const QString &databaseName = QStringLiteral("TempAlias"));
    ExportSections(const ExportSections &) = delete;
    ExportSections &operator=(const ExportSections &) = delete;

    // Clears the abort mark and the product row count for a new run.
    void reset();
    bool isAborted() const { return m_aborted; }
    void setAborted() { m_aborted = true; }
    // Row count of qryProdItems in this run: every product row of the phase, exported or not.
    int productRowCount() const { return m_productRows; }
    // The takeoff lines (LineId) of this run's products, and of every product row of the phase.
    const QList<int> &exportedLines() const { return m_exportedLines; }

    // GetSpecGroups ... GetLabors in the order the document needs them.
    std::vector<ExportDocumentBuilder::SectionBuilder> builders();

    // Each writes its section into the element the writer stands in (Project).
    void GetSpecGroups(XmlWriter &writer);
    void GetLocations(XmlWriter &writer);
    void GetPriceGroups(XmlWriter &writer);
    void GetProducts(XmlWriter &writer);
    // Do nothing unless IncMaterial / IncLabor is on.
    void GetMaterials(XmlWriter &writer);
    void GetLabors(XmlWriter &writer);

    void FormCloseALLQueries();

    // Asked before every product and every total: true stops the run with ExportCancelled.
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    db::Query qrySpecs;
    db::Query qryLocations;
    db::Query qryPriceGrps;
    db::Query qryProdItems;
    db::Query qryProdOptions;
    db::Query qryProdMaterial;
    db::Query qryProdLabor;
    db::Query qryAllMaterials;
    db::Query qryAllLabors;

private:
    struct CostColumns;
    struct PromptColumns;
    struct ProductName;
    void log(const QString &line);
    void fail(const QString &queryName, const QString &message);
    void checkCancel() const;
    // The cost lines of one product (product names it) or the phase's totals (product empty).
    void writeCostLines(XmlWriter &writer, ExportRows &rows, const CostColumns &columns,
                        QLatin1StringView elementName, QLatin1StringView linkName,
                        const ProductName *product = nullptr);
    void writeSummary(XmlWriter &writer, db::Query &query, QLatin1StringView listName,
                      QLatin1StringView elementName, QLatin1StringView linkName);
    void writePrompts(XmlWriter &writer, ExportRows &options, const PromptColumns &columns, int lineId,
                      const ProductName &product);
    // A number element of the column; a value that is not a finite number (a text, an
    // infinity, a sum that overflowed) is an error of the run, logged with the element and its
    // owner (made only then), and written empty.
    template<typename Element, typename Owner>
    void writeNumber(XmlWriter &writer, QLatin1StringView name, const ExportRows &rows, int column,
                     const Element &element, const Owner &owner);
    QString checkedNumber(const QVariant &value, const QString &element, const QString &owner);

    const ExportSettings &m_settings;
    TExportRec &m_phase;
    ExportRunView &m_view;
    db::Session &m_session;
    bool m_aborted = false;
    int m_productRows = 0;
    // The bar runs through the products and then the phase's material and labor summaries,
    // each of which counts for a share of the products.
    int m_summaryShare = 0;
    int m_progressAt = 0;
    QList<int> m_exportedLines;
    std::function<bool()> m_cancelled;
};
