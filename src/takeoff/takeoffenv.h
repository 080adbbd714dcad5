#pragma once

#include "base/records/takeoffrec.h"

#include <QString>

#include <functional>
#include <memory>

class RegistryStore;
class TIniOut;

// How the takeoff readers talk to the rest of the program. The GUI sets notify
// before the settings are loaded; an unset notify drops the message (it is logged).
struct TakeoffHooks
{
    // One line for the diagnostic log; unset: DebugLog.
    std::function<void(const QString &line)> log;
    // A message the user should see (in a message box): a registry folder that
    // cannot be reached from this machine, an unreadable registry file.
    std::function<void(const QString &message)> notify;
};

// Quantra's side of a run: the takeoff record, where Quantra's registry keys are read from,
// the label reader on them, and how the readers log and reach the user. The program and each
// headless command own one and hand it to the readers.
class TakeoffState
{
public:
    // registry  where Quantra's keys are read; without one (or nullptr) the store is chosen
    //           from the system on first use (chooseRegistryStore with
    //           RegistryEnvironment::fromSystem()), a problem met on the way going to the hooks.
    TakeoffState();
    explicit TakeoffState(std::unique_ptr<RegistryStore> registry);
    ~TakeoffState();
    TakeoffState(const TakeoffState &) = delete;
    TakeoffState &operator=(const TakeoffState &) = delete;

    TTakeoffRec env;
    TakeoffHooks hooks;
    // Set by FindDataPath when no data folder was found anywhere: where it looked and why
    // each place failed, for the one message the start-up shows; empty otherwise.
    QString dataFolderProblem;

    RegistryStore &registry();
    // Replaces the store; nullptr makes the next registry() choose from the system again.
    void setRegistry(std::unique_ptr<RegistryStore> store);
    // The label reader (RegistryRoot LOCAL_MACHINE), on registry().
    TIniOut &labels();

    void log(const QString &line) const;
    void notify(const QString &message) const;

private:
    std::unique_ptr<RegistryStore> m_registry;
    std::unique_ptr<TIniOut> m_labels;
};
