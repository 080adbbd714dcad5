/*
 * Hands the path to RunDocument with no arguments and the given working folder. On failure, one
 * message goes both to the diagnostic log and to a warning box owned by parent.
 */
#include "widgets/controls/desktopopen.h"

#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/rundocument.h"

#include <QDir>
#include <QMessageBox>

bool OpenWithDesktop(QWidget *parent, const QString &path, const QString &workingFolder)
{
    QString error;
    // A failure that reports no reason gets the no-program sentence instead.
    if (RunDocument(path, QString(), workingFolder, ShowMode::Show, &error))
        return true;
    // The reason names the file already: a program refused, or no opener installed.
    const QString text = QStringLiteral("Unable to open %1\r\n%2")
                             .arg(QDir::toNativeSeparators(path),
                                  error.isEmpty() ? QStringLiteral("No program on this computer is set up to open it.") : error);
    DebugLog(text);
    QMessageBox::warning(parent, QStringLiteral("Outbridge"), text);
    return false;
}
