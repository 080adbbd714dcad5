#include "base/toolbox/diagnosticlog.h"

#include "base/apppaths.h"
#include "base/failure.h"
#include "base/nolink.h"
#include "base/privatefiles.h"
#include "base/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A log file far beyond MaxLines lines is not read whole; it starts anew.
constexpr qint64 MaxLogFileBytes = qint64(16) << 20;

// Taken while static objects are built, which happens on the main thread.
#ifdef Q_OS_WIN
const quint64 MainThreadId = ::GetCurrentThreadId();
#else
// On Linux the main thread's id is the process id.
const quint64 MainThreadId = static_cast<quint64>(::getpid());
#endif

QLatin1StringView lineBreak()
{
#ifdef Q_OS_WIN
    return QLatin1StringView("\r\n");
#else
    return QLatin1StringView("\n");
#endif
}

QStringList splitLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// Qt's long time format carries the time zone; the log's time stamps never did.
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    return result.trimmed();
}

// The system's formats, looked up once: the lookup costs more than the formatting.
struct StampFormats
{
    QLocale locale = QLocale::system();
    QString date = locale.dateFormat(QLocale::ShortFormat);
    QString time = longTimeFormatWithoutZone(locale);
};

const StampFormats &stampFormats()
{
    static const StampFormats formats;
    return formats;
}

} // namespace

DiagnosticLog::DiagnosticLog(const QString &fileName)
    : m_fileName(fileName)
    , m_encoder(QStringConverter::System)
    , m_decoder(QStringConverter::System)
{
}

DiagnosticLog::~DiagnosticLog()
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
}

void DiagnosticLog::setFileName(const QString &fileName)
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
    m_file.close();
    m_fileName = fileName;
    m_lines.clear();
    m_fileLines = 0;
    m_loaded = false;
    m_needsLineBreak = false;
    m_disabled = false;
}

QString DiagnosticLog::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

void DiagnosticLog::write(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    if (m_disabled)
        return;

    // The local time costs more than the rest of a write; the stamp only shows whole
    // seconds, so it is worked out once a second.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != m_stampSecond || m_stamp.isEmpty()) {
        m_stamp = formatStamp(QDateTime::fromSecsSinceEpoch(second));
        m_stampSecond = second;
    }
    const QString line = m_stamp + threadTag() + message;
    if (m_fileName.isEmpty()) {
        if (!QCoreApplication::instance())
            return;
        const AppPaths paths = AppPaths::forRunningProgram();
        QDir().mkpath(paths.logFolder);
        m_fileName = paths.debugLogFile();
    }
    if (!m_loaded)
        loadLocked();

    const QStringList lines = splitLines(line);
    m_lines += lines;
    if (m_lines.size() > MaxLines)
        m_lines.remove(0, m_lines.size() - MaxLines);

    if (!appendLocked(line)) {
        disableLocked();
        return;
    }
    m_fileLines += lines.size();
    if (m_fileLines > TrimAtLines && !rewriteLocked())
        disableLocked();
}

void DiagnosticLog::flush()
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
}

void DiagnosticLog::enable()
{
    QMutexLocker lock(&m_mutex);
    m_disabled = false;
}

bool DiagnosticLog::isDisabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_disabled;
}

QStringList DiagnosticLog::recentLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QString DiagnosticLog::formatLine(const QDateTime &when, const QString &message)
{
    return formatStamp(when) + threadTag() + message;
}

QString DiagnosticLog::formatStamp(const QDateTime &when)
{
    const StampFormats &formats = stampFormats();
    QString stamp = formats.locale.toString(when.date(), formats.date);
    if (when.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + formats.locale.toString(when.time(), formats.time);
    return stamp;
}

QString DiagnosticLog::threadTag()
{
    static const QString tag = QStringLiteral(" [") + QString::number(MainThreadId) + QStringLiteral("]  ");
    return tag;
}

DiagnosticLog &DiagnosticLog::global()
{
    static DiagnosticLog log;
    return log;
}

void DiagnosticLog::loadLocked()
{
    m_loaded = true;
    m_lines.clear();
    m_fileLines = 0;
    m_needsLineBreak = false;

    // A missing or unreadable file starts a new list; a link at its name is not followed (the
    // log is then never written, see appendLocked), nor a huge file read whole.
    if (IsLinkEntry(m_fileName))
        return;
    QByteArray bytes;
    try {
        bytes = readRegularFile(m_fileName, MaxLogFileBytes);
    } catch (const Failure &) {
        return;
    }
    if (bytes.isEmpty())
        return;
    m_needsLineBreak = !bytes.endsWith('\n') && !bytes.endsWith('\r');
    QString text = m_decoder.decode(bytes);
    m_decoder.resetState();
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    QStringList lines = splitLines(text);
    m_fileLines = lines.size();
    if (lines.size() > MaxLines)
        lines.remove(0, lines.size() - MaxLines);
    m_lines = lines;
}

namespace {

// Opens the existing file read-write, never through a link at its name.
bool openExistingNoLink(QFile &file, const QString &fileName)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (IsLinkEntry(fileName))
        return false;
    file.setFileName(fileName);
    return file.open(QIODevice::ReadWrite);
#endif
}

} // namespace

bool DiagnosticLog::appendLocked(const QString &text)
{
    // Never through a link planted at the log's name (it would append to another user's
    // file); created for the user alone.
    if (!m_file.isOpen() && !CreatePrivateFile(m_file, m_fileName, false).isEmpty())
        return false;
    QString entry;
    if (m_needsLineBreak)
        entry += lineBreak();
    entry += text;
    entry += lineBreak();
    const QByteArray bytes = m_encoder.encode(entry);
    m_encoder.resetState();
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_file.close();
        return false;
    }
    m_needsLineBreak = false;
    return true;
}

bool DiagnosticLog::rewriteLocked()
{
    m_file.close();
    // Rewritten in place rather than replaced, so that a viewer holding the file open on
    // Windows does not stop the log; overwritten from the start and then cut rather than
    // emptied first, because emptying a file makes ext4 force it to disk.
    QFile out;
    if (!openExistingNoLink(out, m_fileName))
        return false;
    QString text = m_lines.join(lineBreak());
    if (!m_lines.isEmpty())
        text += lineBreak();
    const QByteArray bytes = m_encoder.encode(text);
    m_encoder.resetState();
    if (out.write(bytes) != bytes.size() || !out.flush() || !out.resize(bytes.size()))
        return false;
    m_fileLines = m_lines.size();
    m_needsLineBreak = false;
    return true;
}

void DiagnosticLog::flushLocked()
{
    if (!m_loaded || m_disabled || m_fileLines <= MaxLines)
        return;
    if (!rewriteLocked())
        disableLocked();
}

void DiagnosticLog::disableLocked()
{
    m_file.close();
    m_disabled = true;
}

void DebugLog(const QString &message)
{
    DiagnosticLog::global().write(message);
}
