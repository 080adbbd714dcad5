/*
 * Holds the run's registry store, chosen lazily, and the label reader bound to it, and routes log
 * lines and user messages through the hooks. The store is chosen on the first registry() call, so
 * notify must be set before then for a choice problem to reach the user.
 */
#include "takeoff/takeoffenv.h"
#include "takeoff/registrychoice.h"
#include "takeoff/tiniout.h"

#include "base/toolbox/diagnosticlog.h"

TakeoffState::TakeoffState() = default;

TakeoffState::TakeoffState(std::unique_ptr<RegistryStore> registry)
    : m_registry(std::move(registry))
{
}

TakeoffState::~TakeoffState() = default;

RegistryStore &TakeoffState::registry()
{
    if (!m_registry) {
        QString problem;
        m_registry = chooseRegistryStore(RegistryEnvironment::fromSystem(), &problem);
        log(QStringLiteral("Registry - ") + m_registry->description());
        if (!problem.isEmpty()) {
            log(problem);
            notify(problem);
        }
    }
    return *m_registry;
}

void TakeoffState::setRegistry(std::unique_ptr<RegistryStore> store)
{
    m_registry = std::move(store);
}

TIniOut &TakeoffState::labels()
{
    if (!m_labels) {
        m_labels = std::make_unique<TIniOut>();
        m_labels->setRegistryRoot(TRegRoots::LOCAL_MACHINE);
    }
    // Rebound on every call, so a store replaced through setRegistry reaches the label reader.
    m_labels->setStore(&registry());
    return *m_labels;
}

void TakeoffState::log(const QString &line) const
{
    if (hooks.log)
        hooks.log(line);
    else
        DebugLog(line);
}

void TakeoffState::notify(const QString &message) const
{
    if (hooks.notify)
        hooks.notify(message);
}
