/*
 * Exercises TRestructure against real tables built in a temporary folder. Each test builds tables
 * with the fixture's makeTable and loads one into a TRestructure by setting its database and table
 * name. It then queues field, key, validity-check or referential-integrity edits and calls
 * Execute. Afterwards it reopens the file through db::Table and compares structure, rows and
 * indexes as the flat strings built by the helpers below. init gives every test a fresh folder,
 * and cleanup closes the shared session before that folder goes. Data-driven tests carry their
 * edits as Edit lambdas, so one test body serves many cases.
 */
#include "base/failure.h"
#include "db/session.h"
#include "db/table.h"
#include "worktables/restructure/restructure.h"

#include "testpaths.h"
#include "worktablefixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

using worktablefixture::f;
using worktablefixture::makeTable;

// "NAME:TYPE(size)" for every field, joined by blanks.
QString structureOf(db::Session &session, const QString &folder, const QString &name)
{
    // A new db::Table on the shared session is built on every call, so the string reflects the
    // file as it stands after the last Execute or failed Execute.
    db::Table t(session);
    t.setDatabaseName(folder);
    t.setTableName(name);
    t.Open();
    QStringList parts;
    for (const FieldDef &def : t.FieldDefs()) {
        QString part = def.name + QLatin1Char(':') + db::fieldTypeName(def.type);
        // Only a positive size is printed, so NAME comes out as ALPHA(10) while ID stays plain
        // LONG, and a BCD field with size 2 reads BCD(2).
        if (def.size > 0)
            part += QStringLiteral("(%1)").arg(def.size);
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Rows as "a|b;c|d" in file order, NULL shown as "-".
QString rowsOf(db::Session &session, const QString &folder, const QString &name)
{
    // Cells are read with AsString after an IsNull test, so the parts rows read
    // "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-". A Float of 1.0 prints as "1".
    db::Table t(session);
    t.setDatabaseName(folder);
    t.setTableName(name);
    t.Open();
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList cells;
        for (int c = 0; c < t.FieldCount(); ++c)
            cells.append(t.Fields(c).IsNull() ? QStringLiteral("-") : t.Fields(c).AsString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows.join(QLatin1Char(';'));
}

// Fills the pending field description that AddField, InsertField and ChangeField read. Precision
// is always reset to 0, and length defaults to 0 for types that take no size.
void setField(TRestructure &r, const QString &name, TdBasePxFieldType type, quint16 length = 0)
{
    r.Field().Name = name;
    r.Field().FieldType = type;
    r.Field().Length = length;
    r.Field().Precision = 0;
}

// A table of parts with a primary key on ID and a secondary index on NAME.
void makeParts(db::Session &session, const QString &folder)
{
    // Rows 2 and 3 share the NAME "nut", so a primary key on NAME alone must fail. The NULLs in
    // QTY and MADE check the "-" output and NULL handling during conversions.
    makeTable(session, folder, QStringLiteral("parts"),
              {f("ID", FieldType::Integer), f("NAME", FieldType::String, 10), f("QTY", FieldType::SmallInt),
               f("PRICE", FieldType::Currency), f("MADE", FieldType::Date)},
              {{1, "bolt", 5, 1.5, QDate(2024, 1, 2)}, {2, "nut", 12, 0.25, QVariant()}, {3, "nut", QVariant(), 2.75, QVariant()}},
              {IndexDef{QString(), QStringLiteral("ID"), db::ixPrimary | db::ixUnique},
               IndexDef{QStringLiteral("ByName"), QStringLiteral("NAME"), 0}});
}

// Reads the index definitions without opening the table. The primary index is shown as "*"
// whatever its name. Other indexes appear under their own names, with fields as the engine lists
// them, so a compound key reads "*=ID;NAME".
QString indexesOf(db::Session &session, const QString &folder, const QString &name)
{
    db::Table t(session);
    t.setDatabaseName(folder);
    t.setTableName(name);
    t.UpdateIndexDefs();
    QStringList parts;
    for (const IndexDef &def : t.IndexDefs())
        parts.append((def.options & db::ixPrimary ? QStringLiteral("*") : def.name) + QLatin1Char('=') + def.fields);
    return parts.join(QLatin1Char(' '));
}

// Field names in snapshot order. operations compares them with the table on disk to show that
// Execute reloads the snapshot.
QStringList snapshotNames(const TRestructure &r)
{
    QStringList names;
    for (const RestructField &field : r.fieldDescs())
        names.append(field.name);
    return names;
}

// The message of the Failure that the call throws; empty when it throws none.
QString failureOf(const std::function<void()> &call)
{
    // Only Failure is caught here. Any other exception leaves the helper and aborts the running
    // test function.
    try {
        call();
    } catch (const Failure &f) {
        return f.message();
    }
    return QString();
}

using Edit = std::function<void(TRestructure &)>;

} // namespace

// Registering the metatypes lets QTest::addColumn and QFETCH store Edit lambdas and whole
// TValCheckDesc values in data rows.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(TValCheckDesc)

class TstRestructure : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and before each data row, so no two cases share
    // a folder.
    void init();
    void cleanup();

    void costTableWidening();
    void typeCodes_data();
    void typeCodes();
    void operations_data();
    void operations();
    void rangeErrors_data();
    void rangeErrors();
    void fieldTypeByTableLevel();
    void changedAddedFieldStaysAdded();
    void validityChecks_data();
    void validityChecks();
    void checksFollowTheirFields();
    void checksEnforcedAfterExecute();
    void referentialIntegrity();
    void failingExecuteLeavesTableAlone_data();
    void failingExecuteLeavesTableAlone();
    void interruptedSwapIsUndone();

private:
    // One session serves every table opened by a test, both through TRestructure and through
    // db::Table. It is closed in cleanup.
    db::Session m_session;
    // Held by pointer so init can make a new temporary directory for each case and cleanup can
    // delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the current temporary folder, used as the database name for every table.
    QString m_work;
};

void TstRestructure::init()
{
    // A new QTemporaryDir gets a new, empty path. Tables from the previous case are therefore
    // never seen.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_work = m_dir->path();
}

void TstRestructure::cleanup()
{
    // The session is closed first, so tables opened through it are let go before the folder and
    // its files are removed.
    m_session.Close();
    m_dir.reset();
}

// Takes a seven-field table to fourteen fields in one Execute. It checks that the old rows survive
// with NULLs in the new fields, that the snapshot is reloaded with its keys, and that the widened
// table accepts appends.
void TstRestructure::costTableWidening()
{
    // Seven columns of a cost-line table, its primary key on the line's link.
    makeTable(m_session, m_work, QStringLiteral("XTKCOSTS.DB"),
              {f("LINK_TOFFCST", FieldType::Integer), f("LINK_TAKEOFFPRD", FieldType::Integer), f("GRPTYPE", FieldType::String, 1),
               f("LINK_COST", FieldType::Integer), f("QTY", FieldType::Float), f("COST", FieldType::Currency),
               f("ISEXTRA", FieldType::String, 1)},
              {{1, 10, "C", 100, 2.5, 12.25, "N"}, {2, 10, "L", 200, 1.0, 40.0, "Y"}},
              {IndexDef{QString(), QStringLiteral("LINK_TOFFCST"), db::ixPrimary | db::ixUnique},
               IndexDef{QStringLiteral("ByLine"), QStringLiteral("LINK_TAKEOFFPRD"), 0}});

    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("XTKCOSTS.DB"));
    // The snapshot is read when the table name is set. The primary key counts one field,
    // LINK_TOFFCST.
    QCOMPARE(r.fieldDescs().size(), 7);
    QCOMPARE(r.PrimaryIndexFieldCount(), quint16(1));
    setField(r, QStringLiteral("COST2"), pxMoney);
    r.AddField(false);
    for (const char *name : {"LIBRARY", "CATEGORY", "CATEXPORT"}) {
        setField(r, QLatin1String(name), pxAlpha, 20);
        r.AddField(false);
    }
    setField(r, QStringLiteral("DESCT"), pxAlpha, 60);
    r.AddField(false);
    setField(r, QStringLiteral("UOM"), pxAlpha, 20);
    r.AddField(false);
    setField(r, QStringLiteral("WASTE"), pxLongInteger);
    r.AddField(false);
    setField(r, QStringLiteral("GRPTYPE2"), pxAlpha, 2);
    // Field numbers start at 1, so 7 is ISEXTRA, the last original field. The change renames and
    // widens it in place. The added fields still come after it, and its values "N" and "Y" carry
    // over into GRPTYPE2.
    r.ChangeField(7, false);
    r.Execute();

    QCOMPARE(structureOf(m_session, m_work, QStringLiteral("XTKCOSTS.DB")),
             QStringLiteral("LINK_TOFFCST:LONG LINK_TAKEOFFPRD:LONG GRPTYPE:ALPHA(1) LINK_COST:LONG QTY:NUMBER "
                            "COST:MONEY GRPTYPE2:ALPHA(2) COST2:MONEY LIBRARY:ALPHA(20) CATEGORY:ALPHA(20) "
                            "CATEXPORT:ALPHA(20) DESCT:ALPHA(60) UOM:ALPHA(20) WASTE:LONG"));
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("XTKCOSTS.DB")),
             QStringLiteral("1|10|C|100|2.5|12.25|N|-|-|-|-|-|-|-;2|10|L|200|1|40|Y|-|-|-|-|-|-|-"));
    // The snapshot was loaded again from the new table, keys and all.
    QCOMPARE(r.fieldDescs().size(), 14);
    // Zero-based entry 6 is field 7, GRPTYPE2. Its op is back to None because Execute rebuilt the
    // snapshot from the new file.
    QCOMPARE(r.fieldDescs().at(6).op, RestructOp::None);
    QVERIFY(r.hasPrimaryIndex());
    QCOMPARE(r.indexDescs().size(), 2);
    QCOMPARE(r.indexDescs().at(1).def.name, QStringLiteral("ByLine"));

    // The widened table takes new rows as any working table does.
    db::Table t(m_session);
    t.setDatabaseName(m_work);
    // The table is named in another case and without an extension here. The test expects it to
    // open the same file.
    t.setTableName(QStringLiteral("xTkCosts"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("LINK_TOFFCST")).setAsInteger(3);
    t.FieldByName(QStringLiteral("GRPTYPE2")).setAsString(QStringLiteral("M0x"));
    t.Post();
    // "M0x" is three characters in an ALPHA(2) field, so the stored value is cut to "M0".
    QCOMPARE(t.FieldByName(QStringLiteral("GRPTYPE2")).AsString(), QStringLiteral("M0"));
    QCOMPARE(t.RecordCount(), 3);
    // Rebuild files carry "rs" in their names, as interruptedSwapIsUndone shows with ".~rs". None
    // may remain after a successful Execute.
    QVERIFY(QDir(m_work).entryList({QStringLiteral("*rs*")}, QDir::Files).isEmpty());
}

void TstRestructure::typeCodes_data()
{
    // Each row pairs a field type with the code the encoder must produce. typeCodes checks that
    // the pair holds in both directions.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::newRow("unknown") << int(pxUnknown) << 0;
    QTest::newRow("alpha") << int(pxAlpha) << 0x101;
    QTest::newRow("long-integer") << int(pxLongInteger) << 0x10B;
    QTest::newRow("bcd") << int(pxBCD) << 0x111;
    QTest::newRow("date") << int(pxDate) << 0x104;
    QTest::newRow("graphic") << int(pxGraphic) << 0x10A;
    QTest::newRow("binary") << int(pxBinary) << 0x107;
    QTest::newRow("bytes") << int(pxBytes) << 0x110;
    QTest::newRow("db-character") << int(dbCharacter) << 0x201;
    QTest::newRow("db-float") << int(dbFloat) << 0x206;
    QTest::newRow("db-binary") << int(dbBinary) << 0x209;
    QTest::newRow("db-long") << int(dbLong) << 0x20B;
    QTest::newRow("db-lock") << int(dbLock) << 0x207;
}

void TstRestructure::typeCodes()
{
    QFETCH(int, type);
    QFETCH(int, code);
    TRestructure r(m_session);
    // EncodeFieldType is called on an instance and DecodeType is static. The round trip must give
    // back the same value for every row, including pxUnknown with 0.
    QCOMPARE(int(r.EncodeFieldType(TdBasePxFieldType(type))), code);
    QCOMPARE(int(TRestructure::DecodeType(quint16(code))), type);
    // Codes that appear in no row, such as 0x999 and 0x100, decode to pxUnknown rather than
    // failing.
    QCOMPARE(TRestructure::DecodeType(0x999), pxUnknown);
    QCOMPARE(TRestructure::DecodeType(0x100), pxUnknown);
}

void TstRestructure::operations_data()
{
    // Every row gives the edit, then the structure, rows and indexes expected after Execute, all
    // in the formats of the helpers above.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("indexes");

    // These are the starting structure and keys of makeParts. Rows that leave them unchanged reuse
    // these strings.
    const QString base = QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:DATE");
    const QString keys = QStringLiteral("*=ID ByName=NAME");
    QTest::newRow("untouched") << Edit([](TRestructure &) {}) << base
                               << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << keys;
    QTest::newRow("add") << Edit([](TRestructure &r) { setField(r, QStringLiteral("NOTE"), pxAlpha, 5); r.AddField(false); })
                         << base + QStringLiteral(" NOTE:ALPHA(5)")
                         << "1|bolt|5|1.5|2024-01-02|-;2|nut|12|0.25|-|-;3|nut|-|2.75|-|-" << keys;
    // An autoincrement field added to a filled table numbers the existing rows 1, 2 and 3 in file
    // order instead of leaving them NULL.
    QTest::newRow("add-autoincrement-numbers-rows")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("SEQ"), pxAutoincrement); r.AddField(false); })
        << base + QStringLiteral(" SEQ:AUTOINC") << "1|bolt|5|1.5|2024-01-02|1;2|nut|12|0.25|-|2;3|nut|-|2.75|-|3" << keys;
    // InsertField places the field before the current field at that position. Inserting at 2 puts
    // CODE between ID and NAME, and every later field shifts one place.
    QTest::newRow("insert-second")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("CODE"), pxAlpha, 3); r.InsertField(2, false); })
        << QStringLiteral("ID:LONG CODE:ALPHA(3) NAME:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:DATE")
        << "1|-|bolt|5|1.5|2024-01-02;2|-|nut|12|0.25|-;3|-|nut|-|2.75|-" << keys;
    // With five fields, position 6, one past the last, appends. Position 7 is a range error, as
    // rangeErrors shows.
    QTest::newRow("insert-after-last")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("OK"), pxLogical); r.InsertField(6, false); })
        << base + QStringLiteral(" OK:LOGICAL") << "1|bolt|5|1.5|2024-01-02|-;2|nut|12|0.25|-|-;3|nut|-|2.75|-|-" << keys;
    // MoveField takes the old then the new position. NAME goes from 2 to 5, and QTY, PRICE and
    // MADE each move up one.
    QTest::newRow("move-back") << Edit([](TRestructure &r) { r.MoveField(2, 5); })
                               << QStringLiteral("ID:LONG QTY:SHORT PRICE:MONEY MADE:DATE NAME:ALPHA(10)")
                               << "1|5|1.5|2024-01-02|bolt;2|12|0.25|-|nut;3|-|2.75|-|nut" << keys;
    QTest::newRow("move-forward") << Edit([](TRestructure &r) { r.MoveField(5, 2); })
                                  << QStringLiteral("ID:LONG MADE:DATE NAME:ALPHA(10) QTY:SHORT PRICE:MONEY")
                                  << "1|2024-01-02|bolt|5|1.5;2|-|nut|12|0.25;3|-|nut|-|2.75" << keys;
    // Dropping NAME also drops ByName, the index built on it. Only the primary key on ID is left.
    QTest::newRow("drop-indexed-field") << Edit([](TRestructure &r) { r.DropField(2); })
                                        << QStringLiteral("ID:LONG QTY:SHORT PRICE:MONEY MADE:DATE")
                                        << "1|5|1.5|2024-01-02;2|12|0.25|-;3|-|2.75|-" << QStringLiteral("*=ID");
    // A rename through ChangeField keeps the secondary index and points it at the new name.
    QTest::newRow("rename-keeps-index")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("TITLE"), pxAlpha, 10); r.ChangeField(2, false); })
        << QStringLiteral("ID:LONG TITLE:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:DATE")
        << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << QStringLiteral("*=ID ByName=TITLE");
    // Shortening an alpha field cuts the stored text: "bolt" becomes "bo" and "nut" becomes "nu".
    QTest::newRow("alpha-cut-shorter")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("NAME"), pxAlpha, 2); r.ChangeField(2, false); })
        << QStringLiteral("ID:LONG NAME:ALPHA(2) QTY:SHORT PRICE:MONEY MADE:DATE")
        << "1|bo|5|1.5|2024-01-02;2|nu|12|0.25|-;3|nu|-|2.75|-" << keys;
    QTest::newRow("short-to-alpha")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("QTY"), pxAlpha, 4); r.ChangeField(3, false); })
        << QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:ALPHA(4) PRICE:MONEY MADE:DATE")
        << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << keys;
    // Money to long rounds each value: 1.5 gives 2, 0.25 gives 0 and 2.75 gives 3.
    QTest::newRow("money-to-long-rounds")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("PRICE"), pxLongInteger); r.ChangeField(4, false); })
        << QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:LONG MADE:DATE")
        << "1|bolt|5|2|2024-01-02;2|nut|12|0|-;3|nut|-|3|-" << keys;
    QTest::newRow("date-to-alpha")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("MADE"), pxAlpha, 10); r.ChangeField(5, false); })
        << QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:ALPHA(10)")
        << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << keys;
    // For BCD the Length set through setField becomes the size shown, BCD(2), and the values keep
    // their two decimals.
    QTest::newRow("bcd-takes-length-as-decimals")
        << Edit([](TRestructure &r) { setField(r, QStringLiteral("PRICE"), pxBCD, 2); r.ChangeField(4, false); })
        << QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:BCD(2) MADE:DATE")
        << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << keys;
    // A count of 0 removes the primary key but keeps the secondary index.
    QTest::newRow("no-primary-key") << Edit([](TRestructure &r) { r.setPrimaryIndexFieldCount(0); }) << base
                                    << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-" << QStringLiteral("ByName=NAME");
    // The primary key covers the first N fields, so a count of 2 keys on ID and NAME.
    QTest::newRow("two-field-primary-key") << Edit([](TRestructure &r) { r.setPrimaryIndexFieldCount(2); }) << base
                                           << "1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-"
                                           << QStringLiteral("*=ID;NAME ByName=NAME");
    // The test sets the key to the first three fields, ID, NAME and QTY, before moving ID to 3.
    // The key becomes NAME;QTY;ID and the rows come out in key order: bolt first, then nut with
    // NULL QTY (ID 3) before nut 12 (ID 2).
    QTest::newRow("key-follows-moved-field") << Edit([](TRestructure &r) { r.MoveField(1, 3); })
                                             << QStringLiteral("NAME:ALPHA(10) QTY:SHORT ID:LONG PRICE:MONEY MADE:DATE")
                                             << "bolt|5|1|1.5|2024-01-02;nut|-|3|2.75|-;nut|12|2|0.25|-"
                                             << QStringLiteral("*=NAME;QTY;ID ByName=NAME");
}

void TstRestructure::operations()
{
    QFETCH(Edit, edit);
    QFETCH(QString, structure);
    QFETCH(QString, rows);
    QFETCH(QString, indexes);
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("PARTS"));
    // For this row the key is widened before the move. Setting it after the move would not show
    // that the key follows ID to its new place.
    if (QByteArray(QTest::currentDataTag()) == "key-follows-moved-field")
        r.setPrimaryIndexFieldCount(3);
    edit(r);
    r.Execute();
    QCOMPARE(structureOf(m_session, m_work, QStringLiteral("parts")), structure);
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("parts")), rows);
    QCOMPARE(indexesOf(m_session, m_work, QStringLiteral("parts")), indexes);
    // The regex removes every ":TYPE" from the expected structure, so "ID:LONG NAME:ALPHA(10) "
    // becomes "ID NAME ". A space is added on both sides so the last field matches too.
    QCOMPARE(snapshotNames(r).join(QLatin1Char(' ')) + QLatin1Char(' '),
             QString(structure + QLatin1Char(' ')).replace(QRegularExpression(QStringLiteral(":\\S+ ")), QStringLiteral(" ")));
    // The folder must hold parts.db and nothing else: no rebuild copy, no backup and no second
    // file under another case.
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{QStringLiteral("parts.db")});
}

void TstRestructure::rangeErrors_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("message");
    // parts has five fields. Insert accepts 1 to 6, and Change, Drop and both Move positions
    // accept 1 to 5. For MoveField the message names the bad argument.
    const QString range = QStringLiteral("Field index not in range");
    QTest::newRow("insert-at-0") << Edit([](TRestructure &r) { r.InsertField(0, false); }) << range;
    QTest::newRow("insert-past-end") << Edit([](TRestructure &r) { r.InsertField(7, false); }) << range;
    QTest::newRow("change-at-0") << Edit([](TRestructure &r) { r.ChangeField(0, false); }) << range;
    QTest::newRow("change-past-end") << Edit([](TRestructure &r) { r.ChangeField(6, false); }) << range;
    QTest::newRow("drop-at-0") << Edit([](TRestructure &r) { r.DropField(0); }) << range;
    QTest::newRow("drop-past-end") << Edit([](TRestructure &r) { r.DropField(6); }) << range;
    QTest::newRow("move-from-0") << Edit([](TRestructure &r) { r.MoveField(0, 2); }) << range + QStringLiteral(": OldPos");
    QTest::newRow("move-to-past-end") << Edit([](TRestructure &r) { r.MoveField(2, 6); }) << range + QStringLiteral(": NewPos");
    // DropRefInt with a name no link has throws instead of doing nothing.
    QTest::newRow("drop-unknown-link") << Edit([](TRestructure &r) { r.DropRefInt(QStringLiteral("nope")); })
                                       << QStringLiteral("Referential integrity not found!");
    // rangeErrors creates keyless with one field and no index. A link needs the master's primary
    // key.
    QTest::newRow("master-without-key") << Edit([](TRestructure &r) {
        r.RefInt().MasterTableName = QStringLiteral("keyless");
        r.AddRefInt(QStringLiteral("link"), QStringLiteral("ByName"));
    }) << QStringLiteral("Master table does not have a primary index!");
    // The index named for the detail side must already exist on the detail table. parts has no
    // ByPrice.
    QTest::newRow("link-from-unknown-index") << Edit([](TRestructure &r) {
        r.RefInt().MasterTableName = QStringLiteral("parts");
        r.AddRefInt(QStringLiteral("link"), QStringLiteral("ByPrice"));
    }) << QStringLiteral("Index does not exist: ByPrice in table parts");
    // This message ends in ": ", so rangeErrors compares only this prefix. The folder path that
    // follows depends on the temporary directory.
    QTest::newRow("master-absent") << Edit([](TRestructure &r) {
        r.RefInt().MasterTableName = QStringLiteral("nowhere");
        r.AddRefInt(QStringLiteral("link"), QStringLiteral("ByName"));
    }) << QStringLiteral("Table could not be opened\r\nTable does not exist: ");   // and the path
    // The field is named in lower case, yet the message shows QTY as stored. AddValCheck looks the
    // name up without regard to case.
    QTest::newRow("bad-minimum") << Edit([](TRestructure &r) {
        r.ValCheck().MinimumValue = QStringLiteral("many");
        r.AddValCheck(QStringLiteral("qty"));
    }) << QStringLiteral("'many' is not a valid value for field 'QTY'");
    // 40000 is outside the range of a 16-bit short, so it is refused for QTY even as a maximum.
    QTest::newRow("short-out-of-range") << Edit([](TRestructure &r) {
        r.ValCheck().MaximumValue = QStringLiteral("40000");
        r.AddValCheck(QStringLiteral("QTY"));
    }) << QStringLiteral("'40000' is not a valid value for field 'QTY'");
    QTest::newRow("bad-date") << Edit([](TRestructure &r) {
        r.ValCheck().DefaultValue = QStringLiteral("yesterday");
        r.AddValCheck(QStringLiteral("MADE"));
    }) << QStringLiteral("'yesterday' is not a valid value for field 'MADE'");
    // NOW is refused on a date field. validityChecks shows that TODAY is accepted there and that
    // NOW is accepted on timestamp and time fields.
    QTest::newRow("now-on-date") << Edit([](TRestructure &r) {
        r.ValCheck().DefaultValue = QStringLiteral("NOW");
        r.AddValCheck(QStringLiteral("MADE"));
    }) << QStringLiteral("'NOW' is not a valid value for field 'MADE'");
}

void TstRestructure::rangeErrors()
{
    QFETCH(Edit, edit);
    QFETCH(QString, message);
    makeParts(m_session, m_work);
    // A one-field table with no rows and no indexes, used as a master without a primary key.
    makeTable(m_session, m_work, QStringLiteral("keyless"), {f("A", FieldType::Integer)}, {});
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    // A valid pending field is set before every edit, so the insert and change rows fail on their
    // positions and not on their descriptions.
    setField(r, QStringLiteral("X"), pxAlpha, 4);
    const QString failure = failureOf([&] { edit(r); });
    // Rows whose text varies after a fixed prefix end in ": " and are compared by prefix. All
    // other rows must match exactly.
    if (message.endsWith(QLatin1String(": ")))
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    else
        QCOMPARE(failure, message);
    // A refused call must leave everything as it was: the same five fields, no checks, no links
    // and no pending op.
    QCOMPARE(snapshotNames(r), (QStringList{"ID", "NAME", "QTY", "PRICE", "MADE"}));
    QVERIFY(r.valCheckDescs().isEmpty());
    QVERIFY(r.refIntDescs().isEmpty());
    for (const RestructField &field : r.fieldDescs())
        QCOMPARE(field.op, RestructOp::None);
}

void TstRestructure::fieldTypeByTableLevel()
{
    // A Paradox 4 table written by the Paradox engine, and a working table (level 7).
    QVERIFY(QFile::copy(testpaths::samples(QStringLiteral("rparadox/of_cp866.db")), QDir(m_work).filePath(QStringLiteral("old.db"))));
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    QList<QString> refused;
    // The handler receives the restructurer and the refused field description. It runs once for
    // each add, insert or change that the table level does not allow.
    r.OnFieldInappropriate = [&](TRestructure &sender, const TFieldDesc &field) {
        QCOMPARE(&sender, &r);
        refused.append(field.Name);
    };
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("old"));
    QCOMPARE(r.tableType(), QStringLiteral("PARADOX"));
    QCOMPARE(r.tableLevel(), 4);
    const int count = int(r.fieldDescs().size());

    struct Case { TdBasePxFieldType type; bool atLevel4; };
    // Each case gives a type and whether the level 4 table accepts it. FieldTypeAppropriate tests
    // the type in the pending field only.
    const Case cases[] = {{pxAlpha, true}, {pxDate, true}, {pxMemo, true}, {pxBinary, true}, {pxLongInteger, false},
                          {pxTimestamp, false}, {pxBytes, false}, {pxUnknown, false}, {dbCharacter, false}};
    for (const Case &c : cases) {
        r.Field().FieldType = c.type;
        QVERIFY2(r.FieldTypeAppropriate() == c.atLevel4, qPrintable(QString::number(c.type)));
    }
    setField(r, QStringLiteral("BIG"), pxLongInteger);
    r.AddField(false);
    // InsertField and ChangeField refuse BIG as AddField did, so the handler collects its name
    // three times and the field count does not change.
    r.InsertField(1, false);
    r.ChangeField(1, false);
    QCOMPARE(refused, (QList<QString>{"BIG", "BIG", "BIG"}));
    QCOMPARE(r.fieldDescs().size(), count);
    // Project tables are read, never rebuilt.
    QVERIFY(failureOf([&] { r.Execute(); }).startsWith(QLatin1String("Table could not be opened for exclusive access")));

    // Setting another table name reloads the snapshot. The pending field is still BIG, a long
    // integer, which level 7 accepts.
    r.setTableName(QStringLiteral("parts"));
    QCOMPARE(r.tableLevel(), 7);
    r.AddField(false);
    QCOMPARE(r.fieldDescs().size(), 6);
    // The added field is stored with the long-integer code listed in typeCodes_data.
    QCOMPARE(r.fieldDescs().last().type, quint16(0x10B));
    r.Field().FieldType = dbLong;
    // dbLong is refused even at level 7. FieldTypeAppropriate does not call the handler, so
    // refused stays at three.
    QVERIFY(!r.FieldTypeAppropriate());
    QCOMPARE(refused.size(), 3);

    // A failed load throws and clears the snapshot, so isLoaded turns false.
    QVERIFY(failureOf([&] { r.setTableName(QStringLiteral("absent")); }).startsWith(QLatin1String("Table could not be opened")));
    QVERIFY(!r.isLoaded());
    // Edits do nothing while no structure is loaded.
    r.AddField(false);
    // With nothing loaded, even a drop at an out-of-range position neither throws nor changes
    // anything.
    r.DropField(9);
    QVERIFY(r.fieldDescs().isEmpty());
}

void TstRestructure::changedAddedFieldStaysAdded()
{
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    // FieldNumber ignores case, counts from 1 and returns 0 for an unknown name.
    QCOMPARE(r.FieldNumber(QStringLiteral("price")), 4);
    QCOMPARE(r.FieldNumber(QStringLiteral("nothing")), 0);
    setField(r, QStringLiteral("NOTE"), pxAlpha, 5);
    r.AddField(false);
    setField(r, QStringLiteral("REMARK"), pxAlpha, 8);
    // Changing a field added since the last load replaces its description but keeps its op at Add.
    // It only becomes a field in the file at Execute.
    r.ChangeField(6, false);
    // Changing an original field marks it Modify and keeps number 2, the field's place in the
    // loaded table. This leaves two fields named REMARK.
    r.ChangeField(2, false);
    QCOMPARE(r.fieldDescs().at(5).op, RestructOp::Add);
    QCOMPARE(r.fieldDescs().at(5).name, QStringLiteral("REMARK"));
    QCOMPARE(r.fieldDescs().at(1).op, RestructOp::Modify);
    QCOMPARE(r.fieldDescs().at(1).number, 2);
    // Two fields of one name: the engine refuses the structure, and the table stays.
    QVERIFY(failureOf([&] { r.Execute(); }).contains(QLatin1String("duplicate field name")));
    // The refused Execute leaves the file with its original five fields.
    QCOMPARE(structureOf(m_session, m_work, QStringLiteral("parts")), QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:DATE"));
}

void TstRestructure::validityChecks_data()
{
    QTest::addColumn<QString>("field");
    // The check column holds a whole TValCheckDesc, which is why its metatype is declared above.
    QTest::addColumn<TValCheckDesc>("check");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("defaultValue");

    // Builds a check from plain strings. The later columns give the text that the table's field
    // definition must hold after Execute, often normalized.
    auto check = [](bool required, const char *min, const char *max, const char *def) {
        TValCheckDesc c;
        c.Required = required;
        c.MinimumValue = QLatin1String(min);
        c.MaximumValue = QLatin1String(max);
        c.DefaultValue = QLatin1String(def);
        return c;
    };
    // A check with nothing required and no values is not recorded at all.
    QTest::newRow("nothing-asked") << "QTY" << check(false, "", "", "") << false << "" << "" << "";
    QTest::newRow("required-only") << "NAME" << check(true, "", "", "") << true << "" << "" << "";
    QTest::newRow("short-range") << "QTY" << check(false, "1", "10", "2") << true << "1" << "10" << "2";
    QTest::newRow("money") << "PRICE" << check(false, "0.5", "", "1.25") << true << "0.5" << "" << "1.25";
    QTest::newRow("alpha-text") << "NAME" << check(false, "a", "zz", "nut") << true << "a" << "zz" << "nut";
    // Blanks are trimmed and case is folded, so " today " and " ToDay" are both stored as TODAY.
    QTest::newRow("today-any-case-and-blanks") << "MADE" << check(false, " today ", "", " ToDay") << true
                                               << "TODAY" << "" << "TODAY";
    QTest::newRow("date-value") << "MADE" << check(false, "2020-01-01", "2030-12-31", "") << true
                                << "2020-01-01" << "2030-12-31" << "";
    QTest::newRow("now-on-timestamp") << "STAMP" << check(false, "", " now", "NOW") << true << "" << "NOW" << "NOW";
    // A time given as "08:00" is stored with seconds, as "08:00:00".
    QTest::newRow("now-on-time") << "AT" << check(false, "08:00", "", "now") << true << "08:00:00" << "" << "NOW";
    QTest::newRow("logical-default") << "OK" << check(false, "", "", "true") << true << "" << "" << "TRUE";
    // Asked for, but without a value: the empty check goes at Execute.
    QTest::newRow("logical-other-text") << "OK" << check(false, "", "", "maybe") << true << "" << "" << "";
    // A logical field keeps its default but drops the minimum and maximum.
    QTest::newRow("logical-ignores-range") << "OK" << check(false, "TRUE", "FALSE", "FALSE") << true << "" << "" << "FALSE";
    // An autoincrement keeps only its minimum and drops the maximum and default. Without a
    // minimum, as in the next row, no check is recorded.
    QTest::newRow("autoinc-minimum-only") << "SEQ" << check(false, "100", "200", "150") << true << "100" << "" << "";
    QTest::newRow("autoinc-without-minimum") << "SEQ" << check(false, "", "200", "150") << false << "" << "" << "";
    QTest::newRow("memo-takes-no-values") << "NOTES" << check(false, "a", "", "") << false << "" << "" << "";
}

void TstRestructure::validityChecks()
{
    QFETCH(QString, field);
    QFETCH(TValCheckDesc, check);
    QFETCH(bool, added);
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    QFETCH(QString, defaultValue);
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    // These five fields have types that parts lacks, so every kind of check has a field to go on.
    // They become fields 6 to 10, and only the memo gets a length, 10.
    const QList<std::pair<const char *, TdBasePxFieldType>> extra = {
        {"STAMP", pxTimestamp}, {"AT", pxTime}, {"OK", pxLogical}, {"SEQ", pxAutoincrement}, {"NOTES", pxMemo}};
    for (const auto &[name, type] : extra) {
        setField(r, QLatin1String(name), type, type == pxMemo ? 10 : 0);
        r.AddField(false);
    }
    // setValCheck copies the whole description into the pending check that AddValCheck then binds
    // to the named field.
    r.setValCheck(check);
    r.AddValCheck(field);
    QCOMPARE(r.valCheckDescs().size(), added ? 1 : 0);
    if (!added)
        return;
    // The check is bound to the field's number, not its name, and stays Add until Execute.
    QCOMPARE(r.valCheckDescs().at(0).fieldNumber, r.FieldNumber(field));
    QCOMPARE(r.valCheckDescs().at(0).op, RestructOp::Add);
    r.Execute();

    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("parts"));
    t.Open();
    // The field definition is found through the field's index, so the name lookup and FieldDefs
    // must agree on order.
    const FieldDef &def = t.FieldDefs().at(t.FieldByName(field).Index());
    QCOMPARE(def.required, check.Required);
    QCOMPARE(def.minValue, minimum);
    QCOMPARE(def.maxValue, maximum);
    QCOMPARE(def.defaultValue, defaultValue);
    // Two separators mean all three rows of parts survived the rebuild.
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("parts")).count(QLatin1Char(';')), 2);
    // The check was loaded back into the snapshot, unless it held nothing.
    const bool kept = check.Required || !minimum.isEmpty() || !maximum.isEmpty() || !defaultValue.isEmpty();
    QCOMPARE(r.valCheckDescs().size(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(r.valCheckDescs().at(0).op, RestructOp::None);
}

void TstRestructure::checksFollowTheirFields()
{
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    // ValCheck stays pending between calls, so Required must be reset before the PRICE check or
    // PRICE would be required too.
    r.ValCheck().Required = true;
    r.AddValCheck(QStringLiteral("NAME"));
    r.ValCheck().Required = false;
    r.ValCheck().MinimumValue = QStringLiteral("0");
    r.AddValCheck(QStringLiteral("PRICE"));
    auto numbers = [&r] {
        QList<int> n;
        for (const RestructValCheck &c : r.valCheckDescs())
            n.append(c.fieldNumber);
        return n;
    };
    // The checks sit on NAME at 2 and PRICE at 4 of ID, NAME, QTY, PRICE, MADE.
    QCOMPARE(numbers(), (QList<int>{2, 4}));
    setField(r, QStringLiteral("CODE"), pxAlpha, 3);
    r.InsertField(2, false);
    // With CODE inserted at 2 the fields are ID, CODE, NAME, QTY, PRICE, MADE, so the checks move
    // to 3 and 5.
    QCOMPARE(numbers(), (QList<int>{3, 5}));
    r.MoveField(5, 1);                       // PRICE to the front
    QCOMPARE(numbers(), (QList<int>{4, 1}));
    r.MoveField(1, 6);                       // and to the end
    QCOMPARE(numbers(), (QList<int>{3, 6}));
    r.DropField(3);                          // NAME goes, its check is left without a field
    QCOMPARE(numbers(), (QList<int>{0, 5}));

    // A new field with its check; a check changed to nothing is dropped.
    setField(r, QStringLiteral("RATE"), pxNumber);
    r.ValCheck().MaximumValue = QStringLiteral("9.5");
    // AddField(true) adds a check for the new field from the pending ValCheck. RATE lands at 6 and
    // its check is numbered 6.
    r.AddField(true);
    QCOMPARE(numbers(), (QList<int>{0, 5, 6}));
    r.setValCheck(TValCheckDesc());
    // Changing a check to an empty description keeps the entry, marked Modify, until Execute. By
    // then it holds nothing, so it is not found again after reload.
    r.ChangeValCheck(QStringLiteral("PRICE"));
    QCOMPARE(r.valCheckDescs().at(1).op, RestructOp::Modify);
    QVERIFY(r.valCheckDescs().at(1).isEmpty());

    // Lookups keep the folder of their database and the table's name.
    r.ValCheck().LookupDatabaseName = m_work;
    r.ValCheck().LookupTableName = QStringLiteral("parts.db");
    r.ValCheck().LookupType = ltAllCorresponding;
    r.ValCheck().LookupAccess = laFillNoHelp;
    // ChangeValCheck is used for CODE, which has no check yet. The test expects the lookup to be
    // stored after Execute anyway.
    r.ChangeValCheck(QStringLiteral("CODE"));
    r.Execute();

    QCOMPARE(structureOf(m_session, m_work, QStringLiteral("parts")),
             QStringLiteral("ID:LONG CODE:ALPHA(3) QTY:SHORT MADE:DATE PRICE:MONEY RATE:NUMBER"));
    // Only the CODE lookup and the RATE maximum come back. The emptied PRICE check and the NAME
    // check, left without a field, are gone.
    QCOMPARE(r.valCheckDescs().size(), 2);
    const RestructValCheck &lookup = r.valCheckDescs().at(0);
    // NAME was dropped, so CODE is field 2 in the rebuilt table.
    QCOMPARE(lookup.fieldNumber, 2);
    QCOMPARE(lookup.lookupKind, 2);
    // The lookup table is read back as an absolute path with the platform's separators, built from
    // the lookup database folder and the table name.
    QCOMPARE(lookup.lookupTable, QDir::toNativeSeparators(QDir(m_work).absoluteFilePath(QStringLiteral("parts.db"))));
    QCOMPARE(r.valCheckDescs().at(1).fieldNumber, 6);
    QCOMPARE(r.valCheckDescs().at(1).maximum.value, QVariant(9.5));

    // Dropping them all leaves no check behind.
    r.DropValCheck(QStringLiteral("code"));
    r.DropValCheck(QStringLiteral("RATE"));
    r.Execute();
    QVERIFY(r.valCheckDescs().isEmpty());
}

void TstRestructure::checksEnforcedAfterExecute()
{
    makeParts(m_session, m_work);
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    r.ValCheck().Required = true;
    r.AddValCheck(QStringLiteral("NAME"));
    r.ValCheck().Required = false;
    r.ValCheck().MinimumValue = QStringLiteral("1");
    r.ValCheck().MaximumValue = QStringLiteral("10");
    r.ValCheck().DefaultValue = QStringLiteral("4");
    r.AddValCheck(QStringLiteral("QTY"));
    // Resetting the pending check clears the QTY minimum, maximum and default, so MADE gets only
    // the TODAY default.
    r.setValCheck(TValCheckDesc());
    r.ValCheck().DefaultValue = QStringLiteral("TODAY");
    r.AddValCheck(QStringLiteral("MADE"));
    r.Execute();
    // Rows written before the checks stay as they were (QTY 12 is above the new maximum).
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("parts")), QStringLiteral("1|bolt|5|1.5|2024-01-02;2|nut|12|0.25|-;3|nut|-|2.75|-"));

    db::Table t(m_session);
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("parts"));
    t.Open();
    // Append fills defaults at once: QTY 4, and MADE as today's date.
    t.Append();
    QCOMPARE(t.FieldByName(QStringLiteral("QTY")).AsInteger(), 4);
    QCOMPARE(t.FieldByName(QStringLiteral("MADE")).Value().toDate(), QDate::currentDate());
    t.FieldByName(QStringLiteral("ID")).setAsInteger(4);
    // NAME is still empty, so the required check refuses the post and its message names the field.
    QVERIFY(failureOf([&] { t.Post(); }).contains(QLatin1String("NAME")));
    t.FieldByName(QStringLiteral("NAME")).setAsString(QStringLiteral("washer"));
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(11);
    // Both bounds are inclusive: 11 and 0 are refused, 10 is accepted.
    QVERIFY(failureOf([&] { t.Post(); }).contains(QLatin1String("upper bound")));
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(0);
    QVERIFY(failureOf([&] { t.Post(); }).contains(QLatin1String("lower bound")));
    t.FieldByName(QStringLiteral("QTY")).setAsInteger(10);
    t.Post();
    QCOMPARE(t.RecordCount(), 4);
}

void TstRestructure::referentialIntegrity()
{
    // orders is the master with a primary key on ORDERID. lines is the detail with ByOrder on
    // ORDERID, and one line, 12, has no order.
    makeTable(m_session, m_work, QStringLiteral("orders"), {f("ORDERID", FieldType::Integer), f("CLIENT", FieldType::String, 10)},
              {{1, "Ames"}, {2, "Birch"}}, {IndexDef{QString(), QStringLiteral("ORDERID"), db::ixPrimary | db::ixUnique}});
    makeTable(m_session, m_work, QStringLiteral("lines"), {f("LINEID", FieldType::Integer), f("ORDERID", FieldType::Integer)},
              {{10, 1}, {11, 1}, {12, QVariant()}},
              {IndexDef{QString(), QStringLiteral("LINEID"), db::ixPrimary | db::ixUnique},
               IndexDef{QStringLiteral("ByOrder"), QStringLiteral("ORDERID"), 0}});
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("lines"));
    // The master database defaults to the detail table's folder. Only the master table name needs
    // setting.
    QCOMPARE(r.RefInt().MasterDatabaseName(), m_work);
    r.RefInt().MasterTableName = QStringLiteral("ORDERS");
    // The master name is given in upper case and the index in lower case. Both are matched without
    // regard to case.
    r.AddRefInt(QStringLiteral("LineOrder"), QStringLiteral("byorder"));
    QCOMPARE(r.refIntDescs().size(), 1);
    // The master side lists the fields of the master's primary key. The detail side lists ORDERID,
    // field 2 of lines, the field of ByOrder.
    QCOMPARE(r.refIntDescs().at(0).masterFields, QStringList{QStringLiteral("ORDERID")});
    QCOMPARE(r.refIntDescs().at(0).detailFieldNumbers, QList<int>{2});
    r.Execute();
    QCOMPARE(r.refIntDescs().size(), 1);
    QCOMPARE(r.refIntDescs().at(0).name, QStringLiteral("LineOrder"));
    // After the reload the link keeps its given name and reads a restrict delete rule.
    QCOMPARE(r.refIntDescs().at(0).deleteRule, urRestrict);

    db::Table lines(m_session);
    lines.setDatabaseName(m_work);
    lines.setTableName(QStringLiteral("lines"));
    lines.Open();
    lines.Append();
    lines.Fields(0).setAsInteger(13);
    lines.Fields(1).setAsInteger(99);
    // A detail row pointing at order 99 is refused. The existing NULL in row 12 shows that the
    // link does not reject NULL values.
    QVERIFY(failureOf([&] { lines.Post(); }).startsWith(QLatin1String("Master record missing")));
    lines.Fields(1).setAsInteger(2);
    lines.Post();
    lines.Close();

    db::Table orders(m_session);
    orders.setDatabaseName(m_work);
    orders.setTableName(QStringLiteral("orders"));
    orders.Open();
    QVERIFY(failureOf([&] { orders.Delete(); }).startsWith(QLatin1String("Master has detail records")));
    // A changed key carries over to the lines (the modify rule is cascade).
    orders.Edit();
    orders.Fields(0).setAsInteger(5);
    orders.Post();
    orders.Close();
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("lines")), QStringLiteral("10|5;11|5;12|-;13|2"));

    // The link follows a renamed and moved field.
    r.Field() = TFieldDesc{QStringLiteral("ORDERNO"), pxLongInteger, 0, 0};
    r.ChangeField(2, false);
    r.MoveField(2, 1);
    r.setPrimaryIndexFieldCount(0);
    r.Execute();
    QCOMPARE(r.refIntDescs().size(), 1);
    // The link now names field 1, the moved ORDERNO.
    QCOMPARE(r.refIntDescs().at(0).detailFieldNumbers, QList<int>{1});
    // The same Table object is reopened after the restructure and sees the new field name.
    lines.Open();
    lines.Append();
    lines.FieldByName(QStringLiteral("ORDERNO")).setAsInteger(7);
    QVERIFY(failureOf([&] { lines.Post(); }).startsWith(QLatin1String("Master record missing")));
    lines.Cancel();
    lines.Close();

    // Without the link the master lets its rows go.
    r.DropRefInt(QStringLiteral("lineorder"));
    QCOMPARE(r.refIntDescs().at(0).op, RestructOp::Drop);
    r.Execute();
    QVERIFY(r.refIntDescs().isEmpty());
    orders.Open();
    orders.First();
    // Without the restrict rule the first order is deleted, leaving one of the two.
    orders.Delete();
    QCOMPARE(orders.RecordCount(), 1);
}

void TstRestructure::failingExecuteLeavesTableAlone_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("message");
    // Converting NAME to a short fails on the first row, and the message names the record, the
    // table and the value.
    QTest::newRow("text-to-number") << Edit([](TRestructure &r) {
        setField(r, QStringLiteral("NAME"), pxShort);
        r.ChangeField(2, false);
    }) << QStringLiteral("Record 1 of parts: 'bolt' is not a valid value for field 'NAME'");
    // With NAME moved to the front, a one-field key would cover NAME, whose "nut" appears twice.
    QTest::newRow("key-on-duplicates") << Edit([](TRestructure &r) {
        r.MoveField(2, 1);
        r.setPrimaryIndexFieldCount(1);
    }) << QStringLiteral("Key violation: primary index of parts");
    // The edit does nothing. The test body opens the table elsewhere, so Execute cannot take it
    // for itself.
    QTest::newRow("table-in-use") << Edit([](TRestructure &) {}) << QStringLiteral("Table could not be opened for exclusive access");
}

void TstRestructure::failingExecuteLeavesTableAlone()
{
    QFETCH(Edit, edit);
    QFETCH(QString, message);
    makeParts(m_session, m_work);
    // The rows are captured before any edit so they can be compared after the failure.
    const QString before = rowsOf(m_session, m_work, QStringLiteral("parts"));
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("parts"));
    edit(r);
    db::Table holder(m_session);
    holder.setDatabaseName(m_work);
    holder.setTableName(QStringLiteral("parts"));
    // Only this row holds the table open through a second Table object while Execute runs.
    if (QByteArray(QTest::currentDataTag()) == "table-in-use")
        holder.Open();
    const QString failure = failureOf([&] { r.Execute(); });
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    // The holder is closed before the checks so the helpers read the file as Execute left it.
    holder.Close();
    QCOMPARE(structureOf(m_session, m_work, QStringLiteral("parts")), QStringLiteral("ID:LONG NAME:ALPHA(10) QTY:SHORT PRICE:MONEY MADE:DATE"));
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("parts")), before);
    QCOMPARE(indexesOf(m_session, m_work, QStringLiteral("parts")), QStringLiteral("*=ID ByName=NAME"));
    // A failed rebuild must remove its own copies too, so parts.db stays the only file.
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{QStringLiteral("parts.db")});
    // The snapshot still holds the edits, so the caller can correct them and try again.
    QVERIFY(r.isLoaded());
}

void TstRestructure::interruptedSwapIsUndone()
{
    // What a rebuild stopped after removing the table leaves: the old table copied aside.
    makeParts(m_session, m_work);
    // The session is closed first so that no open table holds parts.db while it is renamed.
    m_session.Close();
    // The table is renamed to its rebuild name, so only the ".~rs" copy remains.
    QVERIFY(QFile::rename(QDir(m_work).filePath(QStringLiteral("parts.db")), QDir(m_work).filePath(QStringLiteral("parts.db.~rs"))));
    TRestructure r(m_session);
    r.setDatabaseName(m_work);
    // Loading the table puts the copy back under its own name. The snapshot has five fields and
    // the three rows are all there.
    r.setTableName(QStringLiteral("PARTS"));
    QCOMPARE(r.fieldDescs().size(), 5);
    QCOMPARE(rowsOf(m_session, m_work, QStringLiteral("parts")).count(QLatin1Char(';')), 2);
    // After recovery the folder holds parts.db alone, with no ".~rs" file left.
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{QStringLiteral("parts.db")});
}

// Builds a console application without a GUI and runs every private slot. The moc include follows
// because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TstRestructure)

#include "tst_restructure.moc"
