#include "base/toolbox/countinstances.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <tlhelp32.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString ownExecutableName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#ifdef Q_OS_LINUX
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
#else
    return QString();
#endif
}

#ifdef Q_OS_LINUX
// The executable of a process from /proc. Another user's process hides its exe link, so
// its first command-line word stands in; kernel threads have neither and are skipped.
QString processExecutableName(const QString &procDir)
{
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        const QLatin1StringView deleted(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        return QFileInfo(target).fileName();
    }
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray arguments = cmdline.read(4096);
    const qsizetype end = arguments.indexOf('\0');
    const QByteArray first = end < 0 ? arguments : arguments.left(end);
    return QFileInfo(QFile::decodeName(first)).fileName();
}
#endif

} // namespace

int CountInstances(const QString &exeName)
{
    const QString wanted = exeName.isEmpty() ? ownExecutableName() : exeName;
    if (wanted.isEmpty())
        return 0;
    int count = 0;

#if defined(Q_OS_WIN)
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    // Other users' copies run in their own sessions (another desktop, a remote one) and share
    // none of this user's files: only this session's processes count.
    DWORD ownSession = 0;
    const bool sessionKnown = ::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        DWORD session = 0;
        if (sessionKnown && (!::ProcessIdToSessionId(entry.th32ProcessID, &session) || session != ownSession))
            continue;
        const QString name = QString::fromWCharArray(entry.szExeFile);
        if (QFileInfo(name).fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    }
    ::CloseHandle(snapshot);
#elif defined(Q_OS_LINUX)
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Another user's copy is theirs: it neither shares this user's files nor counts.
        struct stat status {};
        if (::stat(QFile::encodeName(proc.filePath(entry)).constData(), &status) != 0 || status.st_uid != ::geteuid())
            continue;
        if (processExecutableName(proc.filePath(entry)).compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    }
#else
    // No process list on this platform: only this copy is known to run.
    count = wanted.compare(ownExecutableName(), Qt::CaseInsensitive) == 0 ? 1 : 0;
#endif
    return count;
}
