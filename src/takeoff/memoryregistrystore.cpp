#include "takeoff/memoryregistrystore.h"

namespace {

QString foldedName(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

class MemoryRegistryStore::OpenKey : public RegistryKey
{
public:
    OpenKey(const MemoryRegistryStore &store, QString folded)
        : m_store(store)
        , m_folded(std::move(folded))
    {}

    bool valueExists(const QString &name) const override
    {
        const Key *key = m_store.findKey(m_folded);
        return key && key->values.contains(foldedName(name));
    }

    QString readString(const QString &name) const override
    {
        const Key *key = m_store.findKey(m_folded);
        if (!key)
            return QString();
        const auto it = key->values.constFind(foldedName(name));
        return it == key->values.cend() ? QString() : it->data;
    }

private:
    const MemoryRegistryStore &m_store;
    QString m_folded;
};

std::optional<QStringList> MemoryRegistryStore::splitKeyPath(const QString &path)
{
    QString p = path;
    if (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    if (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.isEmpty())
        return QStringList();
    QStringList parts = p.split(QLatin1Char('\\'));
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
    }
    return parts;
}

QString MemoryRegistryStore::foldedKey(TRegRoots root, const QStringList &parts)
{
    return QString::number(static_cast<int>(root)) + QLatin1Char(':')
           + foldedName(parts.join(QLatin1Char('\\')));
}

const MemoryRegistryStore::Key *MemoryRegistryStore::findKey(const QString &folded) const
{
    const auto it = m_keys.constFind(folded);
    return it == m_keys.cend() ? nullptr : &*it;
}

bool MemoryRegistryStore::createKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return false;
    for (qsizetype n = 1; n <= parts->size(); ++n) {
        const QStringList head = parts->mid(0, n);
        const QString folded = foldedKey(root, head);
        if (!m_keys.contains(folded))
            m_keys.insert(folded, Key{head.join(QLatin1Char('\\')), {}});
    }
    return true;
}

void MemoryRegistryStore::setString(TRegRoots root, const QString &path, const QString &name,
                                    const QString &value)
{
    if (!createKey(root, path))
        return;
    Key &key = m_keys[foldedKey(root, *splitKeyPath(path))];
    key.values.insert(foldedName(name), Value{name, value});
}

void MemoryRegistryStore::deleteKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const QString folded = foldedKey(root, *parts);
    const QString below = folded + QLatin1Char('\\');
    m_keys.removeIf([&](const auto &it) {
        return it.key() == folded || it.key().startsWith(below);
    });
}

void MemoryRegistryStore::deleteValue(TRegRoots root, const QString &path, const QString &name)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const auto it = m_keys.find(foldedKey(root, *parts));
    if (it != m_keys.end())
        it->values.remove(foldedName(name));
}

bool MemoryRegistryStore::hasKey(TRegRoots root, const QString &path) const
{
    const auto parts = splitKeyPath(path);
    return parts && !parts->isEmpty() && m_keys.contains(foldedKey(root, *parts));
}

QStringList MemoryRegistryStore::viewPaths(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return {};
    QStringList paths;
    if (root == TRegRoots::LOCAL_MACHINE && parts->size() >= 2
        && parts->at(0).compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0
        && parts->at(1).compare(QLatin1String("Wow6432Node"), Qt::CaseInsensitive) != 0) {
        QStringList redirected = *parts;
        redirected.insert(1, QStringLiteral("Wow6432Node"));
        paths << redirected.join(QLatin1Char('\\'));
    }
    paths << parts->join(QLatin1Char('\\'));
    return paths;
}

std::unique_ptr<RegistryKey> MemoryRegistryStore::openKey(TRegRoots root, const QString &path,
                                                          bool canCreate)
{
    const QStringList candidates = viewPaths(root, path);
    for (const QString &candidate : candidates) {
        const QString folded = foldedKey(root, *splitKeyPath(candidate));
        if (m_keys.contains(folded))
            return std::make_unique<OpenKey>(*this, folded);
    }
    if (!canCreate || candidates.isEmpty() || !createKey(root, candidates.constLast()))
        return nullptr;
    return std::make_unique<OpenKey>(*this,
                                     foldedKey(root, *splitKeyPath(candidates.constLast())));
}

LocalFolder MemoryRegistryStore::localFolder(const QString &value) const
{
    return LocalFolder{value, QString()};
}

QString MemoryRegistryStore::description() const
{
    return QStringLiteral("registry held in memory");
}
