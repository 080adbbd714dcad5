/*
 * Keeps one root and at most one key opened from the store: openKey drops the previous key first,
 * changing the root closes it, and reads with no key open give false or an empty string.
 */
#include "takeoff/registry.h"

Registry::Registry(RegistryStore &store)
    : m_store(store)
{}

void Registry::setRootKey(TRegRoots root)
{
    if (root != m_root)
        closeKey();
    m_root = root;
}

bool Registry::openKey(const QString &path, bool canCreate)
{
    closeKey();
    m_key = m_store.openKey(m_root, path, canCreate);
    return m_key != nullptr;
}

void Registry::closeKey()
{
    m_key.reset();
}

bool Registry::valueExists(const QString &name) const
{
    return m_key && m_key->valueExists(name);
}

QString Registry::readString(const QString &name) const
{
    return m_key ? m_key->readString(name) : QString();
}
