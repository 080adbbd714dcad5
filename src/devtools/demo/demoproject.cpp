/*
 * Writes a synthetic estimating project into a folder as Paradox tables, generated from one seed
 * so the same setup always gives the same tables. DemoProject::write forks two SplitMix64 streams
 * from the seed. It writes the fixed catalogue from the constant lists, builds a LocationTree for
 * the chosen project kind, and streams the takeoff lines with their options and cost lines. It
 * writes the project header last, because the header carries the takeoff totals. Links between
 * tables are the 1-based row positions of the constant lists. Dangling links, NULL groups and odd
 * quantities are planted at fixed or random lines so that readers of the tables meet them.
 */
#include "devtools/demo/demoproject.h"

#include "base/failure.h"
#include "devtools/demo/quantralayouts.h"
#include "devtools/demo/splitmix64.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace demo {

namespace {

// Paradox has no empty Alpha: an empty text is NULL.
QVariant text(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// A null pointer and an empty string both become NULL, so the constant lists below can leave
// optional texts as nullptr.
QVariant text(const char16_t *value)
{
    return value ? text(QString::fromUtf16(value)) : QVariant();
}

// Zero or negative links are written as NULL; the catalogue uses 0 for a material whose second
// unit is absent.
QVariant optionalLink(int value)
{
    return value > 0 ? QVariant(value) : QVariant();
}

// Rounds to two decimals with std::round, which rounds halves away from zero: 0.125 becomes 12.5,
// then 13, then 0.13.
double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

double hundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// ---------------------------------------------------------------- catalogue
// Links are the row numbers (1-based) of the lists below. Quantra's tables keep
// gaps where rows were deleted; the "missing" links name such gaps.

enum UomLink { Each = 1, LinearFoot, SquareFoot, Sheet, Hour, BoardFoot, Pair, Gallon, Box };

// factor ties a unit to its base measure: the sheet carries 32, matching its 4 by 8 foot
// description in square feet, the pair 2 and the box 100.
struct UomDef { const char16_t *name; const char16_t *desct; double factor; };
// Row order defines the UomLink values (Each is row 1), so the enum and this list must change
// together.
const UomDef kUoms[] = {
    {u"EA", u"Each", 1},           {u"LF", u"Linear Foot", 1},  {u"SF", u"Square Foot", 1},
    {u"SHT", u"Sheet 4' x 8'", 32}, {u"HR", u"Hour", 1},         {u"BF", u"Board Foot", 1},
    {u"PR", u"Pair", 2},           {u"GAL", u"US Gallon", 1},   {u"BOX", u"Box of 100", 100},
};

// LibLink follows kLibraries row order; MissingLibrary lies past the eight rows, so it names no
// library, and the Obsolete Specials category points at it.
enum LibLink { LibCasework = 1, LibTops, LibPanels, LibSheetGoods, LibHardware, LibFinishing,
               LibShopLabor, LibFieldLabor };
constexpr int MissingLibrary = 12;

// labor is true only for the two labor libraries, whose categories hold the hourly items at the
// end of kProducts.
struct LibDef { const char16_t *name; const char16_t *desct; bool labor; };
const LibDef kLibraries[] = {
    {u"Casework", u"Cabinets and casework units", false},
    {u"Countertops", u"Laminate and solid surface tops", false},
    {u"Panels & Trim", u"Wall panels, finished ends, mouldings", false},
    {u"Sheet Goods", u"Plywood, particleboard, MDF, laminates", false},
    {u"Hardware", u"Hinges, slides, pulls", false},
    {u"Finishing Materials", u"Coatings and sundries", false},
    {u"Shop Labor", u"Labor in the shop", true},
    {u"Field Labor", u"Labor on site", true},
};

// CatLink follows kCategories row order; CatObsolete is row 23, the category whose library link is
// MissingLibrary.
enum CatLink { CatBase = 1, CatWall, CatTall, CatDoors, CatPlamTops, CatSolidTops, CatPanels,
               CatFinEnds, CatTrim, CatPlywood, CatBoard, CatLaminates, CatHinges, CatSlides,
               CatPulls, CatFinishes, CatEdgeband, CatAssembly, CatMachining, CatFinishLabor,
               CatInstall, CatDelivery, CatObsolete };

// library is a LibLink value; exportCode and desct may be nullptr and are then written as NULL.
struct CatDef { int library; const char16_t *name; const char16_t *exportCode; const char16_t *desct; };
const CatDef kCategories[] = {
    {LibCasework, u"Base Cabinets", u"BASE", u"Floor standing cabinets"},
    {LibCasework, u"Wall Cabinets", u"WALL", u"Upper cabinets"},
    {LibCasework, u"Tall Cabinets", u"TALL", u"Pantries, oven and storage towers"},
    {LibCasework, u"Cabinet Doors", u"DOOR", nullptr},
    {LibTops, u"Plastic Laminate Tops", u"PLAM", nullptr},
    {LibTops, u"Solid Surface Tops", u"SSURF", nullptr},
    {LibPanels, u"Panels", u"PANEL", nullptr},
    {LibPanels, u"Finished Ends", u"FEND", nullptr},
    {LibPanels, u"Trim & Moulding", nullptr, u"No cost code assigned yet"},
    {LibSheetGoods, u"Plywood", u"MAT-PLY", nullptr},
    {LibSheetGoods, u"Particleboard & MDF", u"MAT-PB", nullptr},
    {LibSheetGoods, u"Laminates", u"MAT-LAM", nullptr},
    {LibHardware, u"Hinges", u"HDW-HNG", nullptr},
    {LibHardware, u"Drawer Slides", u"HDW-SLD", nullptr},
    {LibHardware, u"Pulls & Knobs", nullptr, nullptr},
    {LibFinishing, u"Finishes", u"FIN", nullptr},
    {LibSheetGoods, u"Edgebanding", u"MAT-EB", nullptr},
    {LibShopLabor, u"Assembly", u"LAB-ASSY", nullptr},
    {LibShopLabor, u"Machining", u"LAB-CNC", nullptr},
    {LibShopLabor, u"Finishing", u"LAB-FIN", nullptr},
    {LibFieldLabor, u"Installation", u"LAB-INST", nullptr},
    {LibFieldLabor, u"Delivery", nullptr, nullptr},
    {MissingLibrary, u"Obsolete Specials", u"OBS", u"Its library was deleted"},
};

// MatLink follows kMaterials row order; LineBuilder::costs uses these values both as the cost
// line's link and, minus one, as the index into kMaterials for the unit cost.
enum MatLink { MapleVeneerPly = 1, MapleBackPly, BirchPly, WhiteMelamine, MdfPaintGrade,
               LaminateSheet, MapleEdgeband, ClipHinge, HingePlate, DrawerSlide, WirePull, Knob,
               Lacquer, Sealer, ShopSupplies, RiftOakPly, SolidSurface };

// uom and uom2 are UomLink rows, and a uom2 of 0 is written as NULL by optionalLink. cost is the
// price per uom that LineBuilder::costs multiplies by the computed quantity.
struct MatDef { int category; const char16_t *desct; const char16_t *partNo; int uom; int uom2;
                double cost; int waste; double factor; const char16_t *notes; };
// Sheet goods carry factor 32 with square feet as the second unit; LineBuilder::costs matches this
// by dividing square footage by 32 to get sheets.
const MatDef kMaterials[] = {
    {CatPlywood, u"3/4\" Maple Plywood, A1 Veneer Core", u"PLY-MPL-34", Sheet, SquareFoot, 118.50, 12, 32, nullptr},
    {CatPlywood, u"1/4\" Maple Plywood Back Panel", u"PLY-MPL-14", Sheet, SquareFoot, 54.25, 10, 32, nullptr},
    {CatPlywood, u"3/4\" White Birch Plywood, B2", u"PLY-BIR-34", Sheet, SquareFoot, 96.80, 12, 32, nullptr},
    {CatBoard, u"3/4\" Melamine Particleboard, White", u"PB-MEL-WH", Sheet, SquareFoot, 48.90, 8, 32, nullptr},
    {CatBoard, u"3/4\" MDF, Paint Grade", u"MDF-34", Sheet, SquareFoot, 52.40, 8, 32, nullptr},
    {CatLaminates, u"HPL Wilsonart \"Fusion Maple\" 7909-60, 4x8", u"HPL-7909", Sheet, SquareFoot, 86.00, 15, 32,
     u"Matte finish. Order with matching edge in the same dye lot."},
    {CatEdgeband, u"Maple Edgebanding 15/16\" x 0.5mm", u"EB-MPL-15", LinearFoot, LinearFoot, 0.38, 5, 1, nullptr},
    {CatHinges, u"Blum 110° Clip Top Blumotion Hinge", u"BLM-71B3550", Each, Each, 4.85, 0, 1, nullptr},
    {CatHinges, u"Blum Hinge Mounting Plate, 0 mm", u"BLM-173L6100", Each, Each, 1.10, 0, 1, nullptr},
    {CatSlides, u"Blum Tandem 21\" Full Extension Slide", u"BLM-563H5330", Pair, Pair, 38.60, 0, 1, nullptr},
    {CatPulls, u"4\" Wire Pull, Brushed Nickel", u"PUL-W4-BN", Each, Each, 3.95, 0, 1, nullptr},
    {CatPulls, u"Knob, Satin Chrome 1-1/4\"", u"KNB-SC-125", Each, Each, 2.70, 0, 1, nullptr},
    {CatFinishes, u"Pre-catalyzed Lacquer, Clear Satin", u"FIN-PCL-SAT", Gallon, Gallon, 62.00, 15, 1,
     u"Apply two coats over sealer, 400 sq ft per gallon per coat."},
    {CatFinishes, u"Vinyl Sanding Sealer", u"FIN-SEAL", Gallon, Gallon, 41.50, 15, 1, nullptr},
    // Its second unit was deleted: cost lines that use it drop out of the material copy.
    {CatBoard, u"Misc. Shop Supplies", nullptr, Each, 0, 0.75, 0, 1, nullptr},
    {CatPlywood, u"3/4\" Rift White Oak Plywood, A1", u"PLY-RWO-34", Sheet, SquareFoot, 168.00, 15, 32, nullptr},
    {CatLaminates, u"Solid Surface, Corian \"Glacier White\"", u"SS-GW-12", SquareFoot, SquareFoot, 34.75, 18, 1, nullptr},
};

// Chooses which option and cost rules LineBuilder applies and how writeTakeoff sizes a line; the
// kind itself is never written to a table.
enum class ProductKind { Base, SinkBase, DrawerBase, Corner, Filler, Wall, Tall, Door, Top, Vanity,
                         Panel, FinEnd, Trim, OpenShelf, Desk, Obsolete, Labor };

// ProdLink follows kProducts row order (33 rows); MissingProduct is 41, past them all, and marks
// takeoff lines whose product was deleted.
enum ProdLink { BaseOneDoor = 1, BaseTwoDoor, BaseDrawer, SinkBaseCab, BaseCorner, BaseFiller,
                WallOneDoor, WallTwoDoor, WallMicrowave, TallPantry, TallOven, DoorSlab, DoorShaker,
                TopPlam, TopSolid, VanityBase, WallPanel, ApplianceEnd, FinEndPanel, CrownMoulding,
                ScribeStrip, ObsoleteUnit, ReceptionDesk, OpenShelving,
                LabAssembly, LabDoorAssembly, LabCnc, LabEdgebanding, LabSpray, LabTouchUp,
                LabInstall, LabSupervision, LabDelivery };
constexpr int MissingProduct = 41;

// price is the selling price of an item and, for labor rows, the hourly rate that the labor lambda
// uses as unit cost. type is set only on labor rows. width, height and depth are the catalogue's
// default sizes in inches.
struct ProdDef { int category; const char16_t *desct; const char16_t *exportName; const char16_t *section;
                 const char16_t *type; int uom; int uom2; double price; double width; double height;
                 double depth; ProductKind kind; };
// Rows stay in ProdLink order. Trim and Labor rows carry zero sizes, and writeCatalogue writes
// NULL instead of those zeros.
const ProdDef kProducts[] = {
    {CatBase, u"Base Cabinet - 1 Door, 1 Adjustable Shelf", u"Base 1 Door", u"B1D", nullptr, Each, Each, 385, 18, 34.5, 24, ProductKind::Base},
    {CatBase, u"Base Cabinet - 2 Doors, 1 Adjustable Shelf", u"Base 2 Door", u"B2D", nullptr, Each, Each, 462, 30, 34.5, 24, ProductKind::Base},
    {CatBase, u"Base Cabinet - 3 Drawers", u"Base 3 Drawer", u"B3DR", nullptr, Each, Each, 640, 18, 34.5, 24, ProductKind::DrawerBase},
    {CatBase, u"Sink Base Cabinet - 2 Doors, False Front", u"Sink Base", u"SB", nullptr, Each, Each, 410, 36, 34.5, 24, ProductKind::SinkBase},
    {CatBase, u"Base Blind Corner Cabinet with Lazy Susan Rotating Shelves", u"Base Blind Corner", u"BBC", nullptr, Each, Each, 780, 36, 34.5, 24, ProductKind::Corner},
    {CatBase, u"Base Filler Strip", nullptr, nullptr, nullptr, Each, Each, 45, 3, 34.5, 0, ProductKind::Filler},
    {CatWall, u"Wall Cabinet - 1 Door", u"Upper 1 Door", u"W1D", nullptr, Each, Each, 298, 18, 30, 12, ProductKind::Wall},
    {CatWall, u"Wall Cabinet - 2 Doors", u"Upper 2 Door", u"W2D", nullptr, Each, Each, 355, 30, 30, 12, ProductKind::Wall},
    {CatWall, u"Wall Microwave Cabinet, Open Shelf", nullptr, u"WMW", nullptr, Each, Each, 320, 30, 18, 15, ProductKind::Wall},
    {CatTall, u"Tall Pantry Cabinet - 4 Doors, 5 Shelves", u"Tall Pantry", u"TP", nullptr, Each, Each, 1180, 24, 84, 24, ProductKind::Tall},
    {CatTall, u"Tall Oven Cabinet", u"Tall Oven", u"TO", nullptr, Each, Each, 1040, 30, 84, 24, ProductKind::Tall},
    {CatDoors, u"Slab Door, Edgebanded", u"Door Slab", u"DS", nullptr, Each, Each, 64, 14.875, 30, 0.75, ProductKind::Door},
    {CatDoors, u"Shaker Door, 5-Piece MDF", u"Door Shaker", u"DSH", nullptr, Each, Each, 118, 14.875, 30, 0.75, ProductKind::Door},
    {CatPlamTops, u"Plastic Laminate Countertop w/ 4\" Backsplash", u"PLAM Top", u"CT-PL", nullptr, LinearFoot, Each, 62, 96, 1.5, 25.5, ProductKind::Top},
    {CatSolidTops, u"Solid Surface Countertop, Integral Bowl", u"SS Top", u"CT-SS", nullptr, LinearFoot, Each, 145, 72, 1.5, 22.5, ProductKind::Top},
    {CatBase, u"Vanity Base Cabinet - 2 Doors", u"Vanity 2 Door", u"VB", nullptr, Each, Each, 430, 30, 31.5, 21, ProductKind::Vanity},
    {CatPanels, u"Wall Panel, Maple Veneer, Reveal Joints", u"Panel", u"PNL", nullptr, SquareFoot, Each, 24, 48, 96, 0.75, ProductKind::Panel},
    {CatPanels, u"Appliance End Panel", nullptr, u"AEP", nullptr, Each, Each, 140, 24.75, 34.5, 0.75, ProductKind::Panel},
    {CatFinEnds, u"Finished End Panel", u"Fin End", u"FE", nullptr, Each, Each, 96, 24.75, 34.5, 0.75, ProductKind::FinEnd},
    {CatTrim, u"Crown Moulding, Maple 3-1/2\"", u"Crown", nullptr, nullptr, LinearFoot, Each, 14, 0, 0, 0, ProductKind::Trim},
    {CatTrim, u"Scribe Strip, Paint Grade", nullptr, nullptr, nullptr, LinearFoot, Each, 6, 0, 0, 0, ProductKind::Trim},
    {CatObsolete, u"Obsolete Special Unit (do not use)", u"Special", nullptr, nullptr, Each, Each, 0, 24, 34.5, 24, ProductKind::Obsolete},
    {CatBase, u"Reception Desk Transaction Counter", u"Transaction Counter", u"RDC", nullptr, LinearFoot, Each, 520, 72, 42, 30, ProductKind::Desk},
    {CatTall, u"Open Shelving Unit, 4 Fixed Shelves", u"Open Shelf", u"OS", nullptr, Each, Each, 410, 36, 84, 14, ProductKind::OpenShelf},
    // Labor items: TYPE holds the cost type, L0 direct and L1 indirect.
    {CatAssembly, u"Cabinet Assembly", nullptr, nullptr, u"L0", Hour, Hour, 68, 0, 0, 0, ProductKind::Labor},
    {CatAssembly, u"Door & Drawer Assembly", nullptr, nullptr, u"L0", Hour, Hour, 68, 0, 0, 0, ProductKind::Labor},
    {CatMachining, u"CNC Machining & Boring", nullptr, nullptr, u"L0", Hour, Hour, 85, 0, 0, 0, ProductKind::Labor},
    {CatMachining, u"Edgebanding", nullptr, nullptr, u"L0", Hour, Hour, 68, 0, 0, 0, ProductKind::Labor},
    {CatFinishLabor, u"Spray Finishing", nullptr, nullptr, u"L0", Hour, Hour, 72, 0, 0, 0, ProductKind::Labor},
    {CatFinishLabor, u"Touch-up & Hand Finishing", nullptr, nullptr, u"L1", Hour, Hour, 72, 0, 0, 0, ProductKind::Labor},
    {CatInstall, u"Field Installation", nullptr, nullptr, u"L0", Hour, Hour, 74.5, 0, 0, 0, ProductKind::Labor},
    {CatInstall, u"Installation Supervision", nullptr, nullptr, u"L1", Hour, Hour, 92, 0, 0, 0, ProductKind::Labor},
    {CatDelivery, u"Delivery & Handling", nullptr, nullptr, u"L1", Hour, Hour, 65, 0, 0, 0, ProductKind::Labor},
};

// SymbolLink follows kSymbols row order; option rows in the takeoff reference these values.
enum SymbolLink { SymShelves = 1, SymDoors, SymDrawers, SymFinEnds, SymHingeSide, SymToeKick,
                  SymScribe, SymBacksplash, SymNotes, SymOldFinEnd, SymPull, SymEdge };

// defValue, minValue and maxValue give each symbol's default and range; Notes carries zeros
// because its options hold only text.
struct SymbolDef { const char16_t *name; const char16_t *exportCode; const char16_t *desct;
                   double defValue; double minValue; double maxValue; };
// Two symbols export as XFE and xfe, codes that differ only in case; Panel lines use the older one
// through SymOldFinEnd.
const SymbolDef kSymbols[] = {
    {u"Shelves", u"AdjShelfQty", u"Adjustable shelves", 1, 0, 8},
    {u"Doors", u"DoorQty", u"Number of doors", 1, 0, 4},
    {u"Drawers", u"DrawerQty", u"Number of drawers", 0, 0, 6},
    {u"Fin Ends", u"XFE", u"Finished ends per unit", 0, 0, 2},
    {u"Hinge Side", u"HingeSide", u"Hinge side of a single door", 0, 0, 1},
    {u"Toe Kick", u"ToeKickHeight", u"Toe kick height, inches", 4, 0, 6},
    {u"Scribe", nullptr, u"Scribe allowance, inches", 0.5, 0, 3},
    {u"Backsplash", u"BacksplashHeight", u"Backsplash height, inches", 4, 0, 18},
    {u"Notes", nullptr, u"Estimator's note", 0, 0, 0},
    {u"Fin End (old)", u"xfe", u"Finished ends, before the XFE code", 0, 0, 2},
    {u"Pull Type", u"PullStyle", u"Pull or knob", 1, 1, 2},
    {u"Edge Profile", u"EdgeProfile", u"Top edge profile", 1, 1, 3},
};

// GroupLink follows kGroups row order; MissingGroup is 10, one past the nine rows, so it names no
// group.
enum GroupLink { GrpMaple = 1, GrpMelamine, GrpOak, GrpLacquer, GrpPaint, GrpOil, GrpBlum,
                 GrpHettich, GrpOwnerHardware };
constexpr int MissingGroup = 10;

// kind splits the rows into three sets, matching their use in the takeoff: 1 for construction
// (con), 2 for finish (fin) and 3 for hardware (hdw).
struct GroupDef { int kind; const char16_t *name; const char16_t *desct; };
// The melamine name keeps its leading and trailing blanks, and the owner-supplied name is cut at
// exactly 20 characters, as its description says.
const GroupDef kGroups[] = {
    {1, u"Maple Veneer Box", u"3/4\" maple veneer plywood carcass"},
    {1, u" Melamine Box ", u"White melamine carcass (name kept with its blanks)"},
    {1, u"Rift Oak Box", u"Rift white oak veneer carcass"},
    {2, u"Clear Satin Lacquer", nullptr},
    {2, u"Paint Grade White", u"Primed MDF, painted on site"},
    {2, u"Natural Oil", nullptr},
    {3, u"Blum Soft-Close", nullptr},
    {3, u"Hettich Standard", nullptr},
    {3, u"Owner Supplied Hardw", u"Hardware by owner: name fills the field"},
};

// ---------------------------------------------------------------- locations

enum class RoomKind { None, Kitchen, Island, Bath, Laundry, Closet, Desk, Casework, Panelling };

// One location row, plus the room kind that is kept only in memory; only locations with a room
// kind receive takeoff lines.
struct Location
{
    // 1-based position in the tree's list, assigned by LocationTree::add.
    int link = 0;
    // Link of the parent location, 0 for a top location.
    int parent = 0;
    QString name;
    int level = 1;
    QString drawing;
    QString section;
    QString scope;
    // Not written to the location table; it picks the product mix for the lines placed here.
    RoomKind room = RoomKind::None;
    // 1-based index into the phase list returned by the builder, 0 when the location has none.
    int phase = 0;
};

// Name and description of one phase; the phase's link is its position in the list plus one.
struct PhaseDef { QString name; QString desct; };

// Hands out links in insertion order and remembers which locations are rooms. A child must be
// added after its parent so it can name the parent's link.
class LocationTree
{
public:
    // Appends a location and returns its link; names longer than 40 characters are cut.
    int add(int parent, const QString &name, int level, RoomKind room = RoomKind::None, int phase = 0,
            const QString &drawing = QString(), const QString &section = QString(),
            const QString &scope = QString())
    {
        Location location;
        // Setting the link to size + 1 keeps every link equal to its 1-based position, which at()
        // relies on.
        location.link = int(m_locations.size()) + 1;
        location.parent = parent;
        location.name = name.left(40);
        location.level = level;
        location.room = room;
        location.phase = phase;
        location.drawing = drawing;
        location.section = section;
        location.scope = scope;
        m_locations.append(location);
        // Only locations with a room kind are listed here, and writeTakeoff draws line locations
        // from this list alone.
        if (room != RoomKind::None)
            m_rooms.append(location.link);
        return location.link;
    }

    // Non-const access lets writeLocationsAndPhases rewrite a parent after the location has been
    // added.
    QList<Location> &locations() { return m_locations; }
    const QList<int> &rooms() const { return m_rooms; }
    // Valid only for links 1 to size; the takeoff passes only links taken from rooms().
    const Location &at(int link) const { return m_locations.at(link - 1); }

private:
    QList<Location> m_locations;
    QList<int> m_rooms;
};

// The returned suffix is tested by buildResidential for "Two" (ensuite bath) and "Studio" (no
// laundry).
QString suiteType(SplitMix64 &rng)
{
    static const QList<QString> types{u" - Studio"_s, u" - One Bedroom"_s, u" - One Bedroom + Den"_s,
                                      u" - Two Bedroom"_s, u" - Two Bedroom + Den"_s};
    return rng.pick(types);
}

// Phases are numbered from 1 in the order of the list the tree builder returns.
QList<PhaseDef> buildResidential(LocationTree &tree, SplitMix64 &rng, int lines)
{
    // Phase numbers follow list position: PH0 Mock-up is phase 5, and PH5 is phase 6, which no
    // location uses.
    const QList<PhaseDef> phases{
        {u"PH1"_s, u"Tower A - Lower Levels"_s},
        {u"PH2"_s, u"Tower A - Upper Levels"_s},
        {u"PH3"_s, u"Tower B - Courtyard Residences"_s},
        {u"PH4"_s, u"Amenity Pavilion and Site"_s},
        {u"PH0 Mock-up"_s, u"Mock-up Suite for Owner Review"_s},
        {u"PH5"_s, u"Future - Retail Podium (not released)"_s},
    };
    const int towerA = tree.add(0, u"Tower A"_s, 1, RoomKind::None, 0, u"A-100"_s);
    const int towerB = tree.add(0, u"Tower B - Courtyard Residences"_s, 1, RoomKind::None, 0, u"A-200"_s);
    // One suite per 12 lines, at least 2 and at most 960: 100 lines give 8 suites, 10 lines give
    // 2.
    const int suites = std::clamp(lines / 12, 2, 960);
    QHash<int, int> floors;   // tower * 1000 + floor -> link
    // Suites alternate between the towers. n counts suites within a tower, eight to a floor
    // starting at floor 2. For s = 17: tower 1 (B), n = 8, floor 3, unit 301.
    for (int s = 0; s < suites; ++s) {
        const int tower = s % 2;
        const int n = s / 2;
        const int floor = 2 + n / 8;
        const int unit = floor * 100 + n % 8 + 1;
        // floor stays below 1000 (at most 61 with 960 suites), so tower * 1000 + floor is unique
        // per tower floor.
        const int key = tower * 1000 + floor;
        // Each floor location is created by the first suite that lands on it.
        if (!floors.contains(key)) {
            floors.insert(key, tree.add(tower ? towerB : towerA,
                                        u"Level %1"_s.arg(floor, 2, 10, QLatin1Char('0')), 2,
                                        RoomKind::None, 0, u"A-%1%2"_s.arg(tower ? 2 : 1).arg(floor, 2, 10, QLatin1Char('0'))));
        }
        // suitesInA is suites / 2 rounded up. Tower A suites in the lower half of n go to phase 1
        // and the rest to phase 2, while all Tower B suites go to phase 3. With 8 suites,
        // suitesInA is 4, so n 0 and 1 get phase 1.
        const int suitesInA = (suites + 1) / 2;
        const int phase = tower ? 3 : (n < suitesInA / 2 ? 1 : 2);
        const QString type = suiteType(rng);
        // Suite drawings run from A-401 to A-440, with the number padded to two digits.
        const QString drawing = u"A-4%1"_s.arg(rng.between(1, 40), 2, 10, QLatin1Char('0'));
        // About 60% of suites get a scope text naming the unit and its drawing; the rest leave
        // scope NULL.
        const int suite = tree.add(floors.value(key), u"Suite "_s + QString::number(unit) + type, 3,
                                   RoomKind::None, phase, drawing, QString(),
                                   rng.percent(60) ? u"Supply and install kitchen, bath and laundry millwork to suite %1 per drawings %2 and the finish schedule."_s.arg(unit).arg(drawing)
                                                   : QString());
        // Every suite gets a kitchen and a main bath. An island is added half the time, an ensuite
        // only to two-bedroom types, a laundry unless the suite is a studio, and an entry closet
        // 35% of the time.
        const int kitchen = tree.add(suite, u"Kitchen"_s, 4, RoomKind::Kitchen, phase, drawing, u"Elev 1-4"_s);
        if (rng.percent(50))
            tree.add(kitchen, u"Kitchen Island"_s, 5, RoomKind::Island, phase, drawing, u"Elev 5"_s);
        tree.add(suite, u"Main Bathroom"_s, 4, RoomKind::Bath, phase, drawing, u"Elev 7"_s);
        if (type.contains(u"Two"_s))
            tree.add(suite, u"Ensuite Bathroom"_s, 4, RoomKind::Bath, phase, drawing, u"Elev 8"_s);
        if (!type.contains(u"Studio"_s))
            tree.add(suite, u"Laundry Closet"_s, 4, RoomKind::Laundry, phase, drawing);
        if (rng.percent(35))
            tree.add(suite, u"Front Entry Closet"_s, 4, RoomKind::Closet, phase, drawing);
    }

    // The amenity branch is phase 4; the Party Room and Main Lobby carry no room kind, so only
    // their children get lines.
    const int amenity = tree.add(0, u"Amenity Pavilion"_s, 1, RoomKind::None, 4, u"A-300"_s);
    const int party = tree.add(amenity, u"Party Room"_s, 2, RoomKind::None, 4, u"A-310"_s);
    tree.add(party, u"Bar Servery"_s, 3, RoomKind::Kitchen, 4, u"A-310"_s, u"Elev 1-3"_s);
    const int lobby = tree.add(amenity, u"Main Lobby"_s, 2, RoomKind::None, 4, u"A-301"_s);
    tree.add(lobby, u"Concierge Desk"_s, 3, RoomKind::Desk, 4, u"A-301"_s, u"Det 4/A-520"_s,
             u"Concierge desk with integrated parcel storage; coordinate power and data with electrical."_s);
    tree.add(lobby, u"Mail Room Wall Panelling"_s, 3, RoomKind::Panelling, 4, u"A-302"_s);
    // A deep branch of long names: its full path is longer than the 250 characters
    // the working table keeps.
    int parent = amenity;
    // Each name becomes the parent of the next at levels 2 to 8. Only the innermost is a room
    // (Bath), so lines land at the bottom of the long path.
    const QStringList deep{u"Ground Floor Fitness and Wellness Centre"_s,
                           u"Men's Change Room and Locker Area West"_s,
                           u"Vanity Wall - North Elevation Detail 4"_s,
                           u"Lower Vanity Run Between Gridlines 4-6"_s,
                           u"Sink Base Assembly with Trough Basin"_s,
                           u"Removable Knee Space Panel, Right Side"_s,
                           u"Access Panel for Plumbing Cleanouts"_s};
    // i + 2 sets the level under the amenity; the last name gets RoomKind::Bath.
    for (int i = 0; i < deep.size(); ++i) {
        parent = tree.add(parent, deep.at(i), i + 2, i + 1 == deep.size() ? RoomKind::Bath : RoomKind::None,
                          4, u"A-330"_s, u"Elev %1"_s.arg(i + 1));
    }
    // No room kind, so this location gets no lines.
    tree.add(amenity, u"Parkade Storage Lockers"_s, 2, RoomKind::None, 4, u"A-050"_s, QString(),
             u"Not in contract: owner's separate package."_s);

    // Phase 5 holds only the mock-up suite and its two rooms.
    const int mockup = tree.add(0, u"Mock-up Suite (Warehouse)"_s, 1, RoomKind::None, 5, u"A-401"_s);
    tree.add(mockup, u"Kitchen"_s, 2, RoomKind::Kitchen, 5, u"A-401"_s);
    tree.add(mockup, u"Main Bathroom"_s, 2, RoomKind::Bath, 5, u"A-401"_s);
    return phases;
}

QList<PhaseDef> buildSchool(LocationTree &tree, SplitMix64 &rng, int lines)
{
    // PH9 Allowance is phase 4, which no location uses.
    const QList<PhaseDef> phases{
        {u"PH1"_s, u"Library Learning Commons"_s},
        {u"PH2"_s, u"Classrooms and Science Labs"_s},
        {u"PH3"_s, u"Administration and Staff"_s},
        {u"PH9 Allowance"_s, u"Allowances - not yet released"_s},
    };
    // The building and floor locations have no room kind and phase 0, so they hold no lines
    // themselves.
    const int main = tree.add(0, u"Main Building"_s, 1);
    const int ground = tree.add(main, u"Ground Floor"_s, 2, RoomKind::None, 0, u"A-101"_s);
    const int second = tree.add(main, u"Second Floor"_s, 2, RoomKind::None, 0, u"A-102"_s);
    const int library = tree.add(ground, u"Library Learning Commons"_s, 3, RoomKind::None, 1, u"A-101"_s);
    tree.add(library, u"Circulation Desk"_s, 4, RoomKind::Desk, 1, u"A-501"_s, u"Det 1"_s);
    tree.add(library, u"Perimeter Shelving"_s, 4, RoomKind::Closet, 1, u"A-502"_s);
    tree.add(library, u"Workroom Casework"_s, 4, RoomKind::Casework, 1, u"A-503"_s);
    // One room per 15 lines, clamped to 4..500. Every third room is a science lab. The first half
    // goes on the ground floor as 101 and up; second-floor numbers continue the count from 200, so
    // 4 rooms give 101, 102, 203 and 204.
    const int rooms = std::clamp(lines / 15, 4, 500);
    for (int r = 0; r < rooms; ++r) {
        const bool lab = r % 3 == 2;
        const int floor = r < rooms / 2 ? ground : second;
        const int number = (floor == ground ? 100 : 200) + r + 1;
        const QString name = (lab ? u"Science Lab "_s : u"Classroom "_s) + QString::number(number);
        // Drawing A-510 to A-519, drawn at random.
        tree.add(floor, name, 3, RoomKind::Casework, 2, u"A-51%1"_s.arg(rng.between(0, 9)));
    }
    tree.add(ground, u"Main Office Reception"_s, 3, RoomKind::Desk, 3, u"A-520"_s);
    tree.add(ground, u"Staff Workroom and Lunchroom"_s, 3, RoomKind::Kitchen, 3, u"A-521"_s);
    const int annex = tree.add(0, u"Gymnasium Annex"_s, 1);
    tree.add(annex, u"Equipment Storage"_s, 2, RoomKind::Closet, 2, u"A-130"_s);
    tree.add(annex, u"Change Room Vanities"_s, 2, RoomKind::Bath, 2, u"A-131"_s);
    return phases;
}

QList<PhaseDef> buildClinic(LocationTree &tree, SplitMix64 &rng, int lines)
{
    Q_UNUSED(rng);
    const QList<PhaseDef> phases{
        {u"PH1"_s, u"Base Building Millwork"_s},
        {u"PH2"_s, u"Operatories"_s},
    };
    // The clinic draws nothing from rng, so its tree depends only on lines.
    const int suite = tree.add(0, u"Suite 200 - Lakeshore Dental Clinic"_s, 1, RoomKind::None, 0, u"ID-100"_s);
    tree.add(suite, u"Reception and Waiting"_s, 2, RoomKind::Desk, 1, u"ID-201"_s);
    tree.add(suite, u"Sterilization Centre"_s, 2, RoomKind::Casework, 1, u"ID-210"_s);
    tree.add(suite, u"Staff Lounge"_s, 2, RoomKind::Kitchen, 1, u"ID-211"_s);
    tree.add(suite, u"Patient Washroom"_s, 2, RoomKind::Bath, 1, u"ID-212"_s);
    // One operatory per 10 lines, clamped to 2..300. The operatory itself is not a room; its two
    // walls are casework rooms in phase 2.
    const int operatories = std::clamp(lines / 10, 2, 300);
    for (int i = 1; i <= operatories; ++i) {
        const int op = tree.add(suite, u"Operatory "_s + QString::number(i), 2, RoomKind::None, 2, u"ID-220"_s);
        tree.add(op, u"Rear Wall Cabinetry"_s, 3, RoomKind::Casework, 2, u"ID-220"_s, u"Elev A"_s);
        tree.add(op, u"Side Wall Cabinetry"_s, 3, RoomKind::Casework, 2, u"ID-220"_s, u"Elev B"_s);
    }
    return phases;
}

QList<PhaseDef> buildLibrary(LocationTree &tree, SplitMix64 &rng, int lines)
{
    Q_UNUSED(rng);
    Q_UNUSED(lines);
    // The library project has a fixed set of four rooms whatever the line count, all in phase 1.
    const QList<PhaseDef> phases{{u"LIB"_s, u"Library Assemblies"_s}};
    const int units = tree.add(0, u"Standard Units"_s, 1);
    tree.add(units, u"Kitchen Type K1"_s, 2, RoomKind::Kitchen, 1);
    tree.add(units, u"Kitchen Type K2 - Galley"_s, 2, RoomKind::Kitchen, 1);
    tree.add(units, u"Bath Type B1"_s, 2, RoomKind::Bath, 1);
    tree.add(units, u"Laundry Type L1"_s, 2, RoomKind::Laundry, 1);
    return phases;
}

// A product link and its relative chance in a room's mix.
struct Weighted { int product; int weight; };

// The lists are built once on first call. Kitchen and None share the kitchen mix, which is also
// the fallback.
const QList<Weighted> &productMix(RoomKind room)
{
    static const QList<Weighted> kitchen{
        {BaseOneDoor, 10}, {BaseTwoDoor, 10}, {BaseDrawer, 10}, {SinkBaseCab, 4}, {BaseCorner, 3},
        {BaseFiller, 4}, {WallOneDoor, 10}, {WallTwoDoor, 10}, {WallMicrowave, 3}, {TallPantry, 4},
        {TallOven, 2}, {TopPlam, 6}, {TopSolid, 2}, {FinEndPanel, 5}, {ApplianceEnd, 3},
        {CrownMoulding, 4}, {ScribeStrip, 3}, {DoorShaker, 3}, {ObsoleteUnit, 1}};
    static const QList<Weighted> island{
        {BaseTwoDoor, 6}, {BaseDrawer, 6}, {TopSolid, 4}, {FinEndPanel, 4}, {WallPanel, 2}};
    static const QList<Weighted> bath{
        {VanityBase, 10}, {TopSolid, 6}, {WallOneDoor, 4}, {FinEndPanel, 2}, {ScribeStrip, 2}, {BaseFiller, 2}};
    static const QList<Weighted> laundry{
        {WallTwoDoor, 8}, {WallOneDoor, 4}, {TopPlam, 3}, {TallPantry, 2}, {OpenShelving, 2}};
    static const QList<Weighted> closet{
        {OpenShelving, 6}, {TallPantry, 2}, {ScribeStrip, 2}, {DoorSlab, 2}};
    static const QList<Weighted> desk{
        {ReceptionDesk, 6}, {BaseDrawer, 4}, {TopSolid, 3}, {WallPanel, 4}, {FinEndPanel, 2}};
    static const QList<Weighted> casework{
        {BaseTwoDoor, 6}, {BaseDrawer, 4}, {SinkBaseCab, 2}, {WallTwoDoor, 6}, {TallPantry, 3},
        {TopPlam, 4}, {OpenShelving, 3}, {FinEndPanel, 2}, {CrownMoulding, 1}, {DoorSlab, 1}};
    static const QList<Weighted> panelling{{WallPanel, 8}, {CrownMoulding, 3}, {ScribeStrip, 2}};
    switch (room) {
    case RoomKind::Island: return island;
    case RoomKind::Bath: return bath;
    case RoomKind::Laundry: return laundry;
    case RoomKind::Closet: return closet;
    case RoomKind::Desk: return desk;
    case RoomKind::Casework: return casework;
    case RoomKind::Panelling: return panelling;
    case RoomKind::Kitchen:
    case RoomKind::None: break;
    }
    return kitchen;
}

// Draws r in [0, total) and walks the mix, subtracting weights until r falls inside one. Island
// mix: total 22, r = 14; after 6 and 6, r = 2 < 4 gives TopSolid.
int pickProduct(SplitMix64 &rng, RoomKind room)
{
    const QList<Weighted> &mix = productMix(room);
    int total = 0;
    for (const Weighted &w : mix)
        total += w.weight;
    int r = rng.between(0, total - 1);
    for (const Weighted &w : mix) {
        if (r < w.weight)
            return w.product;
        r -= w.weight;
    }
    // Reached only if the walk ends without a match; the last product is returned.
    return mix.constLast().product;
}

// ---------------------------------------------------------------- takeoff

struct Option { int symbol; QVariant value; QString text; };
// grpType is 0 for material and 1 for labor. linkCost is a material or product link. The last
// character of costType decides direct ('0') or indirect.
struct Cost { int grpType; int linkCost; double qty; double unitCost; QString costType; };

// Holds a reference to the caller's rng, so option and cost draws advance the same stream as the
// takeoff loop; the order of draws therefore fixes the output for a seed.
class LineBuilder
{
public:
    explicit LineBuilder(SplitMix64 &rng) : m_rng(rng) {}

    // Links outside the product list, including MissingProduct, fall back to Base.
    ProductKind kind(int product) const
    {
        if (product < 1 || product > int(std::size(kProducts)))
            return ProductKind::Base;
        return kProducts[product - 1].kind;
    }

    // Finished ends per unit: mostly 0 to 2; a few 3 and fractions, which the
    // export turns into no finished end and a cut-down count.
    double finishedEnds()
    {
        // Out of 100 draws: 45 give 0, 30 give 1, 18 give 2, 3 give 3, 2 give 1.9 and 2 give 0.5.
        const int r = m_rng.between(0, 99);
        if (r < 45) return 0;
        if (r < 75) return 1;
        if (r < 93) return 2;
        if (r < 96) return 3;
        if (r < 98) return 1.9;
        return 0.5;
    }

    // Builds the option rows for one product, drawing from rng as it goes, then sorts them by
    // symbol so rows come out in symbol order whatever order they were added in.
    QList<Option> options(int product)
    {
        QList<Option> list;
        // Each option holds a symbol, a value and an optional text; text() later turns an empty
        // text into NULL.
        auto add = [&list](int symbol, QVariant value, const QString &text = QString()) {
            list.append({symbol, value, text});
        };
        const ProductKind k = kind(product);
        switch (k) {
        case ProductKind::Base:
        case ProductKind::SinkBase:
        case ProductKind::Corner:
        case ProductKind::Vanity:
        case ProductKind::Wall:
        case ProductKind::Tall:
        case ProductKind::DrawerBase:
        case ProductKind::Desk:
        case ProductKind::Obsolete: {
            // Door and drawer counts come from the product link, not the kind, so two products of
            // one kind can differ.
            const int doors = doorCount(product);
            const int drawers = drawerCount(product);
            // Only tall, wall, corner and plain base units get a shelf count; sink, vanity,
            // drawer, desk and obsolete units get none.
            if (k == ProductKind::Tall)
                add(SymShelves, m_rng.between(4, 5));
            else if (k == ProductKind::Wall)
                add(SymShelves, m_rng.between(1, 3));
            else if (k == ProductKind::Corner)
                add(SymShelves, 2);
            else if (k == ProductKind::Base)
                add(SymShelves, 1);
            if (doors > 0)
                add(SymDoors, doors);
            if (drawers > 0)
                add(SymDrawers, drawers);
            add(SymFinEnds, finishedEnds());
            // Hinge side is recorded only for single-door units, as value 0 with the side in the
            // text.
            if (doors == 1)
                add(SymHingeSide, 0, m_rng.percent(50) ? u"Left"_s : u"Right"_s);
            // Wall units hang, so they get no toe kick option.
            if (k != ProductKind::Wall)
                add(SymToeKick, m_rng.percent(90) ? QVariant(4.0) : QVariant(4.5));
            if (m_rng.percent(10))
                add(SymScribe, 0.5);
            if (m_rng.percent(50))
                add(SymPull, m_rng.percent(70) ? 1 : 2, m_rng.percent(70) ? u"Wire Pull"_s : u"Knob"_s);
            // A note option has a NULL value; its meaning is in the text alone.
            if (m_rng.percent(3))
                add(SymNotes, QVariant(), u"Verify clearance for dishwasher"_s);
            break;
        }
        case ProductKind::Door:
            add(SymHingeSide, 0, m_rng.percent(50) ? u"Left"_s : u"Right"_s);
            add(SymPull, 1, u"Wire Pull"_s);
            break;
        case ProductKind::Top:
            // Backsplash is 4 inches on 80% of tops and 0 on the rest.
            add(SymBacksplash, m_rng.percent(80) ? 4.0 : 0.0);
            if (m_rng.percent(5))
                add(SymNotes, QVariant(), u"Template after cabinets are set"_s);
            add(SymEdge, m_rng.percent(70) ? 1 : 2, m_rng.percent(70) ? u"Square"_s : u"Eased"_s);
            break;
        case ProductKind::Panel:
            // Panels use the older finished-end symbol, so the export meets both codes.
            if (m_rng.percent(30))
                add(SymOldFinEnd, 1);
            break;
        case ProductKind::FinEnd:
            add(SymFinEnds, m_rng.percent(85) ? 1 : 2);
            break;
        case ProductKind::OpenShelf:
            add(SymShelves, 4);
            add(SymFinEnds, finishedEnds());
            break;
        case ProductKind::Trim:
        case ProductKind::Filler:
            if (m_rng.percent(50))
                add(SymScribe, m_rng.percent(50) ? 0.5 : 1.0);
            break;
        case ProductKind::Labor:
            break;
        }
        // Each kind adds a symbol at most once, so sorting by symbol alone fixes the order.
        std::sort(list.begin(), list.end(), [](const Option &a, const Option &b) { return a.symbol < b.symbol; });
        return list;
    }

    // Static lookup by product link; products not listed have no doors.
    static int doorCount(int product)
    {
        switch (product) {
        case BaseOneDoor: case WallOneDoor: case BaseCorner: return 1;
        case BaseTwoDoor: case WallTwoDoor: case SinkBaseCab: case VanityBase: case TallOven: return 2;
        case TallPantry: return 4;
        case ReceptionDesk: return 2;
        default: return 0;
        }
    }

    // Only the drawer base, reception desk and tall oven have drawers.
    static int drawerCount(int product)
    {
        switch (product) {
        case BaseDrawer: return 3;
        case ReceptionDesk: return 2;
        case TallOven: return 1;
        default: return 0;
        }
    }

    // Returns material and labor lines for one takeoff line. Each per-unit amount is scaled by qty
    // and rounded to hundredths; the unit cost comes from the catalogue (material cost or labor
    // rate). Sizes are in inches, and a NULL size arrives as 0.
    QList<Cost> costs(int product, double qty, double w, double h, double d, int construction,
                      int hardware)
    {
        QList<Cost> list;
        // Material lines default to cost type M0, which counts as direct.
        auto material = [&](int mat, double perUnit, const QString &type = u"M0"_s) {
            list.append({0, mat, hundredths(perUnit * qty), kMaterials[mat - 1].cost, type});
        };
        // Labor lines take the product's TYPE (L0 or L1) as cost type and its price as the hourly
        // rate.
        auto labor = [&](int prod, double hours) {
            const ProdDef &p = kProducts[prod - 1];
            list.append({1, prod, hundredths(hours * qty), p.price, QString::fromUtf16(p.type)});
        };
        // Melamine gives the white melamine carcass and oak the rift oak plywood; any other group
        // falls to maple plywood.
        const bool melamine = construction == GrpMelamine;
        const int carcass = melamine ? WhiteMelamine : construction == GrpOak ? RiftOakPly : MapleVeneerPly;
        const ProductKind k = kind(product);
        switch (k) {
        case ProductKind::Base:
        case ProductKind::SinkBase:
        case ProductKind::Corner:
        case ProductKind::Vanity:
        case ProductKind::Wall:
        case ProductKind::Tall:
        case ProductKind::DrawerBase:
        case ProductKind::Desk:
        case ProductKind::OpenShelf:
        case ProductKind::Obsolete: {
            // Carcass area in square feet: two sides h*d, top and bottom w*d and a back w*h. For
            // 30 x 34.5 x 24 this is 4131 / 144 = 28.69 square feet, or 0.90 sheet per unit after
            // dividing by 32.
            const double box = (2 * h * d + 2 * w * d + w * h) / 144.0;
            material(carcass, box / 32.0);
            // Melamine boxes get no separate back panel, lacquer or spray labor.
            if (!melamine)
                material(MapleBackPly, w * h / 144.0 / 32.0);
            // Edgeband in linear feet: (2w + 4h) / 12, so 30 by 34.5 gives 16.5 feet.
            material(MapleEdgeband, (2 * w + 4 * h) / 12.0);
            const int doors = doorCount(product);
            const int drawers = drawerCount(product);
            if (doors > 0) {
                // Two hinges and two mounting plates per door.
                material(ClipHinge, doors * 2);
                material(HingePlate, doors * 2);
            }
            if (drawers > 0)
                material(DrawerSlide, drawers);
            // Pulls, one per door and drawer, are costed unless the owner supplies hardware. The
            // pull-or-knob draw happens only inside this branch, so the hardware group changes the
            // rng sequence.
            if (doors + drawers > 0 && hardware != GrpOwnerHardware)
                material(m_rng.percent(70) ? WirePull : Knob, doors + drawers);
            if (!melamine)
                material(Lacquer, box / 400.0 * 2);
            // Sealer and shop supplies use cost type M1, so they count as indirect material.
            if (m_rng.percent(30))
                material(Sealer, box / 400.0, u"M1"_s);
            if (m_rng.percent(5))
                material(ShopSupplies, 1, u"M1"_s);
            // Assembly hours grow with width, 0.75 + w/36: a 36 inch unit takes 1.75 hours.
            // Install uses 0.5 + w/48.
            labor(LabAssembly, 0.75 + w / 36.0);
            labor(LabCnc, 0.25);
            labor(LabEdgebanding, 0.1);
            if (!melamine)
                labor(LabSpray, 0.5);
            if (m_rng.percent(20))
                labor(LabTouchUp, 0.25);
            labor(LabInstall, 0.5 + w / 48.0);
            if (m_rng.percent(30))
                labor(LabSupervision, 0.1);
            if (m_rng.percent(25))
                labor(LabDelivery, 0.1);
            break;
        }
        case ProductKind::Door:
            // Doors are priced from their face area in MDF sheets, with two hinges and two coats
            // of lacquer.
            material(MdfPaintGrade, w * h / 144.0 / 32.0);
            material(ClipHinge, 2);
            material(Lacquer, w * h / 144.0 / 400.0 * 2);
            labor(LabDoorAssembly, 0.4);
            labor(LabSpray, 0.3);
            break;
        case ProductKind::Top:
            // Solid surface is costed per square foot, laminate per sheet. Both sit on a birch
            // plywood substrate: 96 by 25.5 inches is 17 square feet.
            if (product == TopSolid)
                material(SolidSurface, w * d / 144.0);
            else
                material(LaminateSheet, w * d / 144.0 / 32.0);
            material(BirchPly, w * d / 144.0 / 32.0);
            labor(LabCnc, 0.5);
            labor(LabInstall, 1.0);
            break;
        case ProductKind::Panel:
        case ProductKind::FinEnd:
            // Panels and finished ends use the same carcass material as the units, edgebanded all
            // round.
            material(carcass, w * h / 144.0 / 32.0);
            material(MapleEdgeband, 2 * (w + h) / 12.0);
            if (!melamine)
                material(Lacquer, w * h / 144.0 / 400.0 * 2);
            labor(LabCnc, 0.2);
            labor(LabInstall, 0.3);
            break;
        case ProductKind::Trim:
        case ProductKind::Filler:
            // Trim and fillers carry a flat per-unit material and install time, because their
            // sizes are NULL or not used here.
            material(BirchPly, 0.02);
            labor(LabInstall, 0.05);
            break;
        case ProductKind::Labor:
            break;
        }
        return list;
    }

private:
    SplitMix64 &m_rng;
};

const QStringList &comments()
{
    // Free-text line comments, one of which 8% of lines receive.
    static const QStringList list{
        u"Verify appliance dimensions on site"_s,
        u"Align with window head - see A-501"_s,
        u"Owner to confirm finish sample"_s,
        u"Scribe ½\" to wall, out of plumb"_s,
        u"Coordinate with plumbing rough-in before install"_s,
        u"Supply only - installed by others"_s,
        u"Match existing profile in corridor 2 (field measure before fabrication, typ.)"_s,
    };
    return list;
}

// Builds a logged work-order reference from the date, with a random hour from 07 to 17 and minute
// from 00 to 59, each padded to two digits. The month name comes from the table by date.month() -
// 1.
QString workOrderNote(const QDate &date, SplitMix64 &rng)
{
    static const char16_t *months[] = {u"January", u"February", u"March", u"April", u"May", u"June",
                                       u"July", u"August", u"September", u"October", u"November",
                                       u"December"};
    return u"MV WorkOrder: %1 %2, %3 - %4:%5"_s.arg(QString::fromUtf16(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year())
        .arg(rng.between(7, 17), 2, 10, QLatin1Char('0'))
        .arg(rng.between(0, 59), 2, 10, QLatin1Char('0'));
}

// The faults of real data come at fixed places rather than by chance, so that a
// small project has each of them too: line n is one when n falls on offset within
// every period lines (or within the takeoff, when it is shorter than a period).
bool rareAt(int n, int lines, int period, int offset)
{
    const int span = std::max(1, std::min(period, lines));
    return n % period == offset % span;
}

// Paradox addresses at most 65535 data blocks: a big takeoff needs bigger blocks.
paradox::TableWriter::Options optionsFor(const TableLayout &layout, qint64 expectedRecords)
{
    // Record size is the sum of the layout's field sizes.
    int recordSize = 0;
    for (const paradox::FieldDef &f : layout.fields)
        recordSize += f.size;
    paradox::TableWriter::Options options;
    // Tries 4, 8, 16 and 32 KiB blocks, keeping the first that needs fewer than 60000 blocks, with
    // 6 bytes per block left out of the record space. If none fits, 32 KiB stays. With 100-byte
    // records and one million records, 4 KiB holds 40 records, which needs 25000 blocks, so 4 KiB
    // is kept.
    for (const int kib : {4, 8, 16, 32}) {
        options.blockSizeKiB = kib;
        const qint64 perBlock = (kib * 1024 - 6) / std::max(1, recordSize);
        if (expectedRecords / std::max<qint64>(1, perBlock) < 60000)
            break;
    }
    return options;
}

// Writes a whole table in one go, then closes it and sets the stamp on the finished file.
void writeRows(const QString &folder, const TableLayout &layout, const QList<QVariantList> &rows,
               const QDateTime &stamp)
{
    paradox::TableWriter writer(folder, layout.fileName, layout.fields, layout.keyFieldCount);
    for (const QVariantList &row : rows)
        writer.append(row);
    writer.close();
    setTableStamp(folder, layout.fileName, stamp);
}

// Name, main contact, address, city, province, postal, phone, fax, email.
QList<QVariantList> clientRows(DemoProject::Kind kind)
{
    // Each row is link, the nine texts in the order of the comment above, and a final whole number
    // that differs for each client.
    QList<QVariantList> rows;
    auto add = [&rows](int link, const QString &name, const QString &contact, const QString &address,
                       const QString &city, const QString &prov, const QString &postal,
                       const QString &phone, const QString &fax, const QString &email, int type) {
        rows.append({link, text(name), text(contact), text(address), text(city), text(prov),
                     text(postal), text(phone), text(fax), text(email), type});
    };
    // Library and Residential projects share the developer as owner.
    const QString owner = kind == DemoProject::Kind::School ? u"Northgate District School Board"_s
                        : kind == DemoProject::Kind::Clinic ? u"Lakeshore Dental Professional Corp."_s
                                                            : u"Harbourview Developments Ltd."_s;
    add(1, owner, u"Margaret O'Neil"_s, u"1200 Bay Street, Suite 400"_s, u"Toronto"_s, u"ON"_s,
        u"M5R 2A5"_s, u"416-555-0142"_s, u"416-555-0143"_s, u"moneil@example.com"_s, 1);
    add(2, u"Strand Architects Inc."_s, u"Luc Bérubé"_s, u"55 Mill Street, Building 5"_s,
        u"Toronto"_s, u"ON"_s, u"M5A 3C4"_s, u"416-555-0188"_s, QString(), u"lberube@example.com"_s, 2);
    add(3, u"Keystone Construction Group"_s, u"Dev Patel"_s, u"88 Industrial Parkway North"_s,
        u"Aurora"_s, u"ON"_s, u"L4G 4C3"_s, u"905-555-0110"_s, u"905-555-0111"_s, QString(), 3);
    // No city or province on file: its city line reads ", ".
    add(4, u"Studio Linea Interiors"_s, u"Chiara Rossi"_s, QString(), QString(), QString(),
        QString(), u"647-555-0199"_s, QString(), u"chiara@example.com"_s, 4);
    add(5, u"Precision Countertops"_s, u"Sam Hill"_s, u"12 Carrier Drive"_s, u"Etobicoke"_s,
        u"ON"_s, u"M9W 5R1"_s, u"416-555-0170"_s, QString(), QString(), 5);
    return rows;
}

// The library project has no site, so its empty address is written as NULL.
QString siteAddress(DemoProject::Kind kind)
{
    switch (kind) {
    case DemoProject::Kind::School: return u"455 Northgate Road, Newmarket ON"_s;
    case DemoProject::Kind::Clinic: return u"2200 Lakeshore Blvd West, Suite 200, Toronto ON"_s;
    case DemoProject::Kind::Library: return QString();
    case DemoProject::Kind::Residential: break;
    }
    return u"1200 Harbour Street, Toronto ON"_s;
}

} // namespace

void setTableStamp(const QString &folder, const QString &fileName, const QDateTime &stamp)
{
    // The header keeps the time of the last change as seconds since 1970, little-endian, at 0x60.
    constexpr qint64 stampOffset = 0x60;
    // findFile resolves the table's file in the folder; an empty path means it was not found.
    const QString path = paradox::Table::findFile(folder, fileName);
    QFile file(path);
    // The file must be found, open for read and write, and long enough to hold the four stamp
    // bytes at 0x60; otherwise a Failure is thrown.
    if (path.isEmpty() || !file.open(QIODevice::ReadWrite) || file.size() < stampOffset + 4)
        throw Failure(u"Cannot open the table %1 in %2"_s.arg(fileName, QDir::toNativeSeparators(folder)));
    // Seconds since 1970 are cut to 32 bits and written lowest byte first: 0x12345678 is written
    // as 78 56 34 12.
    const quint32 seconds = quint32(stamp.toSecsSinceEpoch());
    const char bytes[4] = {char(seconds & 0xFF), char((seconds >> 8) & 0xFF), char((seconds >> 16) & 0xFF),
                           char((seconds >> 24) & 0xFF)};
    if (!file.seek(stampOffset) || file.write(bytes, 4) != 4)
        throw Failure(u"Cannot write the table %1: %2"_s.arg(path, file.errorString()));
}

namespace {

// The catalogue: units, libraries, categories, products, materials, option symbols and groups.
void writeCatalogue(const QString &folder, const QDateTime &stamp)
{
    {
        // Each block numbers its rows from 1, so the written links equal the enum values used
        // elsewhere.
        QList<QVariantList> rows;
        int link = 0;
        for (const UomDef &u : kUoms)
            rows.append({++link, text(u.name), text(u.desct), u.factor});
        writeRows(folder, uomLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const LibDef &l : kLibraries)
            rows.append({++link, text(l.name), text(l.desct), l.labor});
        writeRows(folder, prodLibLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const CatDef &c : kCategories)
            rows.append({++link, c.library, text(c.name), text(c.exportCode), text(c.desct)});
        writeRows(folder, prodCatLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const ProdDef &p : kProducts) {
            // Labor and Trim rows get NULL sizes instead of the zeros in the list.
            const bool sized = p.kind != ProductKind::Labor && p.kind != ProductKind::Trim;
            rows.append({++link, p.category, text(p.desct), text(p.exportName), text(p.section),
                         text(p.type), p.uom, p.uom2, p.price,
                         sized ? QVariant(p.width) : QVariant(), sized ? QVariant(p.height) : QVariant(),
                         sized ? QVariant(p.depth) : QVariant(),
                         p.kind == ProductKind::Obsolete
                             ? QVariant(u"Kept for old estimates only; its library has been removed from the catalogue."_s)
                             : QVariant()});
        }
        writeRows(folder, productLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const MatDef &m : kMaterials)
            rows.append({++link, m.category, text(m.desct), text(m.partNo), m.uom, optionalLink(m.uom2),
                         m.cost, m.waste, m.factor, text(m.notes)});
        writeRows(folder, materialLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const SymbolDef &s : kSymbols)
            rows.append({++link, text(s.name), text(s.exportCode), text(s.desct), s.defValue,
                         s.minValue, s.maxValue});
        writeRows(folder, symbolLayout(), rows, stamp);
    }
    {
        QList<QVariantList> rows;
        int link = 0;
        for (const GroupDef &g : kGroups)
            rows.append({++link, g.kind, text(g.name), text(g.desct)});
        writeRows(folder, groupsLayout(), rows, stamp);
    }

}

// The locations, phases, revisions and contacts; tree gets the locations the lines go to.
void writeLocationsAndPhases(const QString &folder, const DemoProject::Setup &setup, SplitMix64 &treeRng,
                             const QDateTime &stamp, LocationTree &tree, DemoProject::Counts &counts)
{
    // The builder fills the tree and returns the phases; the kind decides the tree's shape and
    // size.
    QList<PhaseDef> phases;
    switch (setup.kind) {
    case DemoProject::Kind::Residential: phases = buildResidential(tree, treeRng, setup.lines); break;
    case DemoProject::Kind::School: phases = buildSchool(tree, treeRng, setup.lines); break;
    case DemoProject::Kind::Clinic: phases = buildClinic(tree, treeRng, setup.lines); break;
    case DemoProject::Kind::Library: phases = buildLibrary(tree, treeRng, setup.lines); break;
    }
    // A location whose parent was deleted: it counts as a top location.
    const int orphan = tree.add(0, u"Site Office Trailer"_s, 1, RoomKind::Closet, 1);
    // 9999 is no location's link, so the parent dangles.
    tree.locations()[orphan - 1].parent = 9999;
    {
        QList<QVariantList> rows;
        // The room kind and phase stay in memory; only the columns below reach the location table.
        for (const Location &l : std::as_const(tree.locations()))
            rows.append({l.link, l.parent, text(l.name), l.level, text(l.drawing), text(l.section),
                         text(l.scope)});
        writeRows(folder, locationLayout(), rows, stamp);
        counts.locations = int(rows.size());
    }
    {
        QList<QVariantList> rows;
        // Phase i has link i + 1 and starts 28 days after the previous one; the last column
        // repeats i + 1.
        for (int i = 0; i < phases.size(); ++i)
            rows.append({i + 1, text(phases.at(i).name), text(phases.at(i).desct),
                         setup.startDate.addDays(i * 28), i + 1});
        writeRows(folder, phaseLayout(), rows, stamp);
        counts.phases = int(phases.size());
    }
    {
        // Two revisions share the name "Rev 1": price groups are named, not numbered.
        const QList<QVariantList> rows{
            {1, text(u"Base Bid"_s), text(u"Tender drawings issue 3"_s), setup.startDate.addDays(-30)},
            {2, text(u"Rev 1"_s), text(u"Owner changes, kitchens"_s), setup.startDate.addDays(10)},
            {3, text(u"Rev 2"_s), text(u"Addendum 4 - bath vanities"_s), setup.startDate.addDays(24)},
            {4, text(u"Rev 1"_s), text(u"Owner changes, amenity"_s), setup.startDate.addDays(31)},
        };
        writeRows(folder, revisionLayout(), rows, stamp);
    }
    // The header links contacts 1 to 4 and, when danglingThirdContact is set, 77, which has no
    // row.
    writeRows(folder, clientLayout(), clientRows(setup.kind), stamp);
}

// The sums of the takeoff that the project's header carries.
struct TakeoffTotals
{
    // Fields without a suffix sum direct amounts (cost type ending in '0'); the fields ending in 2
    // sum indirect ones.
    double costMaterial = 0;
    double costMaterial2 = 0;
    double costLabor = 0;
    double costLabor2 = 0;
    double qtyLabor = 0;
    double qtyLabor2 = 0;
};

// The takeoff, streamed: one line, then its options and cost lines.
TakeoffTotals writeTakeoff(const QString &folder, const DemoProject::Setup &setup, const LocationTree &tree,
                           SplitMix64 &lineRng, const QDateTime &stamp, DemoProject::Counts &counts)
{
    // The three takeoff tables are written side by side, so their writers stay open for the whole
    // loop.
    const TableLayout prdLayout = toffPrdLayout();
    const TableLayout optLayout = toffOptLayout();
    // withCostType adds a column to the cost layout; the cost rows below append costType only
    // then, so row width matches the layout.
    const TableLayout cstLayout = toffCstLayout(setup.withCostType);
    // Generous guesses of the option values and cost lines per takeoff line.
    const qint64 lines = setup.lines;
    paradox::TableWriter prdWriter(folder, prdLayout.fileName, prdLayout.fields, prdLayout.keyFieldCount,
                                   optionsFor(prdLayout, lines));
    paradox::TableWriter optWriter(folder, optLayout.fileName, optLayout.fields, optLayout.keyFieldCount,
                                   optionsFor(optLayout, lines * 10));
    paradox::TableWriter cstWriter(folder, cstLayout.fileName, cstLayout.fields, cstLayout.keyFieldCount,
                                   optionsFor(cstLayout, lines * 14));

    LineBuilder builder(lineRng);
    const QList<int> &rooms = tree.rooms();
    // Clinics default to melamine, schools to oak, and the other kinds to maple.
    const int projectConstruction = setup.kind == DemoProject::Kind::Clinic ? GrpMelamine
                                  : setup.kind == DemoProject::Kind::School ? GrpOak : GrpMaple;
    double costMaterial = 0, costMaterial2 = 0, costLabor = 0, costLabor2 = 0, qtyLabor = 0, qtyLabor2 = 0;
    int lineLink = 0;
    int costLink = 0;
    QVariantList prdRow;
    prdRow.reserve(prdLayout.fields.size());
    QVariantList optRow;
    QVariantList cstRow;
    // Binds the line count so each rare fault is placed by period and offset alone.
    const auto rare = [&setup](int n, int period, int offset) { return rareAt(n, setup.lines, period, offset); };
    for (int n = 0; n < setup.lines; ++n) {
        // Deleted lines leave gaps in the links.
        lineLink += lineRng.percent(1) ? 2 : 1;
        // Every room gets a line before rooms are drawn at random, so no area is left empty by chance.
        const int roomIndex = n < rooms.size() ? n : lineRng.between(0, int(rooms.size()) - 1);
        const Location &room = tree.at(rooms.at(roomIndex));
        int product = pickProduct(lineRng, room.room);
        // The kind is taken before a line may become MissingProduct, so that line is still sized
        // like the product that was drawn.
        const ProductKind kind = builder.kind(product);
        if (rare(n, 333, 17))
            product = MissingProduct;
        int locationLink = room.link;
        // 90000 + n is a location link that no row has.
        if (rare(n, 200, 41))
            locationLink = 90000 + n;   // its location was deleted
        int phase = room.phase;
        if (rare(n, 500, 73))
            phase = 40;                 // its phase was deleted
        int revision = 1;
        // Out of 1000 draws: 100 give revision 2, 40 give revision 3, 10 give revision 4, and the
        // rest give revision 1.
        const int r = lineRng.between(0, 999);
        if (r < 100) revision = 2;
        else if (r < 140) revision = 3;
        else if (r < 150) revision = 4;
        if (rare(n, 500, 89))
            revision = 9;   // its revision was deleted

        int construction = projectConstruction;
        // 15% of lines pick a construction group in GrpMaple..GrpOak instead of the project
        // default.
        if (lineRng.percent(15))
            construction = lineRng.between(GrpMaple, GrpOak);
        int finish = construction == GrpMelamine ? GrpPaint : GrpLacquer;
        if (lineRng.percent(10))
            finish = GrpOil;
        // 85% of lines use the first hardware group; the rest split evenly between the second
        // group and owner-supplied hardware.
        int hardware = lineRng.percent(85) ? GrpBlum : lineRng.percent(50) ? GrpHettich : GrpOwnerHardware;
        // Groups left empty, zero or pointing at a deleted group.
        QVariant con = construction;
        QVariant fin = finish;
        QVariant hdw = hardware;
        if (lineRng.percent(3)) con = QVariant();
        if (lineRng.percent(5)) fin = QVariant();
        else if (lineRng.percent(1)) fin = 0;
        // Tops, panels, trim and finished ends never carry hardware, and 5% of other lines leave
        // it empty as well.
        if (kind == ProductKind::Top || kind == ProductKind::Panel || kind == ProductKind::Trim
            || kind == ProductKind::FinEnd || lineRng.percent(5)) {
            hdw = QVariant();
        }
        if (rare(n, 60, 23))
            hdw = MissingGroup;

        // A missing product takes its default sizes from row 1.
        const ProdDef &def = kProducts[(product == MissingProduct ? BaseOneDoor : product) - 1];
        double qty = 1;
        QVariant width, height, depth;
        switch (kind) {
        case ProductKind::Trim:
            // Trim is taken off in feet, from 4 to 40 with an optional half. One line in 200 gets
            // 1/3, a quantity with no exact decimal.
            qty = lineRng.between(4, 40) + (lineRng.percent(40) ? 0.5 : 0.0);
            if (lineRng.between(0, 199) == 0)
                qty = 1.0 / 3.0;
            break;
        case ProductKind::Top:
            // Tops run 4 to 14 feet, and qty is the length in feet: width 96 gives qty 8.
            width = double(lineRng.between(4, 14) * 12);
            height = def.height;
            depth = def.depth;
            qty = width.toDouble() / 12.0;
            break;
        case ProductKind::Panel:
            width = lineRng.percent(50) ? 24.0 : 48.0;
            height = lineRng.percent(70) ? 96.0 : 34.5;
            depth = def.depth;
            // Panels count pieces, 1 to 6, at one of two widths and heights.
            qty = lineRng.between(1, 6);
            break;
        case ProductKind::Filler:
            width = double(lineRng.between(2, 6));
            height = def.height;
            // Fillers have no depth; some estimators enter 0, most leave it empty.
            depth = lineRng.percent(30) ? QVariant(0.0) : QVariant();
            qty = 1;
            break;
        default: {
            static const QList<int> widths{9, 12, 15, 18, 21, 24, 27, 30, 33, 36};
            static const QList<int> wallHeights{12, 15, 18, 30, 36, 42};
            // Tall units are 18 to 36 inches wide in steps of 6. Other units use the stock widths.
            // qty is 1 on 80% of lines, 2 on 15% and 3 to 6 on the rest.
            width = double(kind == ProductKind::Tall ? lineRng.between(3, 6) * 6 : lineRng.pick(widths));
            height = kind == ProductKind::Wall ? double(lineRng.pick(wallHeights))
                   : kind == ProductKind::Tall ? double(lineRng.pick(QList<int>{84, 90, 96}))
                                               : def.height;
            depth = def.depth;
            const int q = lineRng.between(0, 99);
            qty = q < 80 ? 1 : q < 95 ? 2 : lineRng.between(3, 6);
            break;
        }
        }
        // With qty 0 every cost quantity and amount rounds to zero, but the cost rows are still
        // written.
        if (rare(n, 333, 101))
            qty = 0;   // placeholder lines

        // A missing product is given the options and costs of row 1, so the line still carries
        // children.
        const QList<Option> options = builder.options(product == MissingProduct ? BaseOneDoor : product);
        const QList<Cost> costs = builder.costs(product == MissingProduct ? BaseOneDoor : product, qty,
                                                width.toDouble(), height.toDouble(), depth.toDouble(),
                                                construction, hardware);
        double matCost1 = 0, matCost2 = 0, labCost1 = 0, labCost2 = 0, labQty1 = 0, labQty2 = 0;
        for (const Cost &c : costs) {
            // Each cost is rounded before summing, so a line's totals equal the sum of its written
            // cost rows.
            const double amount = cents(c.qty * c.unitCost);
            // M0 and L0 are direct; M1 and L1 are indirect.
            const bool direct = c.costType.endsWith(QLatin1Char('0'));
            if (c.grpType == 0) {
                (direct ? matCost1 : matCost2) += amount;
            } else {
                (direct ? labCost1 : labCost2) += amount;
                (direct ? labQty1 : labQty2) += c.qty;
            }
        }
        costMaterial += matCost1;
        costMaterial2 += matCost2;
        costLabor += labCost1;
        costLabor2 += labCost2;
        qtyLabor += labQty1;
        qtyLabor2 += labQty2;

        // Lines spread over 90 days from the start date: with 1000 lines, n = 500 falls on day 45.
        const QDate added = setup.startDate.addDays(n * 90 / std::max(1, setup.lines));
        QVariant comment;
        if (lineRng.percent(8))
            comment = lineRng.pick(comments());
        QVariant reference;
        bool logged = false;
        // Only phase 1 lines can carry a logged work-order note, dated 14 days after the line; the
        // flag is 1 for those lines and NULL for all others.
        if (phase == 1 && lineRng.percent(4)) {
            reference = workOrderNote(added.addDays(14), lineRng);
            logged = true;
        } else if (lineRng.percent(5)) {
            reference = u"Dwg "_s + room.drawing;
        }

        prdRow.clear();
        // The column order must follow toffPrdLayout; line totals are written rounded.
        prdRow << lineLink << product << locationLink << phase << revision << con << fin << hdw
               << qty << width << height << depth << comment << reference
               << cents(matCost1) << cents(matCost2) << cents(labCost1) << cents(labCost2)
               << hundredths(labQty1) << hundredths(labQty2)
               << (logged ? QVariant(1) : QVariant());
        // Seven NULL columns, then the date the line was added.
        for (int m = 2; m <= 8; ++m)
            prdRow << QVariant();
        prdRow << added;
        prdWriter.append(prdRow);

        for (const Option &o : options) {
            // Each option row links back to its takeoff line through lineLink.
            optRow = {lineLink, o.symbol, o.value, text(o.text)};
            optWriter.append(optRow);
        }
        counts.options += options.size();

        for (const Cost &c : costs) {
            const bool direct = c.costType.endsWith(QLatin1Char('0'));
            // Each cost row holds: its own link, the line link, C or L, the linked item, qty, the
            // rounded amount, D or I, a random flag true on about 2% of rows, and a NULL.
            cstRow = {++costLink, lineLink, c.grpType == 0 ? u"C"_s : u"L"_s, c.linkCost, c.qty,
                      cents(c.qty * c.unitCost), direct ? u"D"_s : u"I"_s,
                      lineRng.percent(2), QVariant()};
            if (setup.withCostType)
                cstRow << c.costType;
            // Unit cost and a fixed 1.0 end the row after the optional cost type.
            cstRow << c.unitCost << 1.0;
            cstWriter.append(cstRow);
        }
        counts.costs += costs.size();
    }
    // All three writers are closed before any stamp is set, since setTableStamp opens the files
    // itself.
    prdWriter.close();
    optWriter.close();
    cstWriter.close();
    for (const TableLayout *layout : {&prdLayout, &optLayout, &cstLayout})
        setTableStamp(folder, layout->fileName, stamp);
    counts.lines = setup.lines;
    // The totals are sums of per-line values that are not rounded again; writeProjectHeader rounds
    // them when writing.
    return {costMaterial, costMaterial2, costLabor, costLabor2, qtyLabor, qtyLabor2};
}

// The project's header, written last: it carries the totals of the takeoff.
void writeProjectHeader(const QString &folder, const DemoProject::Setup &setup, const TakeoffTotals &totals,
                        const QDateTime &stamp)
{
    const double costMaterial = totals.costMaterial;
    const double costMaterial2 = totals.costMaterial2;
    const double costLabor = totals.costLabor;
    const double costLabor2 = totals.costLabor2;
    const double qtyLabor = totals.qtyLabor;
    const double qtyLabor2 = totals.qtyLabor2;
    {
        // Closing is 14 days before the start date; the time is 14:00 only when closingTimeKnown
        // is set.
        const QDate closing = setup.startDate.addDays(-14);
        // The quote number is seed % 9000 + 1000, so seed 12345 gives Q-4345. Contact links are 1,
        // then 2 or NULL, then 3 or the dangling 77, then 4.
        const QVariantList row{
            text(u"Q-%1"_s.arg(setup.seed % 9000 + 1000)), text(setup.title),
            text(siteAddress(setup.kind)), text(setup.estimator), text(setup.tableVersion),
            closing, setup.closingTimeKnown ? QVariant(QTime(14, 0)) : QVariant(),
            setup.startDate.addDays(-60), setup.startDate, 180 + int(setup.seed % 60),
            1, setup.secondContact ? QVariant(2) : QVariant(), setup.danglingThirdContact ? 77 : 3, 4,
            cents(costMaterial), cents(costLabor), cents(costMaterial2), cents(costLabor2),
            hundredths(qtyLabor), hundredths(qtyLabor2), 0.0, 15000.0, cents(costMaterial * 0.04),
            13.0, 0.0, 15, 10, 12, 10, 8, 10,
            text(u"Prices hold for 30 days. Excludes appliances, plumbing fixtures and final cleaning."_s)};
        // The project table holds this single row.
        writeRows(folder, projectLayout(), {row}, stamp);
    }
}

} // namespace

DemoProject::Counts DemoProject::write(const QString &folder, const Setup &setup)
{
    // Quantra last saved the tables the evening before the takeoff starts.
    const QDateTime stamp(setup.startDate.addDays(-1), QTime(18, 30), Qt::UTC);
    SplitMix64 seedRng(setup.seed);
    // The tree and the lines draw from separate forked streams, so however many draws the tree
    // builder makes, the line stream's sequence does not shift.
    SplitMix64 treeRng = seedRng.fork(1);
    SplitMix64 lineRng = seedRng.fork(2);
    Counts counts;

    // Order matters: the tree must exist before the takeoff picks rooms, and the header needs the
    // takeoff's totals.
    writeCatalogue(folder, stamp);
    LocationTree tree;
    writeLocationsAndPhases(folder, setup, treeRng, stamp, tree, counts);
    const TakeoffTotals totals = writeTakeoff(folder, setup, tree, lineRng, stamp, counts);
    writeProjectHeader(folder, setup, totals, stamp);
    return counts;
}

} // namespace demo
