/*
 * Collects the product's identification strings from build-time macros into a keyed table,
 * together with the executable's modification time. GetProductInfo joins the name, version and
 * that time, which is formatted in the system locale's short date and long time without the zone
 * name.
 */
#include "base/productinfo.h"

#include "base/buildinfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

ProductInfo::ProductInfo(QHash<QString, QString> fields, QDateTime compiled)
    : m_fields(std::move(fields))
    , m_compiled(std::move(compiled))
{}

ProductInfo ProductInfo::current(const QString &executablePath)
{
    // An empty path means the running executable.
    const QString path = executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                  : executablePath;
    QHash<QString, QString> fields{
        {QStringLiteral("ProductName"), QStringLiteral(OUTBRIDGE_PRODUCT_NAME)},
        {QStringLiteral("FileVersion"), QStringLiteral(OUTBRIDGE_VERSION)},
        {QStringLiteral("ProductVersion"), QStringLiteral(OUTBRIDGE_VERSION)},
        {QStringLiteral("FileDescription"), QStringLiteral(OUTBRIDGE_FILE_DESCRIPTION)},
        {QStringLiteral("LegalCopyright"), QStringLiteral(OUTBRIDGE_LEGAL_COPYRIGHT)},
        {QStringLiteral("Comments"), QStringLiteral(OUTBRIDGE_COMMENTS)},
        {QStringLiteral("CompanyName"), QStringLiteral(OUTBRIDGE_COMPANY_NAME)},
    };
    // compiledText reports this last-modified time. A missing file gives an invalid QDateTime,
    // which systemDateTimeText turns into an empty text.
    return ProductInfo(std::move(fields), QFileInfo(path).lastModified());
}

QString ProductInfo::field(const QString &key) const
{
    // An unknown key gives an empty text.
    return m_fields.value(key);
}

QString ProductInfo::compiledText() const
{
    return systemDateTimeText(m_compiled);
}

QString ProductInfo::GetProductInfo() const
{
    // Reads as "ProductName: FileVersion (date time)", with empty brackets when the time is
    // invalid.
    return field(QStringLiteral("ProductName")) + QStringLiteral(": ")
        + field(QStringLiteral("FileVersion")) + QStringLiteral(" (") + compiledText()
        + QLatin1Char(')');
}

QString systemDateTimeText(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    const QLocale locale = QLocale::system();
    // Qt's long time format ends in the zone name ("t"), which the system's own clock text
    // does not show.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone, so "HH:mm:ss t" becomes "HH:mm:ss" after trimming.
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat);
}
