/*
 * Renders a list of native ads in parallel and folds their answers into one completion call. The
 * native page first turns the raw ad JSON into a list, and renderAds then starts one inner
 * renderer per entry. The answers meet in a result map keyed by list index, guarded by a lock, and
 * a dispatch group tells when the last one is in. reportResults then walks the indexes in order,
 * so the output order does not depend on which render ended first.
 */
#include "ads/native/render/GADInlineMultipleNativeAdsRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/render/GADNativeRenderCompletion.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/request/render/GADConfigurationReaders.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "ads/request/render/GADRendererTable.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

namespace {

// Null without a transaction or a rendering request; callers pass that null on as their event
// context.
std::shared_ptr<GADEventContext> requestContext(const std::shared_ptr<const GADServerTransaction>& transaction) {
    auto request = transaction ? transaction->renderingRequest() : nullptr;
    return request ? request->context() : nullptr;
}

GADAdRenderingMetadata nativeMetadata() { return GADAdRenderingMetadata{kGADNativeRendererAdNetworkClassName, nullptr}; }

}  // namespace

void GADInlineMultipleNativeAdsRenderer::registerClass() {
    // The class is created by name through the registry; the once flag makes repeated registration
    // calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADInlineMultipleNativeAdsRenderer>(
            kGADInlineMultipleNativeAdsRendererClassName);
    });
}

void GADInlineMultipleNativeAdsRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    // Kept as members because the page and the inner renders can answer after this call has
    // returned, and their callbacks read both through self.
    transaction_ = transaction;
    completion_ = std::move(completionHandler);
    const Value::Dictionary nativeOptions =
        GADConfigurationDictionary(GADConfigurationDictionary(adConfiguration, "options"), "native");
    maxNumberOfAds_ = GADIntegerForKey(&nativeOptions, "max_num_ads", 1);
    const Value::Dictionary ad = GADConfigurationDictionary(adConfiguration, "ad");
    std::optional<Value::Dictionary> adJSON;
    // A missing or mistyped "ad_json" stays none and is still handed to the page, whose answer
    // then decides the outcome.
    if (auto it = ad.find("ad_json"); it != ad.end() && it->second.isDictionary()) adJSON = *it->second.asDictionary();
    const Value::Dictionary common =
        transaction && transaction->serverResponse() ? transaction->serverResponse()->common() : Value::Dictionary{};
    // The response's own error wins over the generic no-fill, and the same error later stands for
    // entries without a renderer and for a short list.
    noFillError_ = GADPublicErrorFromResponse(common).value_or(GADErrorWithCode(GADErrorNoFill));

    auto self = std::static_pointer_cast<GADInlineMultipleNativeAdsRenderer>(shared_from_this());
    // Holds self strongly, so the renderer outlives its caller's reference while the page loads.
    auto loaded = [self, adJSON](std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error> error) {
        if (!context) {
            const std::string description = error ? error->localizedDescription() : "";
            GADLogErrorEventWithFormat(requestContext(self->transaction_), "Failed to load native ad context. Error: %@",
                                       description);
            self->completion_(std::nullopt, GADErrors{GADInternalErrorWithCode(5, description)}, nativeMetadata());
            return;
        }
        self->nativeAdContext_ = context;
        context->preprocessNativeAdDictionary(adJSON, [self](std::optional<Value::Dictionary> result,
                                                             std::optional<platform::Error> error) {
            if (!result) {
                self->completion_(std::nullopt,
                                  GADErrors{GADInternalErrorWithCode(
                                      GADInternalErrorJavaScriptFailed,
                                      error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt)},
                                  nativeMetadata());
                return;
            }
            const Value::Dictionary json = GADConfigurationDictionary(*result, "json");
            auto ads = json.find("ads");
            // A page answer without an "ads" array counts as an empty list, not as a script
            // failure: no render starts, and reportResults gets a count of 0.
            self->renderAds(ads != json.end() && ads->second.isArray() ? *ads->second.asArray() : Value::Array{});
        });
    };
    if (GADSettings::sharedInstance()->boolForKey("enable_preprocessing_js_singleton")) {
        GADNativeAdContext::loadSharedInstanceWithEventContext(requestContext(transaction), std::nullopt, loaded);
    } else {
        GADNativeAdContext::loadWithEventContext(requestContext(transaction), loaded);
    }
}

void GADInlineMultipleNativeAdsRenderer::renderAds(const Value::Array& ads) {
    auto self = std::static_pointer_cast<GADInlineMultipleNativeAdsRenderer>(shared_from_this());
    for (size_t index = 0; index < ads.size(); ++index) {
        const Value::Dictionary entry = ads[index].isDictionary() ? *ads[index].asDictionary() : Value::Dictionary{};
        std::shared_ptr<GADAdRendering> renderer;
        if (entry.count("renderers") && entry.at("renderers").isArray()) {
            if (auto className = GADRendererClassForAdConfiguration(entry)) {
                // The cast gives null for a class that is not a renderer, so an unusable class
                // name ends as a no-fill, like a missing one.
                renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(*className));
            }
        }
        if (!renderer) {
            // The lock is needed even in this loop, since renders started for earlier entries may
            // already be storing their results.
            std::lock_guard<std::mutex> guard(lock_);
            renderingResults_.emplace(index, noFillError_);
            continue;
        }
        // Entered before the render starts, because an inner renderer may answer before its call
        // returns.
        renderingGroup_.enter();
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Keeps the inner renderer alive until it answers. One that stores its completion
            // handler refers back to this object, a cycle that reportResults breaks by clearing
            // the set.
            renderers_.insert(renderer);
        }
        auto answered = std::make_shared<std::atomic<bool>>(false);
        renderer->renderWithServerTransaction(
            transaction_, entry,
            [self, index, entry, answered](std::optional<GADAds> ads, std::optional<GADErrors> errors,
                                           GADAdRenderingMetadata) {
                // A second answer would overwrite the stored result and leave the group once too
                // often.
                if (answered->exchange(true)) return;
                GADSendDebugSignals(entry, requestContext(self->transaction_));
                self->storeResult(index, ads, errors);
                self->renderingGroup_.leave();
            });
    }
    // Registered after the loop, so a render that answers at once cannot empty the group and
    // trigger the report while later entries are still to be started.
    renderingGroup_.notify(platform::DispatchQueue::global(), [self, count = ads.size()] { self->reportResults(count); });
}

void GADInlineMultipleNativeAdsRenderer::storeResult(size_t index, const std::optional<GADAds>& ads,
                                                     const std::optional<GADErrors>& errors) {
    std::lock_guard<std::mutex> guard(lock_);
    // The error goes in first and an ad replaces it, so an answer with both counts as a success.
    // Just the first error and the first ad of an inner answer are used.
    if (errors && !errors->empty()) renderingResults_.insert_or_assign(index, errors->front());
    if (ads && !ads->empty()) {
        if (auto ad = std::dynamic_pointer_cast<GADInternalNativeAd>(ads->front())) {
            renderingResults_.insert_or_assign(index, ad);
        } else {
            // An ad of another type leaves no entry, and reportResults turns the gap into a
            // general error; an answer with neither ad nor error ends the same way.
            renderingResults_.erase(index);
        }
    }
}

void GADInlineMultipleNativeAdsRenderer::reportResults(size_t count) {
    GADAds ads;
    GADErrors errors;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t index = 0; index < count; ++index) {
            auto it = renderingResults_.find(index);
            if (it == renderingResults_.end()) {
                GADLogErrorEventWithFormat(requestContext(transaction_), "Invalid ad rendering result: %@", Value());
                errors.push_back(GADInternalErrorWithCode(GADInternalErrorGeneral));
            } else if (auto* ad = std::get_if<std::shared_ptr<GADInternalNativeAd>>(&it->second)) {
                ads.push_back(*ad);
            } else {
                errors.push_back(std::get<platform::Error>(it->second));
            }
        }
        renderers_.clear();
    }
    // One no-fill covers the whole shortfall. With 5 ads asked for, 3 listed and 1 of them failed,
    // the completion gets 2 ads and 2 errors. An empty list with the default of 1 gives no ads and
    // 1 error.
    if (maxNumberOfAds_ > static_cast<int64_t>(count)) errors.push_back(noFillError_);
    // Called after the lock is released, so the handler does not run while the results are locked.
    completion_(std::move(ads), std::move(errors), nativeMetadata());
}
