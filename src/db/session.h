#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace db {

class Database;
class Dataset;
class Engine;

// A database session: the databases bound to names, the open
// datasets, and the engine that runs them. Close ends them all and frees the engine's
// loaded tables; the next use opens the session again.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool Active() const { return m_engine != nullptr; }
    void Open();
    // Closes every dataset and database; databases stay bound to their names.
    void Close();

    // The shared lock folder of the original engine; kept for callers, unused by this engine.
    QString NetFileDir() const { return m_netFileDir; }
    void setNetFileDir(const QString &folder);     // throws Failure while the session is active
    // The engine's scratch folder (temporary files of large sorts).
    QString PrivateDir() const { return m_privateDir; }
    void setPrivateDir(const QString &folder);     // throws Failure while active or when the folder is missing

    // The folder a database name stands for: a Database bound to that name (opened on
    // demand), or the name itself when it is an existing folder. Throws Failure otherwise.
    QString folderOf(const QString &databaseName);
    Database *findDatabase(const QString &databaseName) const;

    Engine &engine();                               // opens the session
    // Engine::takeTableNotes() of an open session; none when closed.
    QStringList takeTableNotes();

    void addDatabase(Database *database);
    void removeDatabase(Database *database);
    void addDataset(Dataset *dataset);
    void removeDataset(Dataset *dataset);
    void closeDatasetsOf(const QString &databaseName);

private:
    std::unique_ptr<Engine> m_engine;
    QList<Database *> m_databases;
    QList<Dataset *> m_datasets;
    QString m_netFileDir;
    QString m_privateDir;
};

// A folder bound to a name ("ProjectAlias", "TempAlias") through its Params line "Path=<folder>".
class Database
{
public:
    Database(const QString &databaseName, Session &session);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString DatabaseName() const { return m_name; }
    void setDatabaseName(const QString &name);      // throws Failure while connected
    QString DriverName() const { return m_driverName; }
    void setDriverName(const QString &name) { m_driverName = name; }
    QStringList &Params() { return m_params; }      // "Path=<folder>"

    bool Connected() const { return m_connected; }
    void Open();                                    // throws Failure when the path is not a folder
    // Closes the datasets that use this database, then the database.
    void Close();

    QString Directory() const;                      // the folder of the Path parameter
    Session &session() const { return m_session; }

private:
    Session &m_session;
    QString m_name;
    QString m_driverName = QStringLiteral("STANDARD");
    QStringList m_params;
    bool m_connected = false;
};

} // namespace db
