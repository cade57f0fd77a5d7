#pragma once
// One ad request on its way to the ad server. The ad source makes it on the main queue from a
// targeting and then, in this order, lets it collect its signal dictionary and obtain its URL
// request: from the ad string's fetch URL, from nothing (an ad string rendered as it is) or from
// the SDK Core page's ad dictionary. The page decides URL, body and encoding; this class asks it
// and keeps the answer.
//
// Contract:
//  - The page call goes to the page the controller handed over, never to whichever page is
//    current by then; a hand-over without page and without error fails with internal error 5.
//    A time-out of the call is reported against the page that timed out.
//  - Every completion is called exactly once, on a global queue or the queue of the step that
//    answered. The bus posts of the steps carry the request as object; each step's "did" is
//    posted before its completion runs, so the road's will/did pairs never interleave.
//  - Fields are written once by their step and read afterwards; the lock guards them so that a
//    reader on another queue sees a whole value.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/core/events/GADEventContext.h"
#include "ads/request/load/GADAdInfo.h"
#include "ads/request/render/GADRenderingRequest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

class GADMediationAdapter;
class GADSDKCoreContext;
class GADTargeting;

inline constexpr const char* kGADServerRequestLoadWill = "com.zivire.server-request.load.will";
inline constexpr const char* kGADServerRequestLoadDid = "com.zivire.server-request.load.did";
inline constexpr const char* kGADServerRequestSignalsUpdateWill = "com.zivire.server-request.signals.update.will";
inline constexpr const char* kGADServerRequestSignalsUpdateDid = "com.zivire.server-request.signals.update.did";
inline constexpr const char* kGADServerRequestSDKCoreLoadWill = "com.zivire.server-request.sdk-core.load.will";
inline constexpr const char* kGADServerRequestSDKCoreLoadDid = "com.zivire.server-request.sdk-core.load.did";
inline constexpr const char* kGADServerRequestURLBuildWill = "com.zivire.server-request.url.build.will";
inline constexpr const char* kGADServerRequestURLBuildDid = "com.zivire.server-request.url.build.did";
inline constexpr const char* kGADServerRequestRenderWill = "com.zivire.server-request.render.will";
inline constexpr const char* kGADServerRequestRenderDid = "com.zivire.server-request.render.did";

class GADServerRequest : public platform::Object, public GADRenderingRequest, public GADEventContextSource {
public:
    using Completion = std::function<void()>;
    using ErrorCompletion = std::function<void(std::optional<platform::Error> error)>;

    static std::shared_ptr<GADServerRequest> make(std::shared_ptr<GADTargeting> targeting);

    // GADRenderingRequest and GADEventContextSource.
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    std::string requestID() const override;
    platform::Value::Dictionary signals() const override;
    std::string requestOrigin() const override;
    std::optional<platform::URLRequest> URLRequest() const override;

    const std::shared_ptr<GADTargeting>& targeting() const { return targeting_; }
    std::optional<platform::URL> baseURL() const;
    std::optional<std::string> postBodyString() const;
    // The ad string the load renders; set by the ad source before the ad references.
    std::optional<GADAdInfo> adInfo() const;
    void setAdInfo(std::optional<GADAdInfo> adInfo);

    // Picks the bidding adapters of the ad unit: a signal source per adapter on the targeting
    // (a failing one for a class it cannot use) and, with "cld_cache_adapters", the rendering
    // adapters' instances in RTBAdapters().
    void updateAdapters();
    void insertAdapterSettingsIntoDictionary(platform::Value::Dictionary& settings,
                                             const std::optional<std::string>& adUnitID) const;
    void insertSignalAdapterBundlesIntoDictionary(platform::Value::Dictionary& settings) const;
    // Adapter class name → the instance made for this request; a copy.
    std::map<std::string, std::shared_ptr<GADMediationAdapter>> RTBAdapters() const;
    void clearRTBAdapters();
    // The ad info's query dictionary when there is one (without the "did" post), else a fresh
    // collection.
    void updateSignalsWithCompletionHandler(Completion completion);
    // Stores the dictionary and its sequence number as the context's "seq_num".
    void setSignals(platform::Value::Dictionary signals);
    void updateAdReferencesWithCompletionHandler(ErrorCompletion completion);

private:
    explicit GADServerRequest(std::shared_ptr<GADTargeting> targeting);
    void updateAdReferencesAfterSDKCoreLoad(std::shared_ptr<GADSDKCoreContext> page, ErrorCompletion completion);
    void setAdReferences(const std::shared_ptr<GADSDKCoreContext>& page,
                         const std::optional<platform::Value::Dictionary>& adDictionary,
                         const std::optional<platform::Error>& error, const ErrorCompletion& completion);
    void post(const char* name);

    const std::shared_ptr<GADEventContext> context_;
    const std::shared_ptr<GADTargeting> targeting_;
    mutable std::mutex lock_;
    std::optional<platform::URLRequest> URLRequest_;
    std::optional<std::string> postBodyString_;
    std::optional<platform::URL> baseURL_;
    std::string requestID_;
    platform::Value::Dictionary signals_;
    std::optional<GADAdInfo> adInfo_;
    std::map<std::string, std::shared_ptr<GADMediationAdapter>> RTBAdapters_;
};

// The sequence number at "quality_signals"/"app"/"seq_num" of the signals, else of their
// "parent_signals", and so on up the parents.
std::optional<platform::Value> GADSequenceNumberFromSignals(const platform::Value::Dictionary& signals);

// Logs every text of the ad dictionary's "csrb_errors" as an error event of the context.
void GADCSRBErrorsFromResponse(const platform::Value::Dictionary& adDictionary, const std::shared_ptr<GADEventContext>& context);
