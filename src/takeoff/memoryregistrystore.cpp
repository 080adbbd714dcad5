#include "takeoff/memoryregistrystore.h"

namespace {

QString foldedName(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

// An open key names its node; a key deleted meanwhile is unlinked, and reads through it then
// find what the node still holds, as a handle to a deleted Windows key would.
class MemoryRegistryStore::OpenKey : public RegistryKey
{
public:
    OpenKey(const MemoryRegistryStore &store, int node)
        : m_store(store)
        , m_node(node)
    {}

    bool valueExists(const QString &name) const override
    {
        const Key *key = m_store.keyAt(m_node);
        return key && key->values.contains(foldedName(name));
    }

    QString readString(const QString &name) const override
    {
        const Key *key = m_store.keyAt(m_node);
        if (!key)
            return QString();
        const auto it = key->values.constFind(foldedName(name));
        return it == key->values.cend() ? QString() : it->data;
    }

private:
    const MemoryRegistryStore &m_store;
    int m_node;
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

int MemoryRegistryStore::findNode(TRegRoots root, const QStringList &parts) const
{
    int node = m_roots.value(static_cast<int>(root), -1);
    for (const QString &part : parts) {
        if (node < 0)
            return -1;
        node = m_nodes[size_t(node)].children.value(foldedName(part), -1);
    }
    return node;
}

int MemoryRegistryStore::findNode(TRegRoots root, const QStringList &parts, bool create)
{
    if (!create)
        return std::as_const(*this).findNode(root, parts);
    auto rootIt = m_roots.find(static_cast<int>(root));
    if (rootIt == m_roots.end()) {
        m_nodes.emplace_back();
        rootIt = m_roots.insert(static_cast<int>(root), int(m_nodes.size()) - 1);
    }
    int node = *rootIt;
    for (const QString &part : parts) {
        const QString folded = foldedName(part);
        const int child = m_nodes[size_t(node)].children.value(folded, -1);
        if (child >= 0) {
            node = child;
            continue;
        }
        m_nodes.emplace_back();
        const int created = int(m_nodes.size()) - 1;
        m_nodes[size_t(node)].children.insert(folded, created);
        node = created;
    }
    return node;
}

bool MemoryRegistryStore::createKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return false;
    findNode(root, *parts, true);
    return true;
}

void MemoryRegistryStore::setString(TRegRoots root, const QString &path, const QString &name,
                                    const QString &value)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const int node = findNode(root, *parts, true);
    m_nodes[size_t(node)].values.insert(foldedName(name), Value{name, value});
}

void MemoryRegistryStore::deleteKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const int parent = findNode(root, parts->mid(0, parts->size() - 1));
    if (parent < 0)
        return;
    const int node = m_nodes[size_t(parent)].children.take(foldedName(parts->constLast()));
    // The keys below it become unreachable with it; an open handle reads no values.
    if (node > 0)
        m_nodes[size_t(node)].values.clear();
}

void MemoryRegistryStore::deleteValue(TRegRoots root, const QString &path, const QString &name)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const int node = findNode(root, *parts);
    if (node >= 0)
        m_nodes[size_t(node)].values.remove(foldedName(name));
}

bool MemoryRegistryStore::hasKey(TRegRoots root, const QString &path) const
{
    const auto parts = splitKeyPath(path);
    return parts && !parts->isEmpty() && findNode(root, *parts) >= 0;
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
        const int node = std::as_const(*this).findNode(root, *splitKeyPath(candidate));
        if (node >= 0 && !splitKeyPath(candidate)->isEmpty())
            return std::make_unique<OpenKey>(*this, node);
    }
    if (!canCreate || candidates.isEmpty() || !createKey(root, candidates.constLast()))
        return nullptr;
    return std::make_unique<OpenKey>(*this, findNode(root, *splitKeyPath(candidates.constLast()), true));
}

LocalFolder MemoryRegistryStore::localFolder(const QString &value) const
{
    return LocalFolder{value, QString()};
}

QString MemoryRegistryStore::description() const
{
    return QStringLiteral("registry held in memory");
}
