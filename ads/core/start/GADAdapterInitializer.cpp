/*
 * Walks the class registry on the first start and records one status per conforming class, all
 * under one lock. Later starts skip the walk, so their enabled flag has no effect: after a first
 * start with false, a second with true still reports NotReady.
 */
#include "ads/core/start/GADAdapterInitializer.h"

#include "ads/request/signals/GADMediationAdapterProtocols.h"
#include "platform/foundation/ClassRegistry.h"

GADAdapterInitializer& GADAdapterInitializer::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new GADAdapterInitializer();
    return *instance;
}

void GADAdapterInitializer::startWithMediationInitializationEnabled(bool enabled, Completion completion) {
    GADInitializationStatus status;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!started_) {
            started_ = true;
            const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
            for (const std::string& name : registry.registeredClassNames()) {
                if (!registry.conformsToProtocol(name, kGADMediationAdapterProtocol)) continue;
                status_.adapterStatusesByClassName[name] =
                    enabled ? GADAdapterStatus{GADAdapterInitializationState::Ready, ""}
                            : GADAdapterStatus{GADAdapterInitializationState::NotReady, "Mediation initialization disabled."};
            }
        }
        // Copied under the lock so that the completion runs after its release. A completion that
        // calls status() would otherwise block on the mutex its own thread holds.
        status = status_;
    }
    if (completion) completion(status);
}

GADInitializationStatus GADAdapterInitializer::status() const {
    std::lock_guard<std::mutex> lock(lock_);
    return status_;
}
