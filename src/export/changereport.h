#pragma once

#include "export/exportrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What changed in a phase between two exports (or between the last export and the phase as it
// stands now): the takeoff lines added and removed, the lines whose values changed with each
// value's old and new text, and the changed totals. A report that could not compare says why
// and never reads as "no change".
struct ChangeReport
{
    enum class State {
        Compared,          // the lists below are the changes
        NoEarlierExport,   // the phase was never exported (or its history is gone)
        NotCompared,       // see problem
    };

    // One value: before is empty with hadBefore false when the value is new, after likewise
    // when it is gone.
    struct Value
    {
        QString name;
        QString before;
        QString after;
        bool hadBefore = true;
        bool hasAfter = true;
    };

    struct Line
    {
        qint64 line = 0;          // the takeoff line
        QString product;          // the product's file name (FileName)
        QString location;         // its location path
        QString quantity;
        QString sizes;            // "W x H x D" as the file writes them
        QList<Value> values;      // what changed (changed lines only)
    };

    State state = State::NotCompared;
    QString problem;
    QString projectTitle;
    QString phaseName;
    QDateTime earlierExport;      // the export compared with
    QDateTime laterExport;        // this export, or the moment of a preview
    bool isPreview = false;       // the later side was not exported, only written for the comparison
    QList<Line> added;
    QList<Line> removed;
    QList<Line> changed;
    QList<Value> totals;
    // Things the reader should know (a setting that differs between the two exports).
    QStringList notes;
    // Where the readable report was saved; empty when it was not.
    QString reportFile;

    bool hasChanges() const
    {
        return state == State::Compared && (!added.isEmpty() || !removed.isEmpty() || !changed.isEmpty() || !totals.isEmpty());
    }

    // The run log's line: "Since the export of 10 Dec 2026 14:02: 3 lines added, 1 removed,
    // 7 changed".
    QString summary() const;
    // One line per change, tab-separated, for a script: a head line, then "added", "removed",
    // "changed" (one per value) and "total" lines, in line order. Tabs, line breaks and
    // backslashes inside values are written as \t, \n, \r and \\.
    QStringList changeLines() const;
    // The whole report as an HTML page, for the window, the printer and the report file.
    QString toHtml() const;

    // The reader's name of a recorded value ("Quantity", "Prompt "XFE"", "Material "Maple" #12").
    static QString valueName(QByteArrayView key);
    // A packed list of fields as the report names them, a cost line's members each on its own
    // ("Material "Maple" #12 Qty"). Empty for a damaged list.
    static QList<std::pair<QString, QString>> namedValues(QByteArrayView fields);
    // An export's time as the report shows it: "10 Dec 2026 14:02", local time.
    static QString timeText(const QDateTime &time);
};

// Compares two records of a phase, line by line on the takeoff line. A record that has a
// problem, or lines that were renumbered in between (most products of the one record stand
// unchanged under other lines in the other), give a report that did not compare.
ChangeReport CompareExports(const ExportRecord &earlier, const ExportRecord &later);
