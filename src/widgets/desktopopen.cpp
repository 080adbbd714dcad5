/*
 * Asks RunDocument to open the path, shown, in the working folder; when that fails, logs the
 * message, shows it in a warning box with native separators and returns false.
 */
#include "widgets/desktopopen.h"

#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/rundocument.h"

#include <QDir>
#include <QMessageBox>

bool OpenWithDesktop(QWidget *parent, const QString &path, const QString &workingFolder)
{
    if (RunDocument(path, QString(), workingFolder, ShowMode::Show))
        return true;
    const QString text = QStringLiteral("Unable to open %1\r\nNo program on this computer is set up to open it.")
                             .arg(QDir::toNativeSeparators(path));
    DebugLog(text);
    QMessageBox::warning(parent, QStringLiteral("Outbridge"), text);
    return false;
}
