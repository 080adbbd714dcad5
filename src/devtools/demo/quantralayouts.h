#pragma once

#include "paradox/paradoxtypes.h"

#include <QList>
#include <QString>

namespace demo {

// The structure of one of Quantra's Paradox tables as the sample installation
// writes it: file name, fields in order, and how many leading fields form the
// primary key (0: no key).
struct TableLayout
{
    QString fileName;
    QList<paradox::FieldDef> fields;
    int keyFieldCount = 0;

    int indexOf(const QString &field) const;   // -1 when absent; any letter case
};

// The tables of Quantra's System folder.
TableLayout projnameLayout();
TableLayout usersLayout();

// The tables of one project folder. Older project tables have no COSTTYPE
// column in TOFF_CST.db.
TableLayout projectLayout();
TableLayout clientLayout();
TableLayout locationLayout();
TableLayout toffPrdLayout();
TableLayout groupsLayout();
TableLayout productLayout();
TableLayout prodCatLayout();
TableLayout prodLibLayout();
TableLayout phaseLayout();
TableLayout revisionLayout();
TableLayout toffOptLayout();
TableLayout symbolLayout();
TableLayout toffCstLayout(bool withCostType = true);
TableLayout materialLayout();
TableLayout uomLayout();

// Every table of a project folder, in the order the sample writes them.
QList<TableLayout> projectLayouts(bool withCostType = true);

} // namespace demo
