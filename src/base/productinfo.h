#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// The program's identity: the version fields of the executable ("ProductName", "FileVersion",
// "FileDescription", "LegalCopyright", "Comments", "CompanyName") and its compiled date.
class ProductInfo
{
public:
    ProductInfo() = default;
    ProductInfo(QHash<QString, QString> fields, QDateTime compiled);

    // The fields built into this program; the compiled date is the modification time of the
    // running executable (or of `executablePath` when given).
    static ProductInfo current(const QString &executablePath = QString());

    // An absent field reads as empty text.
    QString field(const QString &key) const;
    QDateTime compiled() const { return m_compiled; }

    // The compiled date in the system's short date format, a blank and its long time format.
    QString compiledText() const;

    // "ProductName: FileVersion (compiled date)", the first line of the diagnostic log at start-up.
    QString GetProductInfo() const;

private:
    QHash<QString, QString> m_fields;
    QDateTime m_compiled;
};

// Date and time as the system writes them: short date format, a blank, long time format
// (without a time-zone name).
QString systemDateTimeText(const QDateTime &when);
