/*
 * Builds the "rtb" entry of an adapter that failed before it could be asked, and offers itself as
 * the finished signal. The entry is fixed at construction, so the creation block has nothing to
 * compute and the append step only copies the stored entry.
 */
#include "ads/mediation/bidding/GADFailingRTBAdapterSignalSource.h"

#include "ads/mediation/bidding/GADRTBSignalsQueue.h"

std::shared_ptr<GADFailingRTBAdapterSignalSource> GADFailingRTBAdapterSignalSource::make(
    const std::string& failedAdapterName, GADFailingRTBAdapterReason reason) {
    return std::shared_ptr<GADFailingRTBAdapterSignalSource>(new GADFailingRTBAdapterSignalSource({
        {"name", platform::Value(failedAdapterName)},
        {"signal_error_domain", platform::Value(kGADFailingSignalSourceErrorDomain)},
        {"signal_error_code", platform::Value(static_cast<int64_t>(reason))},
    }));
}

bool GADFailingRTBAdapterSignalSource::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                                            GADSignalCreationBlock& signalCreationBlock) {
    queue = GADRTBSignalsQueue();
    std::weak_ptr<GADFailingRTBAdapterSignalSource> weakSelf = weak_from_this();
    // Held weakly, so a stored block does not keep the source alive; once the source is gone the
    // block yields null.
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> { return weakSelf.lock(); };
    return true;
}

void GADFailingRTBAdapterSignalSource::addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const {
    GADAppendRTBEntry(dictionary, adapterSignals_);
}
