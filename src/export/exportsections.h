#pragma once

#include <functional>

#include "export/exportdocumentbuilder.h"
#include "db/query.h"

#include <QString>

#include <vector>

struct TAppRec;
class ExportRunView;
class XmlElement;

// The sections of an export under Project, each written from its query on the working tables:
// specification groups, locations, price groups, products with their prompts and cost lines,
// and the phase's material and labor totals.
//
// A section whose query cannot be opened or read shows "Error opening <query>" with the error,
// sets the run's abort mark and returns; what it wrote stays, and the sections after it still
// run. Products are counted in the export record's ExportCount.
class ExportSections
{
public:
    // The queries run on the tables of databaseName ("TempAlias", the working folder).
    ExportSections(TAppRec &appRec, ExportRunView &view,
                   const QString &databaseName = QStringLiteral("TempAlias"),
                   db::Session &session = db::Session::instance());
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

    void GetSpecGroups(XmlElement &project);
    void GetLocations(XmlElement &project);
    void GetPriceGroups(XmlElement &project);
    void GetProducts(XmlElement &project);
    // Do nothing unless IncMaterial / IncLabor is on.
    void GetMaterials(XmlElement &project);
    void GetLabors(XmlElement &project);

    void FormCloseALLQueries();

    // Called with the Products element and its depth after each product is complete; the
    // run hands the finished products to its document's spool from there.
    using FinishedElements = std::function<void(XmlElement &parent, int depth)>;
    void setFinishedProducts(FinishedElements finished) { m_finishedProducts = std::move(finished); }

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
    void log(const QString &line);
    void fail(const QString &queryName, const QString &message);
    void writeCostLines(XmlElement &parent, db::Query &query, const QString &elementName,
                        const QString &linkName, const QString &qtyField, const QString &costField,
                        const QString &product = QString());
    void writeSummary(XmlElement &project, db::Query &query, const QString &listName,
                      const QString &elementName, const QString &linkName);
    void writePrompts(XmlElement &product, int lineId, const QString &productName);
    // The number text of a value; a value that is not a finite number (a text, an infinity,
    // a sum that overflowed) is an error of the run, logged with the element and its owner,
    // and written empty.
    QString checkedNumber(const QVariant &value, const QString &element, const QString &owner);

    TAppRec &m_app;
    ExportRunView &m_view;
    bool m_aborted = false;
    int m_productRows = 0;
    QList<int> m_exportedLines;
    FinishedElements m_finishedProducts;
};
