#include "base/settings/preferences.h"

#include "base/settings/apprec.h"
#include "base/folderpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

const QString DefaultFeLeft = QStringLiteral("Left Fin End");
const QString DefaultFeRight = QStringLiteral("Right Fin End");

std::filesystem::path toFsPath(const QString &folder)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(folder.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
#endif
}

QString reasonText(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

} // namespace

QString InboxBelow(const QString &parent)
{
    return FileInFolder(parent, AppPaths::inboxFolderName());
}

int NodeTruncFrom(double value)
{
    const double whole = std::trunc(value);
    // Compared as a double first: a huge value must not overflow on its way to int.
    return whole >= 8 && whole <= 24 ? int(whole) : 10;
}

bool CreateFolderPath(const QString &folder, QString *reason)
{
    std::error_code error;
    std::filesystem::create_directories(toFsPath(folder), error);
    if (!error && QFileInfo(folder).isDir())
        return true;
    if (reason) {
        // A file in the way is no error to create_directories on every library.
        *reason = error ? reasonText(error)
                        : reasonText(std::make_error_code(std::errc::not_a_directory));
    }
    return false;
}

QString PreferencesOutcome::inboxMessage(const TAppRec &appRec) const
{
    switch (inbox) {
    case InboxChange::Created:
        return QStringLiteral("Path created: ") + appRec.Inbox;
    case InboxChange::Failed:
        return QStringLiteral("Unable to create folder\r\n") + QDir::toNativeSeparators(refusedInbox)
            + QStringLiteral(": ") + inboxError + QStringLiteral("\r\nExports go to ")
            + QDir::toNativeSeparators(appRec.Inbox) + QStringLiteral(" instead.");
    case InboxChange::Unchanged:
    case InboxChange::Existing:
        break;
    }
    return QString();
}

PreferencesOutcome ApplyPreferences(TAppRec &appRec, const TPreferenceValues &values)
{
    PreferencesOutcome outcome;

    // Settings the working tables are built from. NodeTrunc is compared before it is put
    // into range, as the number edit shows it.
    outcome.reopenProject = values.MustHaveExport != appRec.MustHaveExport
                            || values.IncLaborL1 != appRec.IncLaborL1
                            || values.FlatLocation != appRec.FlatLocation
                            || std::trunc(values.NodeTrunc) != double(appRec.NodeTrunc);

    appRec.FlatLocation = values.FlatLocation;
    appRec.MustHaveExport = values.MustHaveExport;
    appRec.IncLabor = values.IncLabor;
    appRec.IncLaborL1 = values.IncLaborL1;
    appRec.IncMaterial = values.IncMaterial;
    if (values.ContactIndex >= 0 && values.ContactIndex <= 3)
        appRec.ContactType = values.ContactIndex + 1;
    appRec.NodeTrunc = NodeTruncFrom(values.NodeTrunc);

    appRec.AutoFE = values.AutoFE;
    // Unchecked, the names keep their values: they are greyed out, not cleared.
    if (values.AutoFE) {
        appRec.FE_Left = values.FE_Left.isEmpty() ? DefaultFeLeft : values.FE_Left;
        appRec.FE_Right = values.FE_Right.isEmpty() ? DefaultFeRight : values.FE_Right;
    }

    appRec.SaveLog = values.SaveLog;
    appRec.ShowXml = values.ShowXml;

    // The edit shows the inbox folder itself, so an untouched edit changes nothing; any other
    // text is the parent the inbox goes below.
    if (values.Inbox != appRec.Inbox) {
        // An emptied edit would otherwise put the inbox at the top of the drive.
        appRec.Inbox = values.Inbox.trimmed().isEmpty() ? DefaultInbox(appRec) : InboxBelow(values.Inbox);
        if (QFileInfo(appRec.Inbox).isDir()) {
            outcome.inbox = InboxChange::Existing;
        } else if (CreateFolderPath(appRec.Inbox, &outcome.inboxError)) {
            outcome.inbox = InboxChange::Created;
        } else {
            outcome.inbox = InboxChange::Failed;
            outcome.refusedInbox = appRec.Inbox;
            appRec.Inbox = DefaultInbox(appRec);
        }
    }

    appRec.INCMILELOG = values.INCMILELOG;
    appRec.INCREFLOG = values.INCREFLOG;
    appRec.MILEINDEX = values.MileIndex;

    return outcome;
}
