#pragma once
// Renders a native answer that carries several ads in one configuration: the native ad page
// pre-processes the answer's "ad" . "ad_json" into a list of ads, each ad is rendered by the
// renderer it names, all at once, and the ads that rendered are reported in list order with the
// errors of the others (an ad without a renderer, and fewer ads than asked for, are no-fills).
//
// Contract:
//  - The completion is called once, on a global queue, after every inner render has answered.
//  - Each inner render counts its first answer only; inner answers from any thread write their
//    own entry of the results under one lock.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <variant>

#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"

class GADInternalNativeAd;
class GADNativeAdContext;

inline constexpr const char* kGADInlineMultipleNativeAdsRendererClassName = "GADInlineMultipleNativeAdsRenderer";

class GADInlineMultipleNativeAdsRenderer : public GADAdRendering {
public:
    static void registerClass();

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

private:
    using Result = std::variant<std::shared_ptr<GADInternalNativeAd>, platform::Error>;

    void renderAds(const platform::Value::Array& ads);
    void storeResult(size_t index, const std::optional<GADAds>& ads, const std::optional<GADErrors>& errors);
    void reportResults(size_t count);

    std::shared_ptr<const GADServerTransaction> transaction_;
    GADRenderCompletion completion_;
    int64_t maxNumberOfAds_ = 1;
    platform::Error noFillError_;
    std::shared_ptr<GADNativeAdContext> nativeAdContext_;
    platform::DispatchGroup renderingGroup_;

    std::mutex lock_;
    std::map<size_t, Result> renderingResults_;
    std::set<std::shared_ptr<GADAdRendering>> renderers_;
};
