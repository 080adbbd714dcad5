#include "base/toolbox/rundocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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

#ifdef Q_OS_WIN

namespace {

int showCommand(ShowMode show)
{
    switch (show) {
    case ShowMode::Normal: return SW_SHOWNORMAL;
    case ShowMode::Show: return SW_SHOW;
    case ShowMode::Hidden: return SW_HIDE;
    case ShowMode::Minimized: return SW_SHOWMINIMIZED;
    case ShowMode::Maximized: return SW_SHOWMAXIMIZED;
    }
    return SW_SHOW;
}

} // namespace

bool RunDocument(const QString &file, const QString &parameters, const QString &workingFolder, ShowMode show)
{
    const QString nativeFile = QDir::toNativeSeparators(file);
    const QString nativeFolder = QDir::toNativeSeparators(workingFolder);
    const HINSTANCE result = ::ShellExecuteW(
        nullptr, L"open", reinterpret_cast<LPCWSTR>(nativeFile.utf16()),
        parameters.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(parameters.utf16()),
        workingFolder.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(nativeFolder.utf16()),
        showCommand(show));
    return reinterpret_cast<INT_PTR>(result) > 32;
}

#else

bool RunDocument(const QString &file, const QString &parameters, const QString &workingFolder, ShowMode show)
{
    Q_UNUSED(show)   // the window manager decides how new windows appear
    const QFileInfo info(file);

    // A program is started the way the shell's open action starts it. Files on shared
    // Windows drives often carry the execute bit, so a failed start falls through to the viewer.
    if (info.isFile() && info.isExecutable()
        && QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters), workingFolder)) {
        return true;
    }

#if !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {info.absoluteFilePath()}, workingFolder);
#endif
    // The desktop services need a running GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

#endif
