#pragma once

#include <QList>
#include <QStringList>

namespace db {

class Engine;
struct TableInfo;

// A referential-integrity link: the dependent (detail) table's fields take only values
// that the master table's primary key holds. Both tables live in one folder; the link
// is kept in both files, so that each side can enforce its half.
struct RefLink
{
    QString name;
    QString masterTable;          // file name
    QString detailTable;          // file name
    bool cascadeModify = true;    // a changed master key carries over to the details; else refused while details exist
    bool cascadeDelete = false;   // deleting a master deletes its details; else refused while details exist
    QStringList masterFields;
    QStringList detailFields;
};

// The links a working table depends on, and the links that depend on it; empty for a project table.
QList<RefLink> dependencies(Engine &engine, const TableInfo &detail);
QList<RefLink> dependents(Engine &engine, const TableInfo &master);
// Replace the table's own links (in the caller's transaction), and its detailTable's entries in the master.
void setDependencies(Engine &engine, const TableInfo &detail, const QList<RefLink> &links);
void setDependents(Engine &engine, const TableInfo &master, const QString &detailTable, const QList<RefLink> &links);

} // namespace db
