/*
 * Answers each signal request with a table of adapter versions and a list of adapter classes that
 * raised exceptions. The table is filled from the settings by the first request or by an earlier
 * call of updateAdapterVersions, and has no lock because it belongs to the main queue. Exception
 * names may come from other threads and so pass through the serial lock queue.
 */
#include "ads/request/signals/GADAdapterVersionSignalSource.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADAdapterVersionInfo.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"

const std::shared_ptr<GADAdapterVersionSignalSource>& GADAdapterVersionSignalSource::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADAdapterVersionSignalSource>(make());
    return *instance;
}

std::shared_ptr<GADAdapterVersionSignalSource> GADAdapterVersionSignalSource::make() {
    return std::shared_ptr<GADAdapterVersionSignalSource>(new GADAdapterVersionSignalSource());
}

GADAdapterVersionSignalSource::GADAdapterVersionSignalSource()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.adapter-version-signals", GADQueueAttribute::Serial,
                                        GADQualityOfService::Utility)) {}

// Names the main queue because signal() touches the unlocked version table. The block holds the
// source weakly and yields no signal once the source is gone.
bool GADAdapterVersionSignalSource::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                                         GADSignalCreationBlock& signalCreationBlock) {
    queue = platform::DispatchQueue::main();
    std::weak_ptr<GADAdapterVersionSignalSource> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> {
        auto self = weakSelf.lock();
        return self ? self->signal() : nullptr;
    };
    return true;
}

void GADAdapterVersionSignalSource::registerAdapterClassNameRaisingException(const std::string& className) {
    // The strong capture keeps the source alive until the insert has run; the set drops repeated
    // names.
    lockQueue_->async([self = shared_from_this(), className] { self->adaptersRaisingExceptions_.insert(className); });
}

bool GADAdapterVersionSignalSource::doesAdapterClassRaiseExceptions(const std::string& className) const {
    bool raises = false;
    // Waits behind the inserts already queued, so a name registered earlier on the same thread is
    // found. Calling this from the lock queue itself would deadlock.
    lockQueue_->sync([&] { raises = adaptersRaisingExceptions_.count(className) > 0; });
    return raises;
}

void GADAdapterVersionSignalSource::updateAdapterVersions() {
    // Later changes of the setting are not picked up, since the flag is never reset.
    if (adapterVersionsUpdated_) return;
    adapterVersionsUpdated_ = true;
    for (const platform::Value& name : GADSettings::sharedInstance()->arrayForKey("adapter_class_names")) {
        // A name whose class is absent still gets an entry, with an empty dictionary.
        if (name.isString()) adapterNameToAdapterData_[name.stringValue()] = platform::Value(GADAdapterVersionInfo(name.stringValue()));
    }
}

std::shared_ptr<const GADSignal> GADAdapterVersionSignalSource::signal() {
    updateAdapterVersions();
    platform::Value::Array raising;
    // Copies the names under the lock queue, so the signal is built from a private array while new
    // registrations go on.
    lockQueue_->sync([&] {
        for (const std::string& name : adaptersRaisingExceptions_) raising.emplace_back(name);
    });
    return GADStaticSignal::make({
        {"installed_adapter_data", platform::Value(adapterNameToAdapterData_)},
        {"adapters_raising_exceptions", platform::Value(std::move(raising))},
    });
}
