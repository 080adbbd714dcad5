/*
 * Maps Windows drive and UNC paths onto a Wine prefix's dosdevices links, walking each component
 * with a case-blind match and then resolving symbolic links; a relative path or a path of this
 * machine passes through unchanged.
 */
#include "takeoff/winepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QStringList windowsComponents(const QString &rest)
{
    // Either slash separates, and empty parts from doubled or trailing slashes are dropped:
    // "\srv\a\" gives "srv" and "a".
    return rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
}

// Appends each component to base, taking an existing entry whose name differs only
// in case when the exact one is missing; the rest is appended as written.
QString descend(QString path, const QStringList &components)
{
    bool searching = true;
    for (const QString &component : components) {
        QString name = component;
        // Once a component has no match, the folders below it cannot exist either, so the rest are
        // appended without listing.
        if (searching && !QFileInfo::exists(path + QLatin1Char('/') + name)) {
            const QStringList entries = QDir(path).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            searching = false;
            for (const QString &entry : entries) {
                if (entry.compare(component, Qt::CaseInsensitive) == 0) {
                    name = entry;
                    searching = true;
                    break;
                }
            }
        }
        // ".." climbs to the parent of the path built so far and "." is skipped.
        if (name == QLatin1String(".."))
            path = QFileInfo(path).dir().path();
        else if (name != QLatin1String("."))
            path = (path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')) + name;
    }
    return path;
}

QString resolved(const QString &path)
{
    // canonicalFilePath follows the dosdevices symbolic links but is empty for a path that does
    // not exist, which is then only cleaned.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

bool isDrivePath(const QString &value)
{
    // Only an ASCII letter counts as a drive, and a drive-relative "C:foo" is not a drive path.
    return value.size() >= 2 && value.at(1) == QLatin1Char(':') && value.at(0).isLetter()
           && value.at(0).unicode() < 128
           && (value.size() == 2 || value.at(2) == QLatin1Char('\\')
               || value.at(2) == QLatin1Char('/'));
}

bool isUncPath(const QString &value)
{
    return value.size() > 2 && (value.at(0) == QLatin1Char('\\') || value.at(0) == QLatin1Char('/'))
           && (value.at(1) == QLatin1Char('\\') || value.at(1) == QLatin1Char('/'));
}

LocalFolder mapWindowsFolder(const QString &value, const QString &winePrefix,
                             const QString &source)
{
    if (value.isEmpty())
        return LocalFolder{value, QString()};

    const QString devices = winePrefix + QStringLiteral("/dosdevices");
    if (isUncPath(value)) {
        const QStringList parts = windowsComponents(value);
        if (!winePrefix.isEmpty() && parts.size() >= 2) {
            // The first two parts name server and share: "\\srv\data\jobs" looks for
            // dosdevices/unc/srv/data and then descends into "jobs".
            const QString share = descend(devices + QStringLiteral("/unc"), parts.mid(0, 2));
            if (QFileInfo(share).isDir())
                return LocalFolder{resolved(descend(resolved(share), parts.mid(2))), QString()};
        }
        return LocalFolder{
            value,
            QStringLiteral("The folder \"%1\" named in %2 is a network (UNC) path, which cannot "
                           "be opened here. Mount the share and name its local path instead%3.")
                .arg(value, source,
                     winePrefix.isEmpty()
                         ? QString()
                         : QStringLiteral(", or link it as %1/unc/<server>/<share>")
                               .arg(QDir::toNativeSeparators(devices)))};
    }

    if (isDrivePath(value)) {
        if (winePrefix.isEmpty()) {
            // Without a prefix a drive path is usable only when it already exists as a folder
            // here.
            if (QFileInfo(value).isDir())
                return LocalFolder{value, QString()};
            return LocalFolder{
                value,
                QStringLiteral("The folder \"%1\" named in %2 is a Windows drive path, and no Wine "
                               "prefix is here to map its drive. Write the folder's path on "
                               "this machine into %2.")
                    .arg(value, source)};
        }
        // "D:\Jobs" gives the link "<prefix>/dosdevices/d:"; the drive letter is lower-cased to
        // match it.
        const QString drive = value.left(2).toLower();
        const QString link = devices + QLatin1Char('/') + drive;
        if (!QFileInfo(link).isDir()) {
            return LocalFolder{
                value,
                QStringLiteral("The folder \"%1\" named in %2 is on drive %3, which the Wine "
                               "prefix %4 does not map (%5 is missing).")
                    .arg(value, source, value.left(2).toUpper(), winePrefix,
                         QDir::toNativeSeparators(link))};
        }
        return LocalFolder{resolved(descend(resolved(link), windowsComponents(value.mid(2)))),
                           QString()};
    }

    // A path of this machine (or a relative one): taken as it is.
    return LocalFolder{value, QString()};
}
