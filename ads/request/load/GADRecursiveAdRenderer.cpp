/*
 * Renders an ad configuration by starting another ad load with parameters derived from it.
 * renderWithServerTransaction carries keywords, request agent and network extras over from the
 * outer targeting, overlays what the configuration asks for, and attaches the parent's data as
 * signal sources. The new targeting then goes to an ad source held by the renderer, whose answer
 * is passed to the render completion with its errors rewritten. Without an outer targeting the
 * load still runs, on the configuration's values alone.
 */
#include "ads/request/load/GADRecursiveAdRenderer.h"

#include <mutex>

#include "ads/core/errors/GADErrors.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADStringForKey.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADStaticSignalSources.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

constexpr const char* kRecursiveOrigin = "recursive";

// A missing key and a value of another kind both give an empty dictionary, so callers can search
// or loop over the result without a check of their own.
platform::Value::Dictionary dictionaryEntry(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isDictionary()) return {};
    return *it->second.asDictionary();
}

// The outer application extras, with "gw", the mediation URL as "_requestUrl", "mad_hac" and
// every string of the configuration's "extras" added.
platform::Value::Dictionary nestedAdditionalParameters(const GADTargeting* outer,
                                                       const platform::Value::Dictionary& adConfiguration) {
    platform::Value::Dictionary parameters;
    auto extras = outer ? std::dynamic_pointer_cast<GADExtras>(outer->networkExtrasForClass(std::string("GADExtras")))
                        : nullptr;
    // The outer parameters are copied, so the additions below do not show up in the outer
    // request's extras.
    if (extras) parameters = extras->additionalParameters().value_or(platform::Value::Dictionary{});
    parameters["gw"] = "1";
    // The mediation URL is kept under its old key too. It is looked up before the configuration's
    // extras are merged, so a "_mediationRequestUrl" that comes from those is not copied to
    // "_requestUrl".
    if (auto url = parameters.find("_mediationRequestUrl"); url != parameters.end()) parameters["_requestUrl"] = url->second;
    const auto data = dictionaryEntry(adConfiguration, "data");
    if (auto hac = data.find("mad_hac"); hac != data.end()) parameters["mad_hac"] = hac->second;
    // Merged last, so the configuration wins over what was set before: an "extras" entry "gw": "2"
    // replaces the "1" from above. Values that are not strings are skipped and leave an earlier
    // entry standing.
    for (const auto& [key, value] : dictionaryEntry(adConfiguration, "extras")) {
        if (value.isString()) parameters[key] = value;
    }
    return parameters;
}

}  // namespace

void GADRecursiveAdRenderer::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADRecursiveAdRenderer>(kGADRecursiveAdRendererClassName);
    });
}

void GADRecursiveAdRenderer::renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                         const platform::Value::Dictionary& adConfiguration,
                                                         GADRenderCompletion completionHandler) {
    auto serverRequest = transaction->serverRequest();
    const auto outer = serverRequest ? serverRequest->targeting() : nullptr;
    // A transaction without a rendering request gives empty signals, so the "pac" source below has
    // a dictionary to point to in either case.
    const auto signals = transaction->renderingRequest() ? transaction->renderingRequest()->signals()
                                                          : platform::Value::Dictionary{};
    const auto common = transaction->serverResponse()->common();

    auto request = std::make_shared<GADRequest>();
    if (outer) {
        request->setKeywords(outer->keywords());
        request->setRequestAgent(outer->requestAgent());
    }
    // Left unset when the configuration names no type or an empty one.
    if (auto adType = GADStringForKey(adConfiguration, "ad_type"); adType && !adType->empty()) {
        request->setAdTypes(GADRequest::Strings{*adType});
    }
    auto extras = GADExtras::make();
    extras->setAdditionalParameters(nestedAdditionalParameters(outer.get(), adConfiguration));
    request->registerAdNetworkExtras(extras);
    if (outer) {
        for (const auto& thirdParty : outer->allThirdPartyExtras()) request->registerAdNetworkExtras(thirdParty);
    }

    // The targeting itself gets no usable ad size; the size travels in the "as" signal instead,
    // worked out from the configuration.
    auto targeting = GADTargeting::make(request, GADStringForKey(dictionaryEntry(adConfiguration, "data"), "pubid"),
                                        nullptr, GADAdSizeInvalid, std::optional<std::string>(kRecursiveOrigin));
    targeting->setSignalSource(std::string("as"), GADRequestSizeSignalSource(GADAdSizeFromServerResponse(adConfiguration)));
    targeting->setSignalSource(std::string("pac"), GADParentAdSignalSource(&common, &adConfiguration, &signals));
    GADAddCommonSignalSources(targeting);

    // Held in the member because a local would drop its reference on return, while the load may
    // still be running. A second render on the same renderer replaces the source of the first.
    adSource_ = GADAdSource::make();
    adSource_->loadAdsWithTargeting(
        targeting, [completionHandler = std::move(completionHandler)](
                       std::optional<GADAds> ads, GADErrors errors, std::shared_ptr<const GADResponseInfo> responseInfo) {
            // Each error is built anew with its domain, its code and the rest of its user info,
            // less the response information entry. The order and the number of errors stay the
            // same.
            GADErrors rebuilt;
            for (const auto& error : errors) {
                auto userInfo = error.userInfo();
                userInfo.erase(kGADResponseInfoErrorKey);
                rebuilt.emplace_back(error.domain(), error.code(), std::move(userInfo));
            }
            // The nested response information goes out through the metadata whether or not ads
            // came back.
            completionHandler(std::move(ads), std::move(rebuilt), GADAdRenderingMetadata{std::nullopt, responseInfo});
        });
}
