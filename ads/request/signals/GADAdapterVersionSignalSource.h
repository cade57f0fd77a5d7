#pragma once
// The signal source "adp": which mediation adapters (named by the setting
// "adapter_class_names") the application has, with their versions, and which adapter classes
// raised an exception while being set up. The version table is built once, at the first
// request, on the main queue and read there only; the exception set is guarded by a serial
// lock queue (asynchronous writes, synchronous reads).

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

class GADAdapterVersionSignalSource : public GADSignalSource,
                                      public std::enable_shared_from_this<GADAdapterVersionSignalSource> {
public:
    static const std::shared_ptr<GADAdapterVersionSignalSource>& sharedInstance();
    static std::shared_ptr<GADAdapterVersionSignalSource> make();

    // The main queue and a block answering {"installed_adapter_data", "adapters_raising_exceptions"}.
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;

    void registerAdapterClassNameRaisingException(const std::string& className);
    bool doesAdapterClassRaiseExceptions(const std::string& className) const;
    // Main queue: fills the version table the first time only.
    void updateAdapterVersions();

private:
    GADAdapterVersionSignalSource();
    std::shared_ptr<const GADSignal> signal();

    platform::Value::Dictionary adapterNameToAdapterData_;  // main queue
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::set<std::string> adaptersRaisingExceptions_;  // lock queue
    bool adapterVersionsUpdated_ = false;               // main queue
};
