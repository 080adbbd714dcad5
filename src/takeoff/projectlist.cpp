/*
 * Reads the project list from the Projname table through one query pointed at a data folder's
 * System folder. It finds rows by title and turns the current row into a TOpenRec checked against
 * the disk. bind leaves the query closed, so open must follow it before rows can be read again.
 */
#include "takeoff/projectlist.h"
#include "takeoff/foldercase.h"

#include <QDir>
#include <QFileInfo>

QString ProjectList::sqlText()
{
    return QStringLiteral("Select * from Projname where not(Projname.reservedlibrary =1)");
}

ProjectList::ProjectList(db::Session &session)
    : m_query(session)
{
    m_query.SQL() = QStringList{sqlText()};
}

void ProjectList::bind(const QString &dataPath)
{
    m_query.Close();
    m_query.setDatabaseName(SystemFolder(dataPath));
}

void ProjectList::open(const QString &dataPath)
{
    bind(dataPath);
    m_query.Open();
}

bool ProjectList::locateTitle(const QString &title)
{
    return m_query.Locate(QStringLiteral("LongName"), QVariant(title), true);
}

TOpenRec ProjectList::currentProject(const QString &dataPath) const
{
    // Eof on an active query means the list is empty or the cursor is past the last row.
    if (!m_query.Active() || m_query.Eof())
        return TOpenRec();
    return projectRecord(dataPath, m_query.FieldByName(QStringLiteral("ShortName")).AsString(),
                         m_query.FieldByName(QStringLiteral("LongName")).AsString(),
                         m_query.FieldByName(QStringLiteral("Password")).AsString());
}

bool ProjectList::isPlainFolderName(const QString &shortName)
{
    // Only dots and blanks: ".", ".." and what Windows trims down to them.
    bool onlyDots = true;
    // Example: "." and ".. " keep onlyDots true and are refused, while ". a" is accepted; an empty
    // name never clears onlyDots and is refused too.
    for (const QChar c : shortName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            onlyDots = false;
    }
    return !onlyDots;
}

TOpenRec ProjectList::projectRecord(const QString &dataPath, const QString &shortName,
                                    const QString &longName, const QString &password)
{
    TOpenRec rec;
    // The short name comes from a table anyone can edit: a name that is not a single
    // folder (empty, "..", "a/b", "..\x", "C:x") could reach outside the Projects
    // folder, so it counts as a missing folder.
    rec.MissingTitle = longName;
    // MissingTitle is set before the checks so both failure returns carry it. MissingFolder then
    // holds either the raw short name or the full path that was looked for.
    if (!isPlainFolderName(shortName)) {
        rec.MissingFolder = shortName;
        return rec;
    }
    const QString folder = ProjectFolder(dataPath, shortName);
    if (!QFileInfo(folder).isDir()) {
        rec.MissingFolder = folder;
        return rec;
    }
    // Success clears MissingTitle, so a found record carries no missing title.
    rec.MissingTitle.clear();
    rec.Found = true;
    rec.ProjPath = folder;
    rec.ShortName = shortName;
    rec.LongName = longName;
    rec.PassWord = password;
    return rec;
}

QString MissingProjectText(const TOpenRec &rec, const QString &dataPath)
{
    // An empty MissingFolder means the title was not listed, so the text names dataPath's System
    // folder rather than a project folder.
    if (rec.MissingFolder.isEmpty())
        return QStringLiteral("Project \"%1\" is not in the project list of %2.")
            .arg(rec.MissingTitle, QDir::toNativeSeparators(QDir(dataPath).filePath(QStringLiteral("System"))));
    return QStringLiteral("Project \"%1\" cannot be opened: its folder was not found.\r\n%2")
        .arg(rec.MissingTitle, QDir::toNativeSeparators(rec.MissingFolder));
}
