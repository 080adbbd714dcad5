/*
 * Keeps one session's registry of named databases and open datasets, and owns the engine, which
 * exists only while the session is active. Databases register themselves on construction; datasets
 * register through addDataset. Database::Open checks its Path folder and then opens the session.
 * Database::Close closes the datasets whose database name matches, ignoring case. Session::Close
 * closes datasets, then databases, then drops the engine; the destructor instead releases and
 * detaches the datasets before closing the databases.
 */
#include "db/session.h"

#include "base/failure.h"
#include "db/dataset.h"
#include "db/engine.h"

#include <QDir>
#include <QFileInfo>

namespace db {

Session::Session() = default;

Session::~Session()
{
    // Statements are released before m_engine is reset below, so none outlives the engine.
    for (Dataset *dataset : std::as_const(m_datasets)) {
        dataset->releaseStatements();
        dataset->detachFromSession();
    }
    // Cleared before the databases close, because Database::Close calls closeDatasetsOf, which
    // would otherwise walk the detached datasets.
    m_datasets.clear();
    for (Database *database : std::as_const(m_databases))
        database->Close();
    m_engine.reset();
}

void Session::Open()
{
    // Open does nothing when the engine exists. The engine takes m_privateDir as it stands now,
    // which is why setPrivateDir refuses while the session is active.
    if (!m_engine)
        m_engine = std::make_unique<Engine>(m_privateDir);
}

QStringList Session::takeTableNotes()
{
    return m_engine ? m_engine->takeTableNotes() : QStringList();
}

void Session::Close()
{
    // These loops iterate copies, so a dataset or database that unregisters itself while closing
    // does not disturb them.
    const QList<Dataset *> datasets = m_datasets;
    for (Dataset *dataset : datasets)
        dataset->Close();
    const QList<Database *> databases = m_databases;
    for (Database *database : databases)
        database->Close();
    for (Dataset *dataset : std::as_const(m_datasets))
        dataset->releaseStatements();
    m_engine.reset();
}

void Session::setNetFileDir(const QString &folder)
{
    if (Active())
        throw Failure(QStringLiteral("Cannot change the network control directory while the session is active"));
    m_netFileDir = folder;
}

void Session::setPrivateDir(const QString &folder)
{
    if (Active())
        throw Failure(QStringLiteral("Cannot change the private directory while the session is active"));
    // An empty folder is accepted and clears the setting.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        throw Failure(QStringLiteral("Directory does not exist: %1").arg(QDir::toNativeSeparators(folder)));
    m_privateDir = folder;
}

// Several Database objects may carry one name (two data modules, each with its own);
// only one of them can be connected at a time, and that one is the name's meaning.
Database *Session::findDatabase(const QString &databaseName) const
{
    // Returns the connected match if there is one, otherwise the first match registered. For
    // example, with two "ProjectAlias" objects of which only the second is connected, the second
    // is returned.
    Database *first = nullptr;
    for (Database *database : m_databases) {
        if (database->DatabaseName().compare(databaseName, Qt::CaseInsensitive) != 0)
            continue;
        if (database->Connected())
            return database;
        if (!first)
            first = database;
    }
    return first;
}

QString Session::folderOf(const QString &databaseName)
{
    if (Database *database = findDatabase(databaseName)) {
        // Opening on demand may throw Failure from Database::Open.
        if (!database->Connected())
            database->Open();
        return database->Directory();
    }
    // A bound name takes precedence over a folder of the same name.
    if (!databaseName.isEmpty() && QFileInfo(databaseName).isDir())
        return QFileInfo(databaseName).absoluteFilePath();
    if (databaseName.isEmpty())
        throw Failure(QStringLiteral("No database name given"));
    throw Failure(QStringLiteral("Unknown database: %1").arg(databaseName));
}

Engine &Session::engine()
{
    Open();
    return *m_engine;
}

void Session::addDatabase(Database *database)
{
    if (!m_databases.contains(database))
        m_databases.append(database);
}

void Session::removeDatabase(Database *database)
{
    m_databases.removeAll(database);
}

void Session::addDataset(Dataset *dataset)
{
    if (!m_datasets.contains(dataset))
        m_datasets.append(dataset);
}

void Session::removeDataset(Dataset *dataset)
{
    m_datasets.removeAll(dataset);
}

void Session::closeDatasetsOf(const QString &databaseName)
{
    const QList<Dataset *> datasets = m_datasets;
    for (Dataset *dataset : datasets) {
        if (dataset->DatabaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            dataset->Close();
    }
}

Database::Database(const QString &databaseName, Session &session)
    : m_session(session)
    , m_name(databaseName)
{
    m_session.addDatabase(this);
}

Database::~Database()
{
    // Closes first, while still registered, so its datasets are closed through the session.
    Close();
    m_session.removeDatabase(this);
}

void Database::setDatabaseName(const QString &name)
{
    if (m_connected)
        throw Failure(QStringLiteral("Cannot rename database %1 while it is open").arg(m_name));
    m_name = name;
}

QString Database::Directory() const
{
    for (const QString &line : m_params) {
        // Takes the first line whose key before '=' is "Path" in any case, with both sides
        // trimmed: " path = C:\x " gives "C:\x". A line that starts with '=' is skipped because eq
        // must be above 0.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

void Database::Open()
{
    if (m_connected)
        return;
    // findDatabase prefers a connected match, so any other connected object with this name is
    // found here.
    if (Database *other = m_session.findDatabase(m_name); other && other != this && other->Connected())
        throw Failure(QStringLiteral("Duplicate database name: %1").arg(m_name));
    const QString folder = Directory();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw Failure(QStringLiteral("Directory does not exist: %1 (database %2)")
                          .arg(QDir::toNativeSeparators(folder), m_name));
    // m_connected is set last, so a Failure thrown above leaves the database closed.
    m_session.Open();
    m_connected = true;
}

void Database::Close()
{
    if (!m_connected)
        return;
    m_session.closeDatasetsOf(m_name);
    m_connected = false;
}

} // namespace db
