#include "takeoff/takeoffenv.h"
#include "takeoff/registrychoice.h"
#include "takeoff/tiniout.h"

#include "base/toolbox/diagnosticlog.h"

namespace {

std::unique_ptr<RegistryStore> &storeSlot()
{
    static std::unique_ptr<RegistryStore> store;
    return store;
}

} // namespace

TTakeoffRec &TakeoffEnv()
{
    static TTakeoffRec env;
    return env;
}

void InitTakeoffRec()
{
    InitTakeoffRec(TakeoffEnv());
}

TIniOut &LabelReader()
{
    static TIniOut reader;
    static const bool rooted = (reader.setRegistryRoot(TRegRoots::LOCAL_MACHINE), true);
    Q_UNUSED(rooted);
    return reader;
}

RegistryStore &TakeoffRegistry()
{
    auto &store = storeSlot();
    if (!store) {
        QString problem;
        store = chooseRegistryStore(RegistryEnvironment::fromSystem(), &problem);
        takeoffLog(QStringLiteral("Registry - ") + store->description());
        if (!problem.isEmpty()) {
            takeoffLog(problem);
            takeoffNotify(problem);
        }
    }
    return *store;
}

void SetTakeoffRegistry(std::unique_ptr<RegistryStore> store)
{
    storeSlot() = std::move(store);
}

TakeoffHooks &takeoffHooks()
{
    static TakeoffHooks hooks;
    return hooks;
}

void takeoffLog(const QString &line)
{
    if (takeoffHooks().log)
        takeoffHooks().log(line);
    else
        DebugLog(line);
}

void takeoffNotify(const QString &message)
{
    if (takeoffHooks().notify)
        takeoffHooks().notify(message);
}
