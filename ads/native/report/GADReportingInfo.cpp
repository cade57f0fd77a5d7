/*
 * Rewrites a custom-drawn ad's URLs in two stages: nativeAdSignal gets the page's "nas" value,
 * then a WithNAS method adds it to the URLs together with an "ms" value from the touch module. The
 * update methods hop to the main thread first and askPage hops back to it for its answer, so views
 * are read there. Each step captures a shared pointer to the object, which so outlives the wait,
 * while the views are held weakly and may go meanwhile. The record methods run an update and ping
 * the URLs it returns.
 */
#include "ads/native/report/GADReportingInfo.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/native/views/GADNativeViewSignals.h"
#include "ads/render/views/GADGestureRecognizer.h"
#include "ads/request/signals/GADSpamSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

constexpr const char* kUpdateImpressionsName = "-[GADReportingInfo updateImpressionURLs:completionHandler:]";
constexpr const char* kUpdateClicksName = "-[GADReportingInfo updateClickURLs:completionHandler:]";
constexpr const char* kUpdateClickName = "-[GADReportingInfo updateClickURL:completionHandler:]";

platform::Error failure(const std::string& message) { return GADInternalErrorWithCode(GADInternalErrorGeneral, message); }

// Returns true when the caller must stop. The caller passes the result of its own null test, so
// one helper serves both completion types.
bool refusesNullCompletion(bool missing, const char* name) {
    if (missing) GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Must provide a nonnull completion handler to %s.", name);
    return missing;
}

// The presence of "ms" marks a URL as already updated, so feeding an update's output back in
// leaves it unchanged instead of adding a second signal.
bool hasSignal(const platform::URL& url) { return GADFirstQueryValueForKey(url, std::string("ms")).has_value(); }

bool usesViewAPI() { return GADSettings::sharedInstance()->boolForKey("gesture_view_api_enabled"); }

}  // namespace

// With signal "s1" and nas "n1" the URL gains ms=s1 and nas=n1. With an empty nas, which is what
// an ad without asset views gets, it gains ms=s1 alone.
std::optional<platform::URL> GADReportingURLWithSignals(const platform::URL& url, const std::string& signal,
                                                        const std::string& nas) {
    if (signal.empty()) return std::nullopt;
    Value::Dictionary parameters{{"ms", Value(signal)}};
    if (!nas.empty()) parameters["nas"] = Value(nas);
    return GADURLByAddingQueryParameters(url, parameters);
}

std::shared_ptr<GADReportingInfo> GADReportingInfo::make(const std::shared_ptr<platform::UIView>& view,
                                                         const std::map<std::string, std::shared_ptr<platform::UIView>>& assetViews) {
    // The constructor is private, so std::make_shared cannot be used here. A null view still
    // yields an object, but its updates then fail as if the view had been deallocated.
    std::shared_ptr<GADReportingInfo> info(new GADReportingInfo());
    if (view) {
        info->view_ = view;
        // The task holds the view strongly, because view_ alone would not keep it alive until the
        // main thread runs this.
        GADRunOnMainThread([view] { view->addGestureRecognizer(std::make_shared<GADGestureRecognizer>()); });
    }
    if (!assetViews.empty()) {
        // The page's signals are asked for soon; loading it now saves the wait then.
        GADJSContextController::sharedInstance()->asyncNativeAdContext([](auto&&...) {});
        for (const auto& [name, assetView] : assetViews) info->assets_.emplace_back(assetView, name);
    }
    return info;
}

// Views that have gone are left out. The locked pointers collected here keep the others alive
// while their signals are computed.
Value::Dictionary GADReportingInfo::viewSignalDictionary() const {
    GADNativeAssetViewTracker::NamedViews assetViews;
    for (const auto& [weakView, name] : assets_) {
        if (auto assetView = weakView.lock()) assetViews.emplace_back(name, assetView);
    }
    return GADNativeAdViewSignalDictionary(view(), assetViews, nullptr, nullptr);
}

// Completes with a nas, which may be empty, or with none and an error. The callers test only for
// none, so an empty string means "go on without a page signal" and must not be turned into a
// failure.
void GADReportingInfo::nativeAdSignal(Kind kind, NASCompletion completion) {
    const std::string failureText =
        kind == Kind::Impression ? "Could not update impression URLs." : "Could not update click URL.";
    if (!view()) return completion(std::nullopt, failure("View was deallocated. " + failureText));
    // This counts the entries given to make, not the views still alive: an ad whose asset views
    // have all gone still asks the page.
    if (assets_.empty()) return completion(std::string(), std::nullopt);
    auto self = shared_from_this();
    GADNativeAdContext::loadSharedInstanceWithEventContext(
        GADEventContext::rootContext(), std::nullopt,
        [self, kind, completion, failureText](std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error>) {
            // Without the page there is no signal, and the caller hears so.
            if (!context) return completion(std::nullopt, failure(failureText));
            self->askPage(kind, context, completion);
        });
}

// Reads the views on the main thread, sends their signals to the page function for the kind, and
// brings the reply back to the main thread.
void GADReportingInfo::askPage(Kind kind, const std::shared_ptr<GADNativeAdContext>& context, NASCompletion completion) {
    const std::string failureText =
        kind == Kind::Impression ? "Could not update impression URLs." : "Could not update click URL.";
    // Capturing the context keeps it alive for as long as the page's reply is awaited.
    auto answer = [completion, failureText, context](std::optional<Value::Dictionary> result, std::optional<platform::Error> error) {
        auto nas = result ? result->find("nas") : Value::Dictionary::const_iterator{};
        // The result is tested first because without one nas is a default iterator that must not
        // be compared or read. A "nas" that is not a string becomes the empty string and fails
        // below.
        std::string value = result && nas != result->end() && nas->second.isString() ? *nas->second.asString() : "";
        GADRunOnMainThread([completion, failureText, error, value] {
            // An empty value is a failure here, unlike the empty nas of an ad without asset views,
            // which never reaches the page. The page's own error is replaced by the general text.
            if (error || value.empty()) return completion(std::nullopt, failure(failureText));
            completion(value, std::nullopt);
        });
    };
    GADRunOnMainThread([self = shared_from_this(), kind, context, answer] {
        const Value::Dictionary signals = self->viewSignalDictionary();
        if (kind == Kind::Impression) {
            context->handleCustomRenderedNativeImpression(signals, answer);
        } else {
            context->handleCustomRenderedNativeClick(signals, answer);
        }
    });
}

void GADReportingInfo::updateImpressionURLs(const std::vector<platform::URL>& urls, URLsCompletion completion) {
    // Checked before the hop, so a refused call starts no work and is logged on the caller's
    // thread.
    if (refusesNullCompletion(!completion, kUpdateImpressionsName)) return;
    auto self = shared_from_this();
    GADRunOnMainThread([self, urls, completion] {
        self->nativeAdSignal(Kind::Impression, [self, urls, completion](std::optional<std::string> nas,
                                                                        std::optional<platform::Error> error) {
            if (!nas) return completion(std::nullopt, error);
            self->updateImpressionURLsWithNAS(urls, *nas, completion);
        });
    });
}

// One touch signal is written for the whole list, so the impression URLs rewritten in one update
// share the same "ms". If it cannot be written the update fails, even when each URL would have
// passed through unchanged.
void GADReportingInfo::updateImpressionURLsWithNAS(const std::vector<platform::URL>& urls, const std::string& nas,
                                                   const URLsCompletion& completion) {
    std::string signal;
    const bool written = usesViewAPI() ? GADTouchSignals::sharedInstance().writeViewValue(signal, view())
                                       : GADTouchSignals::sharedInstance().writeViewValueWithoutView(signal);
    if (!written) return completion(std::nullopt, failure("Could not update impression URLs."));
    std::vector<platform::URL> updated;
    for (const auto& url : urls) {
        // The order of the list is kept. For one URL with "ms", one on a foreign host and one of
        // the SDK's own, the result has three URLs and only the last is changed.
        if (hasSignal(url)) {
            GADLogger::sharedInstance().logFeature("", nullptr, "<Zivire> URL has already been updated: %@ in %s.",
                                                   url.absoluteString(), kUpdateImpressionsName);
            updated.push_back(url);
        } else if (!GADIsHostInDomainList(url)) {
            GADLogger::sharedInstance().logFeature("", nullptr, "<Zivire> URL is not a Zivire URL: %@ in %s.",
                                                   url.absoluteString(), kUpdateImpressionsName);
            updated.push_back(url);
        } else if (auto withSignals = GADReportingURLWithSignals(url, signal, nas)) {
            updated.push_back(*withSignals);
        }
    }
    // An empty input list succeeds with an empty list here, whereas the click update reports an
    // error for it.
    completion(std::move(updated), std::nullopt);
}

void GADReportingInfo::updateClickURLs(const std::vector<platform::URL>& urls, URLsCompletion completion) {
    if (refusesNullCompletion(!completion, kUpdateClicksName)) return;
    auto self = shared_from_this();
    GADRunOnMainThread([self, urls, completion] {
        self->nativeAdSignal(Kind::Click, [self, urls, completion](std::optional<std::string> nas,
                                                                   std::optional<platform::Error> error) {
            if (!nas) return completion(std::nullopt, error);
            self->updateClickURLsWithNAS(urls, *nas, completion);
        });
    });
}

// Unlike impressions, each click URL gets a signal of its own, because the touch module derives it
// from that URL's "ai" value. The first URL that fails ends the whole update, and those already
// rewritten are discarded.
void GADReportingInfo::updateClickURLsWithNAS(const std::vector<platform::URL>& urls, const std::string& nas,
                                              const URLsCompletion& completion) {
    std::vector<platform::URL> updated;
    for (const auto& url : urls) {
        if (hasSignal(url)) {
            GADLogger::sharedInstance().logFeature("", nullptr, "<Zivire> URL has already been updated: %@.", url.absoluteString());
            updated.push_back(url);
            continue;
        }
        if (!GADIsHostInDomainList(url)) {
            GADLogger::sharedInstance().logFeature("", nullptr, "<Zivire> URL is not a Zivire URL: %@.", url.absoluteString());
            updated.push_back(url);
            continue;
        }
        // A missing and an empty "ai" are treated alike. For a foreign URL followed by an SDK URL
        // without "ai", the first is collected, then the update completes with the error alone.
        const std::string ai = GADFirstQueryValueForKey(url, std::string("ai")).value_or("");
        if (ai.empty()) return completion(std::nullopt, failure(GADStringWithFormat("Invalid click URL: %@", url.absoluteString())));
        std::string signal;
        const bool written = GADTouchSignals::sharedInstance().writeClickValue(signal, ai, usesViewAPI() ? view() : nullptr);
        if (!written) {
            return completion(std::nullopt, failure(GADStringWithFormat("Could not update click URL: %@", url.absoluteString())));
        }
        if (auto withSignals = GADReportingURLWithSignals(url, signal, nas)) updated.push_back(*withSignals);
    }
    // Reached with nothing collected, for example when the input list was empty.
    if (updated.empty()) return completion(std::nullopt, failure("Could not update click URL."));
    completion(std::move(updated), std::nullopt);
}

// Runs as a list of one, so the single URL follows the same rules, and a failure hands on the list
// update's error.
void GADReportingInfo::updateClickURL(const platform::URL& url, URLCompletion completion) {
    if (refusesNullCompletion(!completion, kUpdateClickName)) return;
    updateClickURLs({url}, [completion](std::optional<std::vector<platform::URL>> urls, std::optional<platform::Error> error) {
        if (!urls || urls->empty()) return completion(std::nullopt, error);
        completion(urls->front(), std::nullopt);
    });
}

void GADReportingInfo::recordImpressionWithURLs(const std::vector<platform::URL>& urls) {
    updateImpressionURLs(urls, [](std::optional<std::vector<platform::URL>> updated, std::optional<platform::Error> error) {
        if (error) {
            GADLogger::sharedInstance().logFeature("", "error", "<Zivire> An error occurred while recording an impression: %@.",
                                                   error->localizedDescription());
            return;
        }
        // URLs that passed through unchanged are pinged too, including those outside the SDK's
        // domains.
        for (const auto& url : updated.value_or(std::vector<platform::URL>{})) {
            GADPingURLInBackground(url, GADEventContext::rootContext());
        }
    });
}

// As a click update fails as a whole, one URL without "ai" means that none of the list is pinged.
void GADReportingInfo::recordClickWithURLs(const std::vector<platform::URL>& urls) {
    updateClickURLs(urls, [](std::optional<std::vector<platform::URL>> updated, std::optional<platform::Error> error) {
        if (error) {
            GADLogger::sharedInstance().logFeature("", "error", "<Zivire> An error occurred while recording a click: %@.",
                                                   error->localizedDescription());
            return;
        }
        for (const auto& url : updated.value_or(std::vector<platform::URL>{})) {
            GADPingURLInBackground(url, GADEventContext::rootContext());
        }
    });
}
