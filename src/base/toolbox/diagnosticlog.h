#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringConverter>
#include <QStringList>

// The diagnostic log "DEBUG.LOG": one line per start-up step and status text, the newest
// 500 lines kept. Writing to it never fails visibly: an unwritable file switches the log
// off until enable() (the next start of the program) tries again.
//
// Lines are appended to the open file and the file is cut back to the newest 500 lines
// only when it has grown to twice that, and at flush(). So the file always holds at least
// the newest 500 lines, a reader sees every line at once, and a status line per table row
// costs one write instead of a read and rewrite of the whole file.
class DiagnosticLog
{
public:
    static constexpr qsizetype MaxLines = 500;
    static constexpr qsizetype TrimAtLines = 2 * MaxLines;

    explicit DiagnosticLog(const QString &fileName = QString());
    ~DiagnosticLog();
    Q_DISABLE_COPY_MOVE(DiagnosticLog)

    // Moves the log to another file (the old one is flushed) and switches it on.
    void setFileName(const QString &fileName);
    QString fileName() const;

    // One entry: date, time, thread and message. A message with line breaks is written
    // unchanged and counts as several lines.
    void write(const QString &message);
    // Cuts the file back to the newest MaxLines lines.
    void flush();

    void enable();
    bool isDisabled() const;

    // The newest lines, as the file will hold them after flush().
    QStringList recentLines() const;

    // "date time [thread]  message" in the system's short date and long time formats;
    // the time is left out at exactly midnight.
    static QString formatLine(const QDateTime &when, const QString &message);

    // The program's log, beside the executable until setFileName() moves it.
    static DiagnosticLog &global();

private:
    static QString formatStamp(const QDateTime &when);
    static QString threadTag();

    void loadLocked();
    bool appendLocked(const QString &text);
    bool rewriteLocked();
    void flushLocked();
    void disableLocked();

    mutable QMutex m_mutex;
    QString m_fileName;
    QFile m_file;                    // kept open for appending between writes
    QStringList m_lines;             // the newest lines, at most MaxLines
    qsizetype m_fileLines = 0;       // lines in the file as it stands
    bool m_loaded = false;
    bool m_needsLineBreak = false;   // the file ends in the middle of a line
    bool m_disabled = false;
    qint64 m_stampSecond = -1;
    QString m_stamp;
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
};

// One line to the program's diagnostic log.
void DebugLog(const QString &message);
