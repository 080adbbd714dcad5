#include "widgets/mainwindow/singleinstance.h"

#include "base/failure.h"
#include "base/privatefiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray activateMessage = QByteArrayLiteral("activate\n");
// Followed by the title, percent-encoded UTF-8, and a line end.
const QByteArray openPrefix = QByteArrayLiteral("open ");

QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    // Started without a login environment: the user's number still tells users apart, so
    // one user's copy never stands in for another's.
    if (name.isEmpty())
        name = QStringLiteral("uid-") + QString::number(::getuid());
#endif
    return name;
}

} // namespace

QString SingleInstance::lockFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && PrivateFolderProblem(runtime).isEmpty())
        return runtime;
    const QString own = QDir::temp().filePath(QStringLiteral("outbridge-%1").arg(::geteuid()));
    try {
        MakePrivateFolder(own);
        return own;
    } catch (const Failure &) {
        return QString();
    }
#else
    // The temporary folder of a Windows user is the user's own.
    return QDir::tempPath();
#endif
}

namespace {

QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : SingleInstance(key, lockFolder(), parent)
{
}

SingleInstance::SingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_key(key)
#ifdef Q_OS_UNIX
    , m_serverName(inFolder(folder, key))
#else
    // A pipe name, not a path; the lock in the user's own folder decides who runs.
    , m_serverName(folder.isEmpty() ? QString() : key)
#endif
    , m_lock(inFolder(folder, key + QStringLiteral(".lock")))
{
    // A copy that runs for days must not look stale; a crashed copy is found by its dead process.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_primary)
        m_lock.unlock();
}

QString SingleInstance::defaultKey()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QByteArray user = QCryptographicHash::hash(userName().toLower().toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(12);
    return base.toLower() + QLatin1Char('-') + QString::fromLatin1(user);
}

bool SingleInstance::tryToRun(const QString &projectTitle)
{
    if (m_primary)
        return true;

    // The lock decides who is first; the socket only carries the request to come to the front.
    // Two copies started at the same moment thus never both believe they are alone.
    if (m_serverName.isEmpty()) {
        qWarning("No private folder for the single instance lock; running without it");
        m_primary = true;
        return true;
    }
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            notifyRunningInstance(projectTitle);
            return false;
        }
        // The temporary folder is unusable: better a second window than no program at all.
        qWarning("Single instance lock unavailable; running without it");
    }

    m_primary = true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // A socket left behind by a crashed copy would make listen() fail.
    if (!m_server->listen(m_serverName)) {
        QLocalServer::removeServer(m_serverName);
        m_server->listen(m_serverName);
    }
    return true;
}

bool SingleInstance::notifyRunningInstance(const QString &projectTitle)
{
    QByteArray message = activateMessage;
    if (!projectTitle.isEmpty())
        message += openPrefix + projectTitle.toUtf8().toPercentEncoding() + '\n';
    // The first copy may still be starting and not listen yet: retry for a few seconds.
    for (int attempt = 0; attempt < 30; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(200)) {
            socket.write(message);
            const bool written = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return written;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The message is read line by line as it comes; a line never seen before is ignored.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(64 * 1024).trimmed();
                if (line == activateMessage.trimmed()) {
                    emit activationRequested();
                } else if (line.startsWith(openPrefix)) {
                    const QString title = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(openPrefix.size())));
                    if (!title.trimmed().isEmpty())
                        emit openRequested(title);
                }
            }
        });
    }
}
