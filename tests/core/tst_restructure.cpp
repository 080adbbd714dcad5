#include "worktables/db/session.h"
#include "worktables/db/table.h"
#include "worktables/restructure/restructure.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using db::FieldDef;
using db::FieldType;
using db::IndexDef;

namespace {

FieldDef f(const QString &name, FieldType type, int size = 0)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

void makeTable(const QString &folder, const QString &name, const QList<FieldDef> &fields,
               const QList<QVariantList> &rows, const QList<IndexDef> &indexes = {})
{
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName(name);
    t.FieldDefs() = fields;
    t.IndexDefs() = indexes;
    t.CreateTable();
    t.Open();
    for (const QVariantList &row : rows) {
        t.Append();
        for (int i = 0; i < row.size(); ++i)
            t.Fields(i).setValue(row.at(i));
        t.Post();
    }
    t.Close();
}

// "NAME:TYPE(size)" for every field, joined by blanks.
QString structureOf(const QString &folder, const QString &name)
{
    db::Table t;
    t.setDatabaseName(folder);
    t.setTableName(name);
    t.Open();
    QStringList parts;
    for (const FieldDef &def : t.FieldDefs()) {
        QString part = def.name + QLatin1Char(':') + db::fieldTypeName(def.type);
        if (def.size > 0)
            part += QStringLiteral("(%1)").arg(def.size);
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Rows as "a|b;c|d" in file order, NULL shown as "-".
QString rowsOf(const QString &folder, const QString &name)
{
    db::Table t;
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

void setField(TRestructure &r, const QString &name, TdBasePxFieldType type, quint16 length = 0)
{
    r.Field().Name = name;
    r.Field().FieldType = type;
    r.Field().Length = length;
    r.Field().Precision = 0;
}

} // namespace

class TstRestructure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void costTableWidening();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
};

void TstRestructure::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_work = m_dir->path();
}

void TstRestructure::cleanup()
{
    db::Session::instance().Close();
    m_dir.reset();
}

void TstRestructure::costTableWidening()
{
    // Seven columns of a cost-line table, its primary key on the line's link.
    makeTable(m_work, QStringLiteral("XTKCOSTS.DB"),
              {f("LINK_TOFFCST", FieldType::Integer), f("LINK_TAKEOFFPRD", FieldType::Integer), f("GRPTYPE", FieldType::String, 1),
               f("LINK_COST", FieldType::Integer), f("QTY", FieldType::Float), f("COST", FieldType::Currency),
               f("ISEXTRA", FieldType::String, 1)},
              {{1, 10, "C", 100, 2.5, 12.25, "N"}, {2, 10, "L", 200, 1.0, 40.0, "Y"}},
              {IndexDef{QString(), QStringLiteral("LINK_TOFFCST"), db::ixPrimary | db::ixUnique},
               IndexDef{QStringLiteral("ByLine"), QStringLiteral("LINK_TAKEOFFPRD"), 0}});

    TRestructure r;
    r.setDatabaseName(m_work);
    r.setTableName(QStringLiteral("XTKCOSTS.DB"));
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
    r.ChangeField(7, false);
    r.Execute();

    QCOMPARE(structureOf(m_work, QStringLiteral("XTKCOSTS.DB")),
             QStringLiteral("LINK_TOFFCST:LONG LINK_TAKEOFFPRD:LONG GRPTYPE:ALPHA(1) LINK_COST:LONG QTY:NUMBER "
                            "COST:MONEY GRPTYPE2:ALPHA(2) COST2:MONEY LIBRARY:ALPHA(20) CATEGORY:ALPHA(20) "
                            "CATEXPORT:ALPHA(20) DESCT:ALPHA(60) UOM:ALPHA(20) WASTE:LONG"));
    QCOMPARE(rowsOf(m_work, QStringLiteral("XTKCOSTS.DB")),
             QStringLiteral("1|10|C|100|2.5|12.25|N|-|-|-|-|-|-|-;2|10|L|200|1|40|Y|-|-|-|-|-|-|-"));
    // The snapshot was loaded again from the new table, keys and all.
    QCOMPARE(r.fieldDescs().size(), 14);
    QCOMPARE(r.fieldDescs().at(6).op, RestructOp::None);
    QVERIFY(r.hasPrimaryIndex());
    QCOMPARE(r.indexDescs().size(), 2);
    QCOMPARE(r.indexDescs().at(1).def.name, QStringLiteral("ByLine"));

    // The widened table takes new rows as any working table does.
    db::Table t;
    t.setDatabaseName(m_work);
    t.setTableName(QStringLiteral("xTkCosts"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("LINK_TOFFCST")).setAsInteger(3);
    t.FieldByName(QStringLiteral("GRPTYPE2")).setAsString(QStringLiteral("M0x"));
    t.Post();
    QCOMPARE(t.FieldByName(QStringLiteral("GRPTYPE2")).AsString(), QStringLiteral("M0"));
    QCOMPARE(t.RecordCount(), 3);
    QVERIFY(QDir(m_work).entryList({QStringLiteral("*rs*")}, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TstRestructure)

#include "tst_restructure.moc"
