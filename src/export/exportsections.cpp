#include "export/exportsections.h"

#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "export/exportrunview.h"
#include "export/valuetext.h"
#include "export/xmlelement.h"

#include <cmath>
#include <exception>

namespace {

const QStringList SpecsSql{
    QStringLiteral("SELECT DISTINCT T.SPECIFICATION"),
    QStringLiteral("FROM xtkitems.db AS T"),
    QStringLiteral("WHERE T.Link_phs=:Phs"),
    QStringLiteral("ORDER BY  T.SPECIFICATION "),
};

const QStringList LocationsSql{
    QStringLiteral("SELECT DISTINCT L.Location, L.Link_loc, L.Parent, L.Drawing, L.Section, L.Scope, L.WidePath"),
    QStringLiteral("FROM xlocation.db AS L"),
    QStringLiteral("ORDER BY  L.location"),
};

const QStringList PriceGrpsSql{
    QStringLiteral("SELECT DISTINCT T.REVISION, T.REVISIONTITLE, T.LINK_REV"),
    QStringLiteral("FROM xtkitems.db AS T"),
    QStringLiteral("WHERE T.Link_phs=:Phs"),
    QStringLiteral("ORDER BY  T.REVISION "),
};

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

const QStringList ProdMaterialSql{
    QStringLiteral("SELECT M.Library, M.Category, M.CatExport, M.Qty, M.Uom, M.Desct, M.Cost, M.Link_cost as LinkId"),
    QStringLiteral("FROM xtkCosts.db As M"),
    QStringLiteral("WHERE (M.link_takeoffprd=:LineId)"),
    QStringLiteral(" AND (M.GrpType=\"C\")"),
    QStringLiteral("ORDER BY M.Library, M.Category, M.Desct"),
};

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
    return {
        QStringLiteral("SELECT M.Library, M.Category, M.CatExport, SUM(M.Qty) as SumQty, M.Uom, M.Desct, Sum(M.Cost) as SumCost, M.Link_cost as LinkId, T.Link_Phs"),
        QStringLiteral("FROM xTkItems AS T JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd"),
        QStringLiteral("WHERE (M.GrpType=\"%1\") AND (T.Link_Phs=:Phs)").arg(grpType),
        QStringLiteral("GROUP BY M.Library, M.Category, M.CatExport, M.Desct, M.Uom, M.Link_cost, T.Link_Phs"),
        QStringLiteral("ORDER BY M.Library, M.Category, M.CatExport, M.Desct, M.Uom, M.Link_cost"),
    };
}

QString text(db::Query &query, const QString &field)
{
    return query.FieldByName(field).AsString();
}

QVariant value(db::Query &query, const QString &field)
{
    return query.FieldByName(field).Value();
}

// Runs one section's reading and writing; any failure ends up in fail() with the query's name.
template<typename Body, typename Fail>
void guarded(Body body, Fail fail)
{
    try {
        body();
    } catch (const Failure &failure) {
        fail(failure.message());
    } catch (const std::exception &error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

ExportSections::ExportSections(TAppRec &appRec, ExportRunView &view, const QString &databaseName,
                               db::Session &session)
    : qrySpecs(session)
    , qryLocations(session)
    , qryPriceGrps(session)
    , qryProdItems(session)
    , qryProdOptions(session)
    , qryProdMaterial(session)
    , qryProdLabor(session)
    , qryAllMaterials(session)
    , qryAllLabors(session)
    , m_app(appRec)
    , m_view(view)
{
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
    for (const auto &[query, sql] : queries) {
        query->setDatabaseName(databaseName);
        query->setSQL(sql);
    }
}

void ExportSections::reset()
{
    m_aborted = false;
    m_productRows = 0;
    m_exportedLines.clear();
}

std::vector<ExportDocumentBuilder::SectionBuilder> ExportSections::builders()
{
    return {
        [this](XmlElement &project) { GetSpecGroups(project); },
        [this](XmlElement &project) { GetLocations(project); },
        [this](XmlElement &project) { GetPriceGroups(project); },
        [this](XmlElement &project) { GetProducts(project); },
        [this](XmlElement &project) { GetMaterials(project); },
        [this](XmlElement &project) { GetLabors(project); },
    };
}

void ExportSections::log(const QString &line)
{
    m_view.logLine(line);
}

void ExportSections::fail(const QString &queryName, const QString &message)
{
    const QString shown = QStringLiteral("Error opening ") + queryName + QStringLiteral("\r\n") + message;
    DebugLog(shown);
    m_aborted = true;
    m_view.showError(shown);
}

void ExportSections::GetSpecGroups(XmlElement &project)
{
    log(QString());
    log(QStringLiteral("SpecificationGroups"));
    XmlElement &groups = project.appendChild(QStringLiteral("SpecificationGroups"));
    guarded(
        [&] {
            qrySpecs.Close();
            qrySpecs.ParamByName(QStringLiteral("Phs")).setAsInteger(m_app.Export.LinkPhs);
            qrySpecs.Open();
            const int count = qrySpecs.RecordCount();
            qrySpecs.First();
            for (int i = 0; i < count; ++i) {
                const QString specification = text(qrySpecs, QStringLiteral("Specification"));
                log(QStringLiteral("  ") + specification);
                groups.appendChild(QStringLiteral("SpecificationGroup"))
                    .setAttribute(QStringLiteral("Name"), specification);
                qrySpecs.Next();
            }
        },
        [&](const QString &message) { fail(QStringLiteral("qrySpecs"), message); });
}

void ExportSections::GetLocations(XmlElement &project)
{
    log(QString());
    log(QStringLiteral("Locations"));
    XmlElement &locations = project.appendChild(QStringLiteral("Locations"));
    guarded(
        [&] {
            qryLocations.Close();
            qryLocations.Open();
            const int count = qryLocations.RecordCount();
            qryLocations.First();
            for (int i = 0; i < count; ++i) {
                const QString name = text(qryLocations, QStringLiteral("Location"));
                log(QStringLiteral("  ") + name);
                XmlElement &location = locations.appendChild(QStringLiteral("Location"));
                // A flattened outline names each location by its full path, all at the top level.
                location.setAttribute(QStringLiteral("Name"), m_app.FlatLocation
                                                                  ? text(qryLocations, QStringLiteral("WidePath"))
                                                                  : name);
                location.appendTextChild(QStringLiteral("LinkID"),
                                         integerText(value(qryLocations, QStringLiteral("Link_loc"))));
                XmlElement &parent = location.appendChild(QStringLiteral("LinkIDParent"));
                const int parentLink = qryLocations.FieldByName(QStringLiteral("Parent")).AsInteger();
                if (!m_app.FlatLocation && parentLink > 0)
                    parent.appendText(integerText(parentLink));
                location.appendTextChild(QStringLiteral("Drawing"), text(qryLocations, QStringLiteral("Drawing")));
                location.appendTextChild(QStringLiteral("Section"), text(qryLocations, QStringLiteral("Section")));
                location.appendTextChild(QStringLiteral("Scope"), text(qryLocations, QStringLiteral("Scope")));
                qryLocations.Next();
            }
        },
        [&](const QString &message) { fail(QStringLiteral("qryLocations"), message); });
}

void ExportSections::GetPriceGroups(XmlElement &project)
{
    log(QString());
    log(QStringLiteral("PriceGroups"));
    XmlElement &groups = project.appendChild(QStringLiteral("PriceGroups"));
    guarded(
        [&] {
            qryPriceGrps.Close();
            qryPriceGrps.ParamByName(QStringLiteral("Phs")).setAsInteger(m_app.Export.LinkPhs);
            qryPriceGrps.Open();
            const int count = qryPriceGrps.RecordCount();
            qryPriceGrps.First();
            for (int i = 0; i < count; ++i) {
                const QString revision = text(qryPriceGrps, QStringLiteral("Revision"));
                log(QStringLiteral("  ") + revision);
                XmlElement &group = groups.appendChild(QStringLiteral("PriceGroup"));
                group.setAttribute(QStringLiteral("Name"), revision);
                group.appendTextChild(QStringLiteral("LinkIDPriceGroup"),
                                      integerText(value(qryPriceGrps, QStringLiteral("Link_Rev"))));
                group.appendTextChild(QStringLiteral("Title"), text(qryPriceGrps, QStringLiteral("RevisionTitle")));
                qryPriceGrps.Next();
            }
        },
        [&](const QString &message) { fail(QStringLiteral("qryPriceGrps"), message); });
}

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
    if (isNumber && std::isfinite(number))
        return numberText(number);
    const QString shown = value.typeId() == QMetaType::Double ? numberText(value.toDouble()) : value.toString();
    const QString line = QStringLiteral("    ERROR - %1 of %2 is not a finite number (%3)").arg(element, owner, shown);
    log(line);
    DebugLog(QStringLiteral("Export: ") + line.trimmed());
    m_aborted = true;
    return QString();
}

void ExportSections::writePrompts(XmlElement &product, int lineId, const QString &productName)
{
    XmlElement &prompts = product.appendChild(QStringLiteral("Prompts"));
    qryProdOptions.Close();
    qryProdOptions.ParamByName(QStringLiteral("LineId")).setAsInteger(lineId);
    qryProdOptions.Open();
    const int count = qryProdOptions.RecordCount();
    qryProdOptions.First();
    for (int i = 0; i < count; ++i) {
        const QString code = text(qryProdOptions, QStringLiteral("Export"));
        const QVariant optValue = value(qryProdOptions, QStringLiteral("OptValue"));
        if (m_app.AutoFE && code == QLatin1String("XFE")) {
            // The takeoff counts finished ends per unit (0, 1 or 2); MicroManager wants one
            // flag per end, and a single finished end goes to the left.
            const double ends = std::trunc(qryProdOptions.FieldByName(QStringLiteral("OptValue")).AsFloat());
            const bool left = ends == 1 || ends == 2;
            const bool right = ends == 2;
            XmlElement &leftPrompt = prompts.appendChild(QStringLiteral("Prompt"));
            leftPrompt.setAttribute(QStringLiteral("Name"), m_app.FE_Left);
            leftPrompt.appendTextChild(QStringLiteral("Value"), left ? QStringLiteral("1") : QStringLiteral("0"));
            XmlElement &rightPrompt = prompts.appendChild(QStringLiteral("Prompt"));
            rightPrompt.setAttribute(QStringLiteral("Name"), m_app.FE_Right);
            rightPrompt.appendTextChild(QStringLiteral("Value"), right ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            XmlElement &prompt = prompts.appendChild(QStringLiteral("Prompt"));
            prompt.setAttribute(QStringLiteral("Name"), code);
            prompt.appendTextChild(QStringLiteral("Value"),
                                   checkedNumber(optValue, QStringLiteral("Prompt %1").arg(code), productName));
        }
        qryProdOptions.Next();
    }
}

void ExportSections::writeCostLines(XmlElement &parent, db::Query &query, const QString &elementName,
                                    const QString &linkName, const QString &qtyField, const QString &costField,
                                    const QString &product)
{
    const int count = query.RecordCount();
    query.First();
    for (int i = 0; i < count; ++i) {
        XmlElement &line = parent.appendChild(elementName);
        const QString name = text(query, QStringLiteral("Desct"));
        line.setAttribute(QStringLiteral("Name"), name);
        // A product's line is named with its product; a total by its own name.
        const QString owner = product.isEmpty()
            ? QStringLiteral("the total %1 \"%2\"").arg(elementName, name)
            : QStringLiteral("%1 \"%2\" of the product %3").arg(elementName, name, product);
        line.appendTextChild(linkName, integerText(value(query, QStringLiteral("LinkId"))));
        line.appendTextChild(QStringLiteral("Library"), text(query, QStringLiteral("Library")));
        line.appendTextChild(QStringLiteral("Category"), text(query, QStringLiteral("Category")));
        line.appendTextChild(QStringLiteral("Qty"), checkedNumber(value(query, qtyField), QStringLiteral("Qty"), owner));
        line.appendTextChild(QStringLiteral("Uom"), text(query, QStringLiteral("Uom")));
        line.appendTextChild(QStringLiteral("Cost"), checkedNumber(value(query, costField), QStringLiteral("Cost"), owner));
        line.appendTextChild(QStringLiteral("CostCode"), text(query, QStringLiteral("CatExport")));
        query.Next();
    }
}

void ExportSections::GetProducts(XmlElement &project)
{
    constexpr int productsDepth = 2;   // Root, Project, Products
    XmlElement &products = project.appendChild(QStringLiteral("Products"));
    log(QString());
    log(QStringLiteral("Products"));
    guarded(
        [&] {
            qryProdItems.Close();
            qryProdItems.ParamByName(QStringLiteral("Phs")).setAsInteger(m_app.Export.LinkPhs);
            qryProdItems.Open();
            const int count = qryProdItems.RecordCount();
            m_productRows = count;
            m_view.setProgressMaximum(count);
            qryProdItems.First();
            for (int row = 1; row <= count; ++row) {
                const QString location = text(qryProdItems, QStringLiteral("Location"));
                const QString item = text(qryProdItems, QStringLiteral("Item"));
                log(QStringLiteral("  ") + location + QLatin1Char('-') + item);

                QString exportName = text(qryProdItems, QStringLiteral("Export"));
                bool exported = true;
                if (exportName.isEmpty()) {
                    if (m_app.MustHaveExport) {
                        log(QStringLiteral("    DISCARDED - Prodcut Export missing"));
                        exported = false;
                    } else {
                        exportName = item;
                        log(QStringLiteral("    >> Replaced Export name with product name."));
                    }
                }

                if (exported) {
                    XmlElement &product = products.appendChild(QStringLiteral("Product"));
                    product.setAttribute(QStringLiteral("Name"), exportName);
                    // MicroManager reads the sizes in this order: height before width.
                    const QVariant lineId = value(qryProdItems, QStringLiteral("LineId"));
                    // Named as the log's product line names it, with its takeoff line.
                    const QString productName = QStringLiteral("%1-%2 (line %3)").arg(location, item, integerText(lineId));
                    for (const char *size : {"Qty", "Height", "Width", "Depth"}) {
                        const QString field = QString::fromLatin1(size);
                        product.appendTextChild(field == QLatin1String("Qty") ? QStringLiteral("Quantity") : field,
                                                checkedNumber(value(qryProdItems, field),
                                                              field == QLatin1String("Qty") ? QStringLiteral("Quantity") : field,
                                                              productName));
                    }
                    product.appendTextChild(QStringLiteral("ItemNumber"), integerText(lineId));
                    product.appendTextChild(QStringLiteral("Comment"), text(qryProdItems, QStringLiteral("Comments")));
                    product.appendTextChild(QStringLiteral("FileName"), item);
                    product.appendTextChild(QStringLiteral("PictureName"), text(qryProdItems, QStringLiteral("SectionName")));
                    product.appendTextChild(QStringLiteral("LinkIDSpecificationGroup"),
                                            text(qryProdItems, QStringLiteral("Specification")));
                    product.appendTextChild(QStringLiteral("LinkIDLocation"),
                                            integerText(value(qryProdItems, QStringLiteral("Link_loc"))));
                    // The revision's name, which is what a PriceGroup is named by.
                    product.appendTextChild(QStringLiteral("LinkIDPriceGroup"), text(qryProdItems, QStringLiteral("Revision")));

                    const int lineNumber = qryProdItems.FieldByName(QStringLiteral("LineId")).AsInteger();
                    writePrompts(product, lineNumber, productName);

                    if (m_app.IncMaterial) {
                        XmlElement &materials = product.appendChild(QStringLiteral("Materials"));
                        qryProdMaterial.Close();
                        qryProdMaterial.ParamByName(QStringLiteral("LineId")).setAsInteger(lineNumber);
                        qryProdMaterial.Open();
                        writeCostLines(materials, qryProdMaterial, QStringLiteral("Material"),
                                       QStringLiteral("LinkIDMaterial"), QStringLiteral("Qty"), QStringLiteral("Cost"),
                                       productName);
                    }
                    if (m_app.IncLabor) {
                        XmlElement &labors = product.appendChild(QStringLiteral("Labors"));
                        qryProdLabor.Close();
                        qryProdLabor.ParamByName(QStringLiteral("LineId")).setAsInteger(lineNumber);
                        qryProdLabor.Open();
                        writeCostLines(labors, qryProdLabor, QStringLiteral("Labor"),
                                       QStringLiteral("LinkIDLabor"), QStringLiteral("Qty"), QStringLiteral("Cost"),
                                       productName);
                    }
                    ++m_app.Export.ExportCount;
                    m_exportedLines << lineNumber;
                    if (m_finishedProducts)
                        m_finishedProducts(products, productsDepth);
                }

                m_view.setProgressPosition(row);
                m_view.setProgressText(QString::number(row) + QLatin1Char('/') + QString::number(count)
                                       + QLatin1Char(' ') + location + QLatin1Char('-') + item);
                qryProdItems.Next();
            }
        },
        [&](const QString &message) { fail(QStringLiteral("qryProdItems"), message); });
}

void ExportSections::writeSummary(XmlElement &project, db::Query &query, const QString &listName,
                                  const QString &elementName, const QString &linkName)
{
    XmlElement &list = project.appendChild(listName);
    log(QString());
    log(listName);
    guarded(
        [&] {
            query.Close();
            query.ParamByName(QStringLiteral("Phs")).setAsInteger(m_app.Export.LinkPhs);
            query.Open();
            writeCostLines(list, query, elementName, linkName, QStringLiteral("SumQty"), QStringLiteral("SumCost"));
        },
        [&](const QString &message) {
            fail(&query == &qryAllMaterials ? QStringLiteral("qryAllMaterials") : QStringLiteral("qryAllLabors"),
                 message);
        });
}

void ExportSections::GetMaterials(XmlElement &project)
{
    if (!m_app.IncMaterial)
        return;
    writeSummary(project, qryAllMaterials, QStringLiteral("Materials"), QStringLiteral("Material"),
                 QStringLiteral("LinkIDMaterial"));
}

void ExportSections::GetLabors(XmlElement &project)
{
    if (!m_app.IncLabor)
        return;
    writeSummary(project, qryAllLabors, QStringLiteral("Labors"), QStringLiteral("Labor"),
                 QStringLiteral("LinkIDLabor"));
}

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
