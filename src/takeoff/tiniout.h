#pragma once

#include "takeoff/registrystore.h"

#include <QObject>
#include <QStringList>

class Registry;

// Reads registry values with defaults; the run's label reader is TakeoffState::labels().
// FileName and Items are carried for the component's users; no read uses them.
class TIniOut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(bool ChangeExt READ ChangeExt WRITE setChangeExt)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)

public:
    explicit TIniOut(QObject *parent = nullptr);

    QString FileName() const { return m_fileName; }
    // With ChangeExt the extension becomes ".INI" and the whole name is upper-cased.
    void setFileName(const QString &name);
    bool ChangeExt() const { return m_changeExt; }
    void setChangeExt(bool change) { m_changeExt = change; }
    QStringList Items() const { return m_items; }
    void setItems(const QStringList &items) { m_items = items; }
    TRegRoots RegistryRoot() const { return m_root; }
    void setRegistryRoot(TRegRoots root) { m_root = root; }

    // The store it reads; without one (the default) every read gives its default.
    void setStore(RegistryStore *store) { m_store = store; }
    RegistryStore *store() const { return m_store; }

    // Sets reg's root to RegistryRoot and opens keyPath, creating the key when it is
    // missing (in memory only for the file stores). False when it cannot be opened.
    bool OpenRegKey(Registry &reg, const QString &keyPath) const;
    // The string value, or defaultValue when the key cannot be opened or the value is
    // missing. An existing empty value yields the empty string.
    QString ReadRegString(const QString &keyPath, const QString &valueName,
                          const QString &defaultValue) const;

private:
    QString m_fileName;
    bool m_changeExt = false;
    QStringList m_items;
    TRegRoots m_root = TRegRoots::CURRENT_USER;
    RegistryStore *m_store = nullptr;
};
