#include "base/toolbox/rundocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_WIN
// The shell's "open" starts these as programs.
bool isProgramName(const QFileInfo &info)
{
    QStringList extensions = qEnvironmentVariable("PATHEXT").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    extensions << QStringLiteral(".EXE") << QStringLiteral(".COM") << QStringLiteral(".BAT") << QStringLiteral(".CMD")
               << QStringLiteral(".SCR") << QStringLiteral(".PIF") << QStringLiteral(".LNK") << QStringLiteral(".MSI")
               << QStringLiteral(".VBS") << QStringLiteral(".JS") << QStringLiteral(".WSF") << QStringLiteral(".HTA")
               << QStringLiteral(".CPL") << QStringLiteral(".URL") << QStringLiteral(".PS1");
    const QString suffix = QLatin1Char('.') + info.suffix();
    for (const QString &extension : std::as_const(extensions)) {
        if (suffix.compare(extension.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
#else
// Whether the desktop names a program for files of this type: false only when it was asked
// and named none (without xdg-mime, or when it fails, the opener is left to try).
bool programFor(const QString &type)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty() || type.isEmpty() || type == QLatin1String("application/octet-stream"))
        return true;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return true;
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

// Desktop entries are launched by the opener rather than shown.
bool isProgramName(const QFileInfo &info)
{
    return info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
}
#endif

} // namespace

bool RunDocument(const QString &file, const QString &parameters, const QString &workingFolder, ShowMode show,
                 QString *error)
{
    Q_UNUSED(parameters)
    Q_UNUSED(workingFolder)
    Q_UNUSED(show)
    const QFileInfo info(file);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    // Judged by its name first: Windows takes a shortcut (.lnk) for the place it points to,
    // so it could seem missing, or seem a document, while opening it would run a program.
    if (isProgramName(info)) {
        setError(error, QStringLiteral("%1 is a program, not a document; it is not opened.").arg(shown));
        return false;
    }
    if (!info.exists()) {
        setError(error, QStringLiteral("%1 does not exist.").arg(shown));
        return false;
    }

#ifdef Q_OS_WIN
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(shown.utf16()), nullptr,
                                             nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) > 32)
        return true;
    setError(error, QStringLiteral("Windows has no program to open %1.").arg(shown));
    return false;
#else
#if !defined(Q_OS_MACOS)
    // xdg-open hands the file to the viewer the desktop has for its type; it does not run it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // xdg-open reports a type no program is set up for only after it was started, where
    // nobody sees it: the desktop's list of programs per type is asked first.
    if (!opener.isEmpty() && info.isFile()) {
        const QString type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
        if (!programFor(type)) {
            setError(error, QStringLiteral("No program on this computer is set up to show %1 files (%2), so %3 "
                                           "cannot be shown. Install one (a PDF viewer, a web browser), or open "
                                           "the file yourself.")
                                .arg(info.suffix().toUpper(), type, shown));
            return false;
        }
    }
    if (!opener.isEmpty()) {
        if (QProcess::startDetached(opener, {info.absoluteFilePath()}))
            return true;
        setError(error, QStringLiteral("The desktop's opener %1 could not be started to open %2.").arg(opener, shown));
        return false;
    }
#endif
    // The desktop services need a running GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        return true;
    setError(error, QStringLiteral("No program to open documents was found (xdg-open is not installed), so %1 "
                                   "cannot be shown. Install xdg-utils, or open the file yourself.")
                        .arg(shown));
    return false;
#endif
}
