/*
 * Takes one adapter through signal collection and keeps the resulting entry until the request
 * reads it. The creation block moves to a global queue and runs the collecting method, which takes
 * the adapter out, so a source collects at most once. A timed operation wraps the adapter's
 * asynchronous call; its completion builds the entry, stores it and only then reports the source
 * as the signal. The lock guards the adapter and the stored entry; the other fields are set in
 * make and only read afterwards.
 */
#include "ads/mediation/bidding/GADRTBAdapterSignalSource.h"

#include <atomic>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/bidding/GADRTBSignalsQueue.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"
#include "ads/request/signals/GADAdapterVersionInfo.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"

using platform::Value;

std::shared_ptr<GADRTBAdapterSignalSource> GADRTBAdapterSignalSource::make(std::shared_ptr<GADMediationAdapter> adapter,
                                                                           std::string adapterClassName,
                                                                           const std::shared_ptr<GADTargeting>& targeting,
                                                                           bool shouldCollectSignals) {
    std::shared_ptr<GADRTBAdapterSignalSource> source(new GADRTBAdapterSignalSource());
    // Must come before the class name is moved into the source two lines below, since the
    // parameters are made from it.
    source->requestParameters_ = GADRTBRequestParameters::make(targeting, adapterClassName);
    source->adapter_ = std::move(adapter);
    source->adapterClassName_ = std::move(adapterClassName);
    source->shouldCollectSignals_ = shouldCollectSignals;
    return source;
}

// The completion is called even when the source is gone by the time the block runs, with null, so
// whoever waits for the signal is not left hanging.
bool GADRTBAdapterSignalSource::getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& signalCreationBlock) {
    std::weak_ptr<GADRTBAdapterSignalSource> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf](GADSignalCompletion completion) {
        platform::DispatchQueue::global()->async([weakSelf, completion] {
            if (auto self = weakSelf.lock()) {
                self->adapterSignalsWithCompletionHandler(completion);
            } else {
                completion(nullptr);
            }
        });
    };
    return true;
}

void GADRTBAdapterSignalSource::addAdapterInformationToDictionary(Value::Dictionary& entry) const {
    entry["name"] = Value(adapterClassName_);
    const Value::Dictionary versions = GADAdapterVersionInfo(adapterClassName_);
    for (const char* key : {"adapter_version", "sdk_version"}) {
        if (auto it = versions.find(key); it != versions.end()) entry[key] = it->second;
    }
}

void GADRTBAdapterSignalSource::setAdapterSignals(Value::Dictionary entry) {
    std::lock_guard<std::mutex> guard(lock_);
    adapterSignals_ = std::move(entry);
}

void GADRTBAdapterSignalSource::adapterSignalsWithCompletionHandler(GADSignalCompletion completion) {
    std::shared_ptr<GADMediationAdapter> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Taking the adapter under the lock decides between concurrent calls: one gets it, and a
        // later one finds null and completes without a signal.
        taken = std::move(adapter_);
        adapter_.reset();
    }
    if (!taken || !requestParameters_) {
        completion(nullptr);
        return;
    }
    // A strong reference from here on: the operation's completion holds it, so the source outlives
    // the wait for the adapter and can be handed over as the signal.
    auto self = shared_from_this();
    if (!shouldCollectSignals_) {
        Value::Dictionary entry;
        addAdapterInformationToDictionary(entry);
        setAdapterSignals(std::move(entry));
        completion(self);
        return;
    }
    // Only bidding adapters are asked to collect (the server request checks).
    auto adapter = std::dynamic_pointer_cast<GADRTBAdapter>(taken);
    if (!adapter) {
        completion(nullptr);
        return;
    }
    // Set now so that a time-out before the adapter's block has run still has a start time, and
    // set again just before the adapter is called so that queueing is not counted. A start of 1000
    // and an end of 1240 give a latency of 240. It is atomic and shared because the block and the
    // completion may run on different threads.
    auto stamp = std::make_shared<std::atomic<int64_t>>(GADMillisecondsSinceBoot());
    const std::string name = adapterClassName_;
    auto parameters = requestParameters_;
    auto operation = GADOperation::make(
        kGADGenerateSignalsOperation, GADSettings::sharedInstance()->doubleForKey("gads:rtb_signal_timeout"),
        [adapter, parameters, name, stamp](GADOperation::Finish finish) {
            platform::DispatchQueue::global()->async([adapter, parameters, name, stamp, finish] {
                stamp->store(GADMillisecondsSinceBoot());
                auto exception = GADCallAdapter([&] {
                    adapter->collectSignalsForRequestParameters(
                        parameters, [finish](std::optional<std::string> signals, std::optional<platform::Error> error) {
                            // Absent signals become an empty any, so the cast in the completion
                            // finds no string and the entry gets no "signals" key.
                            finish(signals ? std::any(*signals) : std::any(), error);
                        });
                });
                if (exception) {
                    GADAdapterVersionSignalSource::sharedInstance()->registerAdapterClassNameRaisingException(name);
                    // Finishing here reports the exception at once instead of leaving the
                    // operation to run into its time-out.
                    finish({}, GADInternalErrorWithCode(
                                   1, GADStringWithFormat(
                                          "Adapter raised an exception during signal collection. Adapter: %@, Exception: %@",
                                          name, *exception)));
                }
            });
        },
        [self, stamp, completion](std::any result, std::optional<platform::Error> error) {
            Value::Dictionary entry{{"latency", Value(GADMillisecondsSinceBoot() - stamp->load())}};
            if (error) {
                entry["signal_error_domain"] = Value(error->domain());
                entry["signal_error_code"] = Value(error->code());
                entry["signal_error"] = Value(GADStringWithFormat("%@", *error));
            }
            self->addAdapterInformationToDictionary(entry);
            if (const auto* signals = std::any_cast<std::string>(&result)) entry["signals"] = Value(*signals);
            // Stored before completing, because the receiver may read the entry as soon as it has
            // the signal. A failure also completes with the source, which is how the error reaches
            // the request.
            self->setAdapterSignals(std::move(entry));
            completion(self);
        });
    operation->start();
}

void GADRTBAdapterSignalSource::addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) const {
    // The synchronous call keeps the captured reference to the dictionary valid. It must not be
    // made from the bidding queue itself, as a serial queue cannot wait for its own next block.
    GADRTBSignalsQueue()->sync([&] {
        std::optional<Value::Dictionary> entry;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Copied, not moved, so the entry can be added again; the lock is released before
            // appending. Without a stored entry nothing is added.
            entry = adapterSignals_;
        }
        if (entry) GADAppendRTBEntry(dictionary, std::move(*entry));
    });
}
