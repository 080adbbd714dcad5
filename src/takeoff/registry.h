#pragma once

#include "takeoff/registrystore.h"

#include <memory>

// A registry object in the manner of the readers that use it: a root, at most one
// open key, and reads from that key. Reads with no key open yield nothing.
class Registry
{
public:
    explicit Registry(RegistryStore &store);

    TRegRoots rootKey() const { return m_root; }
    void setRootKey(TRegRoots root);

    bool openKey(const QString &path, bool canCreate);
    void closeKey();
    bool hasOpenKey() const { return m_key != nullptr; }

    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;

private:
    RegistryStore &m_store;
    TRegRoots m_root = TRegRoots::CURRENT_USER;
    std::unique_ptr<RegistryKey> m_key;
};
