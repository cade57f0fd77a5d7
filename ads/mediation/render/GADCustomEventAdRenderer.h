#pragma once
// The common part of the renderers of the deprecated custom events: the application's own class
// named by the configuration's "data" / "class_name" is made on the main queue, given the
// renderer as its delegate and asked for one ad with the server's parameter and label and a
// GADCustomEventRequest. Every render logs, for the developer, that the protocol is deprecated.
// The loaded ad's click is reported once. The metadata names "GADMAdapterCustomEvents".

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/request/render/GADAdRendering.h"

class GADAdContent;
class GADCustomEventRequest;
class GADTargeting;

inline constexpr const char* kGADCustomEventsAdapterClassName = "GADMAdapterCustomEvents";

class GADCustomEventAdRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    std::shared_ptr<GADAdContent> loadedAd() const;

protected:
    virtual const char* protocolName() const = 0;
    virtual const char* deprecationFormat() const = 0;
    // Makes the custom event of the class, sets the delegate and asks for the ad; false when the
    // class made no custom event of the protocol.
    virtual bool requestAd(const std::string& className, const std::optional<std::string>& parameter,
                           const std::optional<std::string>& label,
                           std::shared_ptr<const GADCustomEventRequest> request) = 0;

    // Answers the render; the completion is kept for later answers (a banner answers every view).
    void complete(std::optional<GADAds> ads, std::optional<GADErrors> errors);
    // Answers the render whose load is decided and lets the completion go: the loaded ad owns the
    // renderer, so a completion kept past the load would keep whatever holds the ad, and the ad.
    void completeDecidedLoad(std::optional<GADAds> ads, std::optional<GADErrors> errors);
    void setLoadedAd(const std::shared_ptr<GADAdContent>& ad);
    // Posts "com.zivire.ad.click.did" {"sc": true} the first time only.
    void reportClick();
    void postAdapterClickAndReportClick();
    void reportClickAndLeaveApplication();
    std::shared_ptr<GADTargeting> targeting() const;
    std::string customEventClassName() const;

    std::shared_ptr<const GADServerTransaction> transaction_;
    platform::Value::Dictionary adConfiguration_;

private:
    void loadOnMainQueue();
    void answer(std::optional<GADAds> ads, std::optional<GADErrors> errors, bool releaseCompletion);

    mutable std::mutex lock_;
    GADRenderCompletion renderCompletionHandler_;
    std::weak_ptr<GADAdContent> loadedAd_;
    std::string className_;
    std::atomic<bool> clickReceived_{false};
};
