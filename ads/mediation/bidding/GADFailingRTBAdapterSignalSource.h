#pragma once
// Stands for a bidding adapter the request cannot use, and says why in the request's "rtb"
// array: reason 1, the class is missing; reason 5, it was to collect signals but is no bidding
// adapter.

#include <memory>
#include <string>

#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADFailingSignalSourceErrorDomain = "com.zivire.vorov.failingSignalSource";

enum class GADFailingRTBAdapterReason : int64_t { ClassMissing = 1, NotABiddingAdapter = 5 };

class GADFailingRTBAdapterSignalSource : public GADSignalSource,
                                         public GADSignal,
                                         public std::enable_shared_from_this<GADFailingRTBAdapterSignalSource> {
public:
    static std::shared_ptr<GADFailingRTBAdapterSignalSource> make(const std::string& failedAdapterName,
                                                                  GADFailingRTBAdapterReason reason);

    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

private:
    explicit GADFailingRTBAdapterSignalSource(platform::Value::Dictionary adapterSignals)
        : adapterSignals_(std::move(adapterSignals)) {}
    const platform::Value::Dictionary adapterSignals_;
};
