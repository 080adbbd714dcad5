/*
 * Describes the Paradox tables of a Quantra project folder as data: each layout function returns a
 * table file name, its fields in record order and a trailing integer, and projectLayouts gathers
 * fifteen of them into one list, leaving out Projname.db and Users.db. Fields come from small
 * helpers that pair a field type with its width in the record, so only Alpha and Memo fields take
 * a width from the caller. indexOf finds a field by name in a built layout, and toffCstLayout is
 * the one layout whose field list depends on its argument.
 */
#include "devtools/demo/quantralayouts.h"

using namespace Qt::StringLiterals;
using paradox::FieldDef;
using paradox::FieldType;

namespace demo {

namespace {

// The character count is also the field's width in the record, so an Alpha of 40 takes 40 bytes.
FieldDef alpha(const QString &name, int length) { return {name, FieldType::Alpha, length}; }
// Fixed widths by type: Logical 1 byte, Short 2, Long, AutoInc, Date and Time 4, Number, Money and
// Timestamp 8.
FieldDef shortInt(const QString &name) { return {name, FieldType::Short, 2}; }
FieldDef longInt(const QString &name) { return {name, FieldType::Long, 4}; }
FieldDef autoInc(const QString &name) { return {name, FieldType::AutoInc, 4}; }
FieldDef number(const QString &name) { return {name, FieldType::Number, 8}; }
FieldDef money(const QString &name) { return {name, FieldType::Money, 8}; }
FieldDef logical(const QString &name) { return {name, FieldType::Logical, 1}; }
FieldDef date(const QString &name) { return {name, FieldType::Date, 4}; }
FieldDef timeOfDay(const QString &name) { return {name, FieldType::Time, 4}; }
FieldDef timestamp(const QString &name) { return {name, FieldType::Timestamp, 8}; }
// The record holds the first `leader` characters and a 10-byte pointer into the .mb file.
FieldDef memo(const QString &name, int leader) { return {name, FieldType::Memo, leader + 10}; }

} // namespace

// Scans the fields in record order and compares names case-insensitively, so "link_loc" finds
// LINK_LOC; with duplicate names the first wins, and an absent name or an empty field list gives
// -1.
int TableLayout::indexOf(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Projname.db and Users.db are built here but are not in the list that projectLayouts returns.
TableLayout projnameLayout()
{
    return {u"Projname.db"_s,
            {alpha(u"ShortName"_s, 40), alpha(u"LongName"_s, 40), timestamp(u"Modified"_s),
             date(u"Created"_s), alpha(u"Password"_s, 10), shortInt(u"ReservedLibrary"_s),
             alpha(u"Owner"_s, 20)},
            1};
}

TableLayout usersLayout()
{
    return {u"Users.db"_s,
            {alpha(u"UserName"_s, 20), alpha(u"Fullname"_s, 40), alpha(u"Title"_s, 30),
             alpha(u"Phone"_s, 20), alpha(u"Mobile"_s, 20), alpha(u"Email"_s, 60),
             alpha(u"Initials"_s, 4), logical(u"IsAdmin"_s)},
            1};
}

TableLayout projectLayout()
{
    // Project.db passes 0 as the trailing value where most tables pass 1; its NOTES memo with a
    // 40-character leader takes 50 bytes in the record.
    return {u"Project.db"_s,
            {alpha(u"PROJECT_NO"_s, 20), alpha(u"PROJECT_TITLE"_s, 60), alpha(u"SITE_ADDRESS"_s, 60),
             alpha(u"P_ESTIMATOR"_s, 20), alpha(u"TABLE_VER"_s, 20),
             date(u"CLOSING_DATE"_s), timeOfDay(u"CLOSING_TIME"_s), date(u"PLAN_DATE"_s),
             date(u"PROJECTED_STARTDATE"_s), longInt(u"PROJECTED_DURATION"_s),
             longInt(u"LINK_CONTACT1"_s), longInt(u"LINK_CONTACT2"_s),
             longInt(u"LINK_CONTACT3"_s), longInt(u"LINK_CONTACT4"_s),
             money(u"COST_MATERIAL"_s), money(u"COST_LABOR"_s),
             money(u"COST_MATERIAL2"_s), money(u"COST_LABOR2"_s),
             number(u"QTY_LABOR"_s), number(u"QTY_LABOR2"_s),
             money(u"COST_BUY"_s), money(u"COST_ALLOW"_s), money(u"COST_GC"_s),
             number(u"TAX1"_s), number(u"TAX2"_s),
             shortInt(u"MU_MATERIAL"_s), shortInt(u"MU_MATERIAL2"_s), shortInt(u"MU_LABOR"_s),
             shortInt(u"MU_LABOR2"_s), shortInt(u"MU_BUYOUT"_s), shortInt(u"MU_PROFIT"_s),
             memo(u"NOTES"_s, 40)},
            0};
}

TableLayout clientLayout()
{
    // LinkClient is the AutoInc value that the LINK_CONTACT fields of Project.db hold, so a
    // contact that names no LinkClient matches no Client row.
    return {u"Client.db"_s,
            {autoInc(u"LinkClient"_s), alpha(u"Name"_s, 40), alpha(u"MainContact"_s, 40),
             alpha(u"Address"_s, 60), alpha(u"City"_s, 30), alpha(u"Prov"_s, 20),
             alpha(u"Postal"_s, 10), alpha(u"Phone"_s, 20), alpha(u"Fax"_s, 20),
             alpha(u"Email"_s, 60), shortInt(u"ClientType"_s)},
            1};
}

TableLayout locationLayout()
{
    // PARENT is a plain Long beside the AutoInc LINK_LOC; the SCOPE memo with a 20-character
    // leader takes 30 bytes.
    return {u"Location.db"_s,
            {autoInc(u"LINK_LOC"_s), longInt(u"PARENT"_s), alpha(u"NAME"_s, 40),
             shortInt(u"LINK_LEVEL"_s), alpha(u"DRAWING"_s, 20), alpha(u"SECTION"_s, 20),
             memo(u"SCOPE"_s, 20)},
            1};
}

TableLayout toffPrdLayout()
{
    // The fields are listed as a QList rather than in the return statement because the M fields
    // are appended in a loop before DATE_ADDED.
    QList<FieldDef> fields{
        autoInc(u"LINK_TAKEOFFPRD"_s), longInt(u"LINK_PROD"_s), longInt(u"LINK_LOC"_s),
        longInt(u"LINK_PHS"_s), longInt(u"LINK_REV"_s),
        longInt(u"LINK_CON"_s), longInt(u"LINK_FIN"_s), longInt(u"LINK_HDW"_s),
        number(u"QTY"_s), number(u"WIDTH"_s), number(u"HEIGHT"_s), number(u"DEPTH"_s),
        alpha(u"COMMENTS"_s, 80), alpha(u"REFERENCE"_s, 40),
        money(u"MATCOST1"_s), money(u"MATCOST2"_s), money(u"LABCOST1"_s), money(u"LABCOST2"_s),
        number(u"LABQTY1"_s), number(u"LABQTY2"_s)};
    // Runs m from 1 to 8, adding the Short fields M1 through M8 after LABQTY2, so DATE_ADDED
    // always stands last, at position 29.
    for (int m = 1; m <= 8; ++m)
        fields << shortInt(u"M"_s + QString::number(m));
    fields << date(u"DATE_ADDED"_s);
    return {u"toff_prd.db"_s, fields, 1};
}

TableLayout groupsLayout()
{
    return {u"groups.db"_s,
            {autoInc(u"LINK_GROUP"_s), shortInt(u"GRPKIND"_s), alpha(u"NAME"_s, 20),
             alpha(u"DESCT"_s, 60)},
            1};
}

TableLayout productLayout()
{
    return {u"product.db"_s,
            {autoInc(u"LINK_PROD"_s), longInt(u"LINK_CAT"_s), alpha(u"DESCT"_s, 60),
             alpha(u"EXPORT"_s, 40), alpha(u"SECTIONNAME"_s, 40), alpha(u"TYPE"_s, 2),
             longInt(u"LINK_UOM"_s), longInt(u"LINK_UOM2"_s), money(u"PRICE"_s),
             number(u"DEF_WIDTH"_s), number(u"DEF_HEIGHT"_s), number(u"DEF_DEPTH"_s),
             memo(u"NOTES"_s, 20)},
            1};
}

TableLayout prodCatLayout()
{
    return {u"prod_cat.db"_s,
            {autoInc(u"LINK_CAT"_s), longInt(u"LINK_LIB"_s), alpha(u"NAME"_s, 40),
             alpha(u"EXPORT"_s, 20), alpha(u"DESCT"_s, 60)},
            1};
}

TableLayout prodLibLayout()
{
    return {u"prod_lib.db"_s,
            {autoInc(u"LINK_LIB"_s), alpha(u"NAME"_s, 40), alpha(u"DESCT"_s, 60),
             logical(u"ISLABOR"_s)},
            1};
}

TableLayout phaseLayout()
{
    return {u"phase.db"_s,
            {autoInc(u"LINK_PHS"_s), alpha(u"NAME"_s, 20), alpha(u"DESCT"_s, 40),
             date(u"START_DATE"_s), shortInt(u"SEQ"_s)},
            1};
}

TableLayout revisionLayout()
{
    return {u"revision.db"_s,
            {autoInc(u"LINK_REV"_s), alpha(u"NAME"_s, 20), alpha(u"DESCT"_s, 40),
             date(u"REV_DATE"_s)},
            1};
}

TableLayout toffOptLayout()
{
    // toff_opt.db has no AutoInc field of its own and passes 2 as the trailing value, unlike the
    // single-AutoInc tables around it.
    return {u"toff_opt.db"_s,
            {longInt(u"LINK_TAKEOFFPRD"_s), longInt(u"LINK_SYMBOL"_s), number(u"OPTVALUE"_s),
             alpha(u"STR_VAL"_s, 40)},
            2};
}

TableLayout symbolLayout()
{
    return {u"symbol.db"_s,
            {autoInc(u"LINK_SYMBOL"_s), alpha(u"NAME"_s, 20), alpha(u"EXPORT"_s, 40),
             alpha(u"DESCT"_s, 40), number(u"DEFVALUE"_s), number(u"MINVALUE"_s),
             number(u"MAXVALUE"_s)},
            1};
}

// Without COSTTYPE the table has 11 fields, with it 12; COSTTYPE goes between QTY2 and UNITCOST,
// so UNITCOST moves from position 9 to 10 and FACTOR from 10 to 11, and code reading those fields
// must find them with indexOf rather than by a fixed position.
TableLayout toffCstLayout(bool withCostType)
{
    // GRPTYPE2 stands seventh: the working copy widens that position to two characters.
    QList<FieldDef> fields{
        autoInc(u"LINK"_s), longInt(u"LINK_TAKEOFFPRD"_s), alpha(u"GRPTYPE"_s, 1),
        longInt(u"LINK_COST"_s), number(u"QTY"_s), money(u"COST"_s), alpha(u"GRPTYPE2"_s, 1),
        logical(u"ISEXTRA"_s), number(u"QTY2"_s)};
    if (withCostType)
        fields << alpha(u"COSTTYPE"_s, 2);
    // UNITCOST and FACTOR are appended after the optional field so that they close the record in
    // both forms.
    fields << money(u"UNITCOST"_s) << number(u"FACTOR"_s);
    return {u"TOFF_CST.db"_s, fields, 1};
}

TableLayout materialLayout()
{
    return {u"material.db"_s,
            {autoInc(u"LINK_MAT"_s), longInt(u"LINK_CAT"_s), alpha(u"DESCT"_s, 60),
             alpha(u"PARTNO"_s, 20), longInt(u"LINK_UOM"_s), longInt(u"LINK_UOM2"_s),
             money(u"COST"_s), shortInt(u"WASTE"_s), number(u"FACTOR"_s), memo(u"NOTES"_s, 20)},
            1};
}

TableLayout uomLayout()
{
    return {u"Uom.db"_s,
            {autoInc(u"LINK_UOM"_s), alpha(u"NAME"_s, 20), alpha(u"DESCT"_s, 40),
             number(u"FACTOR"_s)},
            1};
}

// Gives the tables of one project folder in a fixed order; withCostType only reaches
// toffCstLayout, and every other layout is the same in both cases.
QList<TableLayout> projectLayouts(bool withCostType)
{
    return {projectLayout(), clientLayout(), locationLayout(), toffPrdLayout(), groupsLayout(),
            productLayout(), prodCatLayout(), prodLibLayout(), phaseLayout(), revisionLayout(),
            toffOptLayout(), symbolLayout(), toffCstLayout(withCostType), materialLayout(),
            uomLayout()};
}

} // namespace demo
