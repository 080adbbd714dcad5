/*
 * Builds field definitions and creates small tables through db::Table, filling the rows in one
 * create, open, append and close sequence.
 */
#pragma once

#include "db/fielddefs.h"
#include "db/table.h"

#include <QList>
#include <QString>
#include <QVariant>

// Small working tables for the engine's tests, written through the engine itself.
namespace worktablefixture {

inline db::FieldDef f(const QString &name, db::FieldType type, int size = 0)
{
    db::FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// CreateTable must come before Open; each row's values go to fields by position, and Post stores a
// row before the next Append.
inline void makeTable(db::Session &session, const QString &folder, const QString &name,
                      const QList<db::FieldDef> &fields, const QList<QVariantList> &rows,
                      const QList<db::IndexDef> &indexes = {})
{
    db::Table t(session);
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

} // namespace worktablefixture
