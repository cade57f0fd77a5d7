#pragma once
// Asks one bidding adapter for its signals for one request, within "gads:rtb_signal_timeout"
// seconds, and adds the adapter's entry to the request's "rtb" array: name, versions, latency,
// the signals and, on failure, the error. Used once: the adapter is released when asked.
// The adapter may answer on any thread; an answer after the time-out changes nothing. An adapter
// that is no bidding adapter is never asked; its entry, when not collecting, has name and versions.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

class GADMediationAdapter;
class GADRTBRequestParameters;
class GADTargeting;

inline constexpr const char* kGADGenerateSignalsOperation = "com.zivire.vorov.n.generate-signals-from-adapter";

class GADRTBAdapterSignalSource : public GADSignalSource,
                                  public GADSignal,
                                  public std::enable_shared_from_this<GADRTBAdapterSignalSource> {
public:
    static std::shared_ptr<GADRTBAdapterSignalSource> make(std::shared_ptr<GADMediationAdapter> adapter,
                                                           std::string adapterClassName,
                                                           const std::shared_ptr<GADTargeting>& targeting,
                                                           bool shouldCollectSignals);

    bool getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& signalCreationBlock) override;
    // Completes with this source as the signal, or with none (already asked, or no parameters).
    void adapterSignalsWithCompletionHandler(GADSignalCompletion completion);
    // Runs on the shared bidding queue so that sources append one after another.
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

private:
    GADRTBAdapterSignalSource() = default;
    void addAdapterInformationToDictionary(platform::Value::Dictionary& entry) const;
    void setAdapterSignals(platform::Value::Dictionary entry);

    mutable std::mutex lock_;
    std::shared_ptr<GADMediationAdapter> adapter_;
    std::string adapterClassName_;
    std::shared_ptr<const GADRTBRequestParameters> requestParameters_;
    bool shouldCollectSignals_ = false;
    std::optional<platform::Value::Dictionary> adapterSignals_;
};
