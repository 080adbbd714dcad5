#pragma once

#include "db/query.h"

#include <QString>

#include <optional>

// The project chosen in the project dialog, or found by its title.
struct TOpenRec
{
    bool Found = false;     // a project was chosen and its folder exists
    QString ProjPath;       // the Projects folder and the short name
    QString ShortName;      // the project's folder name
    QString LongName;       // the project's title
    QString PassWord;       // carried along, never compared
    // When a project was asked for but cannot be opened (Found false): its title, and the
    // folder that was looked for (empty when the title is not listed at all).
    QString MissingTitle;
    QString MissingFolder;
};

// Why the project asked for in rec (Found false, MissingTitle set) cannot be opened: not in
// the project list of dataPath, or its folder is missing.
QString MissingProjectText(const TOpenRec &rec, const QString &dataPath);

// Quantra's list of projects: the table Projname in the data folder's System folder,
// reserved libraries left out. Owns the query qryProjects; the project dialog shows it
// and the main window asks it for titles.
class ProjectList
{
public:
    // Run as written; the engine lists a project whose ReservedLibrary is blank.
    static QString sqlText();

    explicit ProjectList(db::Session &session);

    db::Query &qryProjects() { return m_query; }
    QString databaseName() const { return m_query.DatabaseName(); }

    // Closes the list and points it at dataPath's System folder.
    void bind(const QString &dataPath);
    // bind, then open; throws Failure when the list cannot be read.
    void open(const QString &dataPath);
    void close() { m_query.Close(); }
    bool isOpen() const { return m_query.Active(); }

    // Moves to the project with this title, compared whole and without regard to case
    // (Unicode case folding); false when none is listed. Throws Failure.
    bool locateTitle(const QString &title);

    // The open list's current row as the chosen project: Found only when its folder
    // exists under dataPath. A cleared record when the list is closed or empty.
    TOpenRec currentProject(const QString &dataPath) const;

    // Whether a short name names one folder inside the Projects folder: not empty, not
    // only dots and blanks, no "/", "\", drive colon or control character.
    static bool isPlainFolderName(const QString &shortName);

    // The project whose row holds these values: Found only when its short name is a
    // plain folder name and that folder exists.
    static TOpenRec projectRecord(const QString &dataPath, const QString &shortName,
                                  const QString &longName, const QString &password);

private:
    db::Query m_query;
};
