#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// Keeps one running copy of the program per user and executable name. The first copy owns a
// lock file and listens on a local socket, both in a folder only the user can write (the user's
// runtime folder): in the shared temporary folder another user could take the name first and
// keep the window from starting. A later copy tells the first to come to the front, hands it the
// project title it was started with (Quantra starts the program so), and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `key` names the lock and the socket; defaultKey() derives it from the executable.
    explicit SingleInstance(const QString &key = defaultKey(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy (it then listens for later copies). False when another
    // copy runs; that copy has been asked to show itself and to open projectTitle (when given).
    bool tryToRun(const QString &projectTitle = QString());

    bool isPrimary() const { return m_primary; }
    QString key() const { return m_key; }

    // The executable's base name and a hash of the user's name, so that each user and each
    // differently named copy of the program has its own instance.
    static QString defaultKey();
    // Where the lock and the socket live: the user's runtime folder ($XDG_RUNTIME_DIR) when it
    // is the user's alone, else a 0700 folder of the user's own in the temporary folder; empty
    // when neither can be had (the program then runs without the lock). On Windows the user's
    // own temporary folder.
    static QString lockFolder();

signals:
    // Another copy was started; the window should come to the front.
    void activationRequested();
    // Another copy was started with a project title: the window should open that project.
    void openRequested(const QString &projectTitle);

private:
    SingleInstance(const QString &key, const QString &folder, QObject *parent);
    bool notifyRunningInstance(const QString &projectTitle);
    void acceptConnections();

    QString m_key;
    QString m_serverName;   // the socket: a path in lockFolder() where names are paths
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
