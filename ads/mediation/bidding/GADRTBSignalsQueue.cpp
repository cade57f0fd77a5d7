/*
 * Provides the process-wide queue for bidding entries and the append step that the signal sources
 * share.
 */
#include "ads/mediation/bidding/GADRTBSignalsQueue.h"

const std::shared_ptr<platform::DispatchQueue>& GADRTBSignalsQueue() {
    // Allocated once and not destroyed, so the queue stays usable while the process exits.
    static const auto* queue = new std::shared_ptr<platform::DispatchQueue>(
        platform::DispatchQueue::makeSerial("com.zivire.vorov.n.rtb-signals", platform::QoS::Default));
    return *queue;
}

void GADAppendRTBEntry(platform::Value::Dictionary& signals, platform::Value::Dictionary entry) {
    platform::Value& array = signals[kGADRTBSignalKey];
    if (!array.isArray()) array = platform::Value(platform::Value::Array{});
    array.asArray()->push_back(platform::Value(std::move(entry)));
}
