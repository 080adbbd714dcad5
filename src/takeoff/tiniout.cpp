/*
 * Reads registry strings through the store set on it, opening each key under its root with
 * creation allowed and falling back to the caller's default. When m_changeExt is set, setFileName
 * replaces the extension with .INI and upper-cases the whole name.
 */
#include "takeoff/tiniout.h"
#include "takeoff/registry.h"

TIniOut::TIniOut(QObject *parent)
    : QObject(parent)
{}

void TIniOut::setFileName(const QString &name)
{
    if (!m_changeExt) {
        m_fileName = name;
        return;
    }
    // The extension is what follows the last dot of the last path component.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last backslash, slash or colon ends the directory part. With C:\a.b\c the dot lies
    // before the separator, so .INI is appended: C:\A.B\C.INI.
    const qsizetype separator = std::max(name.lastIndexOf(QLatin1Char('\\')),
                                         std::max(name.lastIndexOf(QLatin1Char('/')),
                                                  name.lastIndexOf(QLatin1Char(':'))));
    const QString stem = dot > separator ? name.left(dot) : name;
    m_fileName = (stem + QStringLiteral(".INI")).toUpper();
}

bool TIniOut::OpenRegKey(Registry &reg, const QString &keyPath) const
{
    reg.setRootKey(m_root);
    reg.closeKey();
    return reg.openKey(keyPath, true);
}

QString TIniOut::ReadRegString(const QString &keyPath, const QString &valueName,
                               const QString &defaultValue) const
{
    // With no store set, every read yields the default.
    if (!m_store)
        return defaultValue;
    Registry reg(*m_store);
    if (OpenRegKey(reg, keyPath) && reg.valueExists(valueName))
        return reg.readString(valueName);
    return defaultValue;
}
