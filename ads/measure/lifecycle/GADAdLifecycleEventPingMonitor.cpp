/*
 * Turns notices about one ad into tracking pings. addMonitorToAd reads the URL lists from the ad's
 * configuration, and make builds the monitor and then subscribes it. Each notice reaches a
 * handler, and several handlers use atomic flags to drop repeats before choosing a list.
 * pingURLStrings is the shared path for load, impression, click and error lists: it fills macros,
 * adds analytics and view signals, then hands URLs to pingURL or pingFlowControlURL. SKAdNetwork
 * interactions fill their own macros and go straight to the background pinger. lock_ guards the
 * view and the interaction sequence, because notices and main-thread work may touch them from
 * different threads.
 */
#include "ads/measure/lifecycle/GADAdLifecycleEventPingMonitor.h"

#include <algorithm>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADPingsBufferManager.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADBase64.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADStringHelpers.h"
#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/measure/analytics/GADAnalyticsURLs.h"
#include "ads/measure/lifecycle/GADSessionURLStrings.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADAdValue.h"
#include "ads/request/signals/GADSpamSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIView.h"

namespace {

constexpr const char* kAttachedFormatDid = "com.zivire.ad.attached-format.did";
constexpr const char* kOnePixelImpressionDid = "com.zivire.ad.one-pixel-impression.did";
constexpr const char* kClickDid = "com.zivire.ad.click.did";
constexpr const char* kOverlayInteractDid = "com.zivire.mt.ad.overlay.interact.did";
constexpr const char* kMediationBannerRefreshDid = "com.zivire.mediation-banner.refresh.did";
constexpr const char* kPresentFailDid = "com.zivire.mt.ad.present.fail.did";
constexpr const char* kPresenterPresentDid = "com.zivire.mt.presenter.present.did";
constexpr const char* kAdPresentWill = "com.zivire.mt.ad.present.will";
constexpr const char* kNativeRequiredAssetErrorDid = "com.zivire.mt.native-ad.native-required-asset-error.did";
constexpr const char* kNativeTrackViewDid = "com.zivire.mt.native-ad.track-view.did";
constexpr const char* kImpressionFlowControlDid = "com.zivire.native-ad.impression.flow-control.did";
// Load and one-pixel pings share this event, and pingURLStrings also compares against it to decide
// whether a ping may carry the view signal, so clicks and presentation errors go without one.
constexpr const char* kImpressionAnalyticsEvent = "_ai";
constexpr const char* kClickAnalyticsEvent = "_ac";

// Yields an empty list when the lookup finds no array, and skips members that are not text.
// pingURLStrings returns at once for an empty list, so an unconfigured event costs nothing.
std::vector<std::string> stringsForKey(const platform::Value::Dictionary& configuration, std::string_view key) {
    std::vector<std::string> strings;
    const platform::Value* list = GADObjectForKeyOfClass(&configuration, key, platform::Value::Type::Array);
    if (!list) return strings;
    for (const platform::Value& member : *list->asArray()) {
        if (member.isString()) strings.push_back(*member.asString());
    }
    return strings;
}

// Returns a copy, empty when nothing suitable is found, so callers may merge into the result
// without touching the configuration.
platform::Value::Dictionary dictionaryForKey(const platform::Value::Dictionary& configuration, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&configuration, key, platform::Value::Type::Dictionary);
    return found ? *found->asDictionary() : platform::Value::Dictionary{};
}

std::optional<std::string> stringForKey(const platform::Value::Dictionary& dictionary, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&dictionary, key, platform::Value::Type::String);
    return found ? std::optional<std::string>(*found->asString()) : std::nullopt;
}

platform::Value::Array arrayOfStrings(const std::vector<std::string>& strings) {
    platform::Value::Array array;
    for (const std::string& text : strings) array.emplace_back(text);
    return array;
}

// The first `length` characters (UTF-16 code units, as the phone counts them), never splitting one.
std::string prefixOfLength(const std::string& text, size_t length) {
    // For "a😀b" and length 2, "a" takes one unit and the emoji would bring the count to 3, so the
    // result is "a". With length 3 the emoji fits, index reaches byte 5 and the result is "a😀".
    size_t units = 0;
    size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        // The lead byte tells how many bytes the UTF-8 character occupies. A four-byte character
        // is a surrogate pair in UTF-16 and so counts as two units; shorter ones count as one.
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t width = bytes == 4 ? 2 : 1;
        if (units + width > length) break;
        units += width;
        index += bytes;
    }
    // index can pass the end when the text stops in the middle of a character, hence the clamp.
    return text.substr(0, std::min(index, text.size()));
}

std::shared_ptr<GADEventContext> orRoot(std::shared_ptr<GADEventContext> context) {
    return context ? std::move(context) : GADEventContext::rootContext();
}

}  // namespace

void GADAdLifecycleEventPingMonitor::addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                                                    const std::shared_ptr<platform::UIView>& adView,
                                                    const platform::Value::Dictionary& adConfiguration) {
    URLLists lists{stringsForKey(adConfiguration, "ad_load_urls"),
                   stringsForKey(adConfiguration, "one_px_urls"),
                   stringsForKey(adConfiguration, "click_urls"),
                   stringsForKey(adConfiguration, "presentation_error_urls"),
                   dictionaryForKey(adConfiguration, "overlay_urls_map")};
    // The mere presence of a non-empty "network_ping_config" marks the ad as universal offline;
    // its contents are not read here. The flag makes pingURL buffer while the network is
    // unreachable.
    const bool universalOffline = !dictionaryForKey(adConfiguration, "network_ping_config").empty();
    // The observers hold the monitor weakly, so the reference handed to the owner is what keeps it
    // alive to receive notices.
    owner.addMonitor(make(ad, adView, std::move(lists), universalOffline, GADBoolForKey(&adConfiguration, "flow_control")));
}

std::shared_ptr<GADAdLifecycleEventPingMonitor> GADAdLifecycleEventPingMonitor::make(
    const std::shared_ptr<platform::Object>& ad, const std::shared_ptr<platform::UIView>& adView, URLLists lists,
    bool isUniversalOfflineAd, bool flowControl, Network network) {
    // Each member is defaulted separately, so a caller can replace the buffer and still use the
    // shared reachability, or the reverse.
    if (!network.pingsBuffer) network.pingsBuffer = GADPingsBufferManager::sharedInstance();
    if (!network.network) network.network = GADNetwork::sharedInstance();
    std::shared_ptr<GADAdLifecycleEventPingMonitor> monitor(new GADAdLifecycleEventPingMonitor(
        ad, adView, std::move(lists), isUniversalOfflineAd, flowControl, std::move(network)));
    // Subscribing has to wait until a shared_ptr owns the monitor: inside the constructor
    // weak_from_this() would be empty, and every observer would find no monitor to call.
    monitor->observe();
    return monitor;
}

// The event context is taken from the ad once, here, so that later handlers can still report in it
// after the ad itself, held weakly, has gone.
GADAdLifecycleEventPingMonitor::GADAdLifecycleEventPingMonitor(const std::shared_ptr<platform::Object>& ad,
                                                               const std::shared_ptr<platform::UIView>& adView,
                                                               URLLists lists, bool isUniversalOfflineAd,
                                                               bool flowControl, Network network)
    : ad_(ad),
      context_(GADEventContextForObject(ad)),
      lists_(std::move(lists)),
      isUniversalOfflineAd_(isUniversalOfflineAd),
      flowControl_(flowControl),
      network_(std::move(network)),
      adView_(adView) {}

void GADAdLifecycleEventPingMonitor::observe() {
    auto ad = ad_.lock();
    // With the ad already gone there is no sender to follow, and the monitor stays without
    // observers.
    if (!ad) return;
    std::weak_ptr<GADAdLifecycleEventPingMonitor> weak = weak_from_this();
    // Registers a handler for notices sent by this ad. The handlers capture nothing, so they
    // convert to plain function pointers and receive the monitor as an argument. The stored
    // closure holds it weakly, since observers_ belongs to the monitor and a strong reference
    // would form a cycle.
    auto on = [&](const char* name, void (*handler)(GADAdLifecycleEventPingMonitor&, const GADNotification&)) {
        observers_.addObserverForName(name, ad, nullptr, [weak, handler](const GADNotification& notification) {
            if (auto self = weak.lock()) handler(*self, notification);
        });
    };
    on(kAttachedFormatDid, [](auto& self, const auto&) { self.handleAdLoadInContext(self.context_); });
    on(kOnePixelImpressionDid, [](auto& self, const auto&) { self.handleOnePixelImpressionInContext(self.context_); });
    on(kClickDid, [](auto& self, const auto&) { self.handleClickInContext(self.context_); });
    on(kOverlayInteractDid,
       [](auto& self, const auto& note) { self.handleSKAdNetworkInteractionInContext(self.context_, note); });
    on(kMediationBannerRefreshDid,
       [](auto& self, const auto&) { self.handleMediationBannerRefreshInContext(self.context_); });
    on(kPresentFailDid, [](auto& self, const auto& note) { self.handlePresentationErrorInContext(self.context_, note); });
    on(kPresenterPresentDid, [](auto& self, const auto&) { self.handlePresentation(); });
    // The presenter, not the ad, announces a finished presentation: follow the presenter that the
    // ad's presentation names, or a failure after it would still count as a presentation error.
    on(kAdPresentWill, [](auto& self, const auto& note) {
        auto presenter = note.template userInfoObject<platform::Object>("presenter");
        // A notice without a presenter adds no observer. Repeated notices may add several, which
        // is harmless because handlePresentation just sets a flag.
        if (!presenter) return;
        std::weak_ptr<GADAdLifecycleEventPingMonitor> weakSelf = self.weak_from_this();
        self.observers_.addObserverForName(kPresenterPresentDid, presenter, nullptr, [weakSelf](const GADNotification&) {
            if (auto monitor = weakSelf.lock()) monitor->handlePresentation();
        });
    });
    on(kNativeRequiredAssetErrorDid,
       [](auto& self, const auto&) { self.handleNativeRequiredAssetErrorInContext(self.context_); });
    on(kNativeTrackViewDid, [](auto& self, const auto& note) {
        if (auto view = note.template userInfoObject<platform::UIView>("view")) {
            // A native ad may name its tracked view after the monitor was made. The new view
            // replaces the earlier one under lock_, since the main-thread block in pingURLStrings
            // may be reading it.
            std::lock_guard guard(self.lock_);
            self.adView_ = view;
        }
    });
    on(kImpressionFlowControlDid, [](auto& self, const auto& note) { self.handleImpressionFlowControl(note); });
}

void GADAdLifecycleEventPingMonitor::handleAdLoadInContext(const std::shared_ptr<GADEventContext>& context) {
    // exchange tests and sets in one step, so of two attachment notices arriving on different
    // threads just one pings. The flag is set even when the list is empty.
    if (adLoadPinged_.exchange(true)) return;
    pingAdLoadURLsInContext(context);
}

void GADAdLifecycleEventPingMonitor::handleOnePixelImpressionInContext(const std::shared_ptr<GADEventContext>& context) {
    if (onePixelPinged_.exchange(true)) return;
    pingOnePixelURLsInContext(context);
}

// No flag guards this path, so repeated clicks ping again. Clicks do not use flow control even for
// a flow-control ad.
void GADAdLifecycleEventPingMonitor::handleClickInContext(const std::shared_ptr<GADEventContext>& context) {
    pingURLStrings(lists_.click, kClickAnalyticsEvent, context, false);
}

void GADAdLifecycleEventPingMonitor::handlePresentationErrorInContext(const std::shared_ptr<GADEventContext>& context,
                                                                      const GADNotification& note) {
    // The order of the two tests matters: after a presentation the first one ends the expression
    // and presentationErrorPinged_ stays untouched. Setting the flag first would let an ignored
    // failure block a later asset error, which shares it.
    if (presented_.load() || presentationErrorPinged_.exchange(true)) return;
    auto error = note.userInfoObject<GADErrorObject>("error");
    // First-party code 2 stands for a failed presentation, with the error's own code as the second
    // part, or 0 when the notice carries no error object.
    pingPresentationErrorURLsInContext(context, 2, error ? static_cast<long>(error->error.code()) : 0);
}

void GADAdLifecycleEventPingMonitor::handleNativeRequiredAssetErrorInContext(
    const std::shared_ptr<GADEventContext>& context) {
    // Unlike handlePresentationErrorInContext, this does not look at presented_, so a missing
    // asset is reported after a presentation too. The shared flag still limits both kinds together
    // to one report per monitor.
    if (presentationErrorPinged_.exchange(true)) return;
    pingPresentationErrorURLsInContext(context, 1, 0);
}

void GADAdLifecycleEventPingMonitor::handlePresentation() { presented_ = true; }

void GADAdLifecycleEventPingMonitor::handleMediationBannerRefreshInContext(
    const std::shared_ptr<GADEventContext>& context) {
    // Set before the pings so that their "gw_adnetrefresh" macro becomes "1". Nothing resets it,
    // so later clicks report a refresh too. The calls below go past the once-only flags of the
    // load and impression handlers, which is what lets each refresh ping again.
    isRefresh_ = true;
    pingAdLoadURLsInContext(context);
    pingOnePixelURLsInContext(context);
}

void GADAdLifecycleEventPingMonitor::pingAdLoadURLsInContext(const std::shared_ptr<GADEventContext>& context) {
    pingURLStrings(lists_.adLoad, kImpressionAnalyticsEvent, context, false);
}

void GADAdLifecycleEventPingMonitor::pingOnePixelURLsInContext(const std::shared_ptr<GADEventContext>& context) {
    // This is the one list whose pings may go through flow control; for such an ad the replies are
    // read for a revenue value.
    pingURLStrings(lists_.onePixel, kImpressionAnalyticsEvent, context, flowControl_);
}

void GADAdLifecycleEventPingMonitor::pingPresentationErrorURLsInContext(
    const std::shared_ptr<GADEventContext>& context, long firstPartyError, long thirdPartyError) {
    // Joins both codes with a dot: a presentation failure with error code 3 gives "2.3", and a
    // missing native asset gives "1.0".
    const std::string code = std::to_string(firstPartyError) + "." + std::to_string(thirdPartyError);
    // Works on a copy because lists_ is const and its strings must keep their macros. Passing no
    // analytics event below also keeps the view signal off these pings.
    std::vector<std::string> strings = lists_.presentationError;
    for (std::string& text : strings) GADStringByReplacingMacro(text, std::string("gw_mpe"), code);
    pingURLStrings(strings, std::nullopt, context, false);
}

// Prepares a list and sends it: session macros first, while the strings are still text, then
// conversion to URLs, then analytics parameters when an event is given and analytics is available,
// then the view signal for impressions. useFlowControl chooses whether replies are examined.
void GADAdLifecycleEventPingMonitor::pingURLStrings(const std::vector<std::string>& strings,
                                                    const std::optional<std::string>& analyticsEvent,
                                                    std::shared_ptr<GADEventContext> context, bool useFlowControl) {
    if (strings.empty()) return;
    auto filled = GADURLStringsWithSessionParametersAndRefresh(arrayOfStrings(strings), isRefresh_.load());
    std::vector<platform::URL> urls = GADURLsFromStrings(filled.value_or(std::vector<std::string>{}));
    if (analyticsEvent && GADAnalytics::sharedInstance()) {
        urls = GADURLsByAddingAnalyticsParameters(*analyticsEvent, urls, ad_.lock());
    }
    context = orRoot(std::move(context));
    const auto& settings = GADSettings::sharedInstance();
    // The strong reference keeps the monitor alive until the main-thread block has sent its pings,
    // even if the owner lets go of it in the meantime.
    auto self = shared_from_this();
    auto send = [self, context, useFlowControl](const std::vector<platform::URL>& list) {
        for (const platform::URL& url : list) {
            if (useFlowControl) {
                self->pingFlowControlURL(url, context);
            } else {
                self->pingURL(url, context);
            }
        }
    };
    // An absent analytics event compares unequal to the impression event, so error pings take the
    // direct path at the end.
    if (settings->boolForKey("view_signals_enabled") && analyticsEvent == kImpressionAnalyticsEvent) {
        // The view signal reads the view tree, which belongs to the main thread.
        GADRunOnMainThread([self, urls, send] {
            std::string signal;
            bool built = false;
            if (GADSettings::sharedInstance()->boolForKey("gesture_view_api_enabled")) {
                std::shared_ptr<platform::UIView> view;
                {
                    // The lock covers just the copying of the pointer. The signal is written after
                    // it is released, so a slow walk of the view does not hold up notices that
                    // need lock_.
                    std::lock_guard guard(self->lock_);
                    view = self->adView_.lock();
                }
                built = GADTouchSignals::sharedInstance().writeViewValue(signal, view);
            } else {
                built = GADTouchSignals::sharedInstance().writeViewValueWithoutView(signal);
            }
            std::vector<platform::URL> signed_;
            for (const platform::URL& url : urls) {
                // The signal goes just to hosts in the domain list; other URLs pass through
                // unchanged, in their original place. They also pass unchanged when no signal
                // could be built, and a URL that cannot take the parameter is sent without it.
                if (built && GADIsHostInDomainList(url)) {
                    signed_.push_back(GADURLByAddingQueryParameters(url, {{"ms", platform::Value(signal)}}).value_or(url));
                } else {
                    signed_.push_back(url);
                }
            }
            send(signed_);
        });
        // The block above does the sending; falling through would ping the list a second time
        // without the signal.
        return;
    }
    send(urls);
}

void GADAdLifecycleEventPingMonitor::pingURL(const platform::URL& url, const std::shared_ptr<GADEventContext>& context) {
    // Both conditions are needed: an ordinary ad is not buffered even without a network, and an
    // offline ad that has one pings directly.
    const bool buffered = isUniversalOfflineAd_ && !network_.network->isNetworkReachable();
    // Stored before the attempt, so that a ping whose attempt fails or is cut short is still
    // waiting in the buffer.
    if (buffered) network_.pingsBuffer->addPing(url, kGADBufferedPingStatusReady);
    if (!buffered) {
        GADPingURLInBackground(url, context);
        return;
    }
    // The buffer would send a ping that got through a second time once the network returns.
    std::weak_ptr<GADPingsBufferManager> weakBuffer = network_.pingsBuffer;
    GADBackgroundTaskPinger::make(url, context)
        ->pingWithCompletionHandler([weakBuffer, key = url.absoluteString()](auto, std::optional<platform::Error> error) {
            // A failed attempt leaves the entry in place for later. After a success it is removed
            // by its absolute URL string, the key captured before the request began.
            if (error) return;
            if (auto buffer = weakBuffer.lock()) buffer->removePing({key});
        });
}

void GADAdLifecycleEventPingMonitor::pingFlowControlURL(const std::optional<platform::URL>& url,
                                                        std::shared_ptr<GADEventContext> context) {
    if (!url) {
        GADLogErrorEventWithFormat(context, "Cannot ping nil URL.");
        return;
    }
    context = orRoot(std::move(context));
    // Time since boot does not jump when the wall clock is changed, so the latency worked out from
    // it stays meaningful.
    const int64_t start = GADMillisecondsSinceBoot();
    std::weak_ptr<GADAdLifecycleEventPingMonitor> weak = weak_from_this();
    GADBackgroundTaskPinger::make(*url, context)
        ->pingWithCompletionHandler([weak, context, start](std::shared_ptr<const platform::HTTPURLResponse> response,
                                                           std::optional<platform::Error> error) {
            // Failures are posted with the event context as sender and do not need the monitor, so
            // they are announced even if it has gone by the time the request ends.
            auto fail = [&context](const platform::Error& failure) {
                GADPostNotification(kGADFlowControlValueObtainDidNotification, context, {},
                                    {{"error", std::make_shared<GADErrorObject>(failure)}});
            };
            if (error) return fail(*error);
            if (!response) return fail(GADInternalErrorWithCode(22, "Invalid response."));
            // A reply that arrives after the monitor has gone is dropped, and its revenue is not
            // posted.
            if (auto self = weak.lock()) self->handleFlowControlReply(response, context, start);
        });
}

// Looks for a JSON ad value in the reply's header. On success it posts the revenue from the ad and
// the latency from the context. A missing or empty header ends quietly with neither notice, while
// a header that cannot be read as an ad value posts an error.
void GADAdLifecycleEventPingMonitor::handleFlowControlReply(const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                                            const std::shared_ptr<GADEventContext>& context,
                                                            int64_t startMilliseconds) {
    auto ad = ad_.lock();
    // An early exit that saves parsing; it does not claim the value, because this reply may still
    // turn out to hold none.
    if (!ad || adEventValueObtained_.load()) return;
    const std::optional<std::string> header = response->valueForHTTPHeaderField(kGADFlowControlAdEventValueHeader);
    if (!header || header->empty()) return;
    platform::Result<platform::Value> parsed = platform::Value::fromJSON(*header);
    // fields points into parsed, so parsed has to stay alive until the revenue notice has been
    // built from it.
    const platform::Value::Dictionary* fields = parsed.ok() ? parsed.value().asDictionary() : nullptr;
    std::shared_ptr<GADAdValue> value = fields ? GADAdValue::fromDictionary(*fields) : nullptr;
    if (!value) {
        GADPostNotification(kGADFlowControlValueObtainDidNotification, context, {},
                            {{"error", std::make_shared<GADErrorObject>(GADInternalErrorWithCode(22, "Parsing error."))}});
        return;
    }
    // The claim comes after successful parsing, so an unreadable reply does not use up the one
    // chance. Two replies may both pass the earlier test, but exchange lets just one of them post.
    if (adEventValueObtained_.exchange(true)) return;
    GADPostNotification(kGADAdRevenueDidNotification, ad, platform::Value::Dictionary{{"ad_value", platform::Value(*fields)}});
    // With a start of 5000 and a clock now at 5230, the latency posted is 230 milliseconds.
    GADPostNotification(kGADFlowControlValueObtainDidNotification, context,
                        platform::Value::Dictionary{
                            {"latency", platform::Value(GADMillisecondsSinceBoot() - startMilliseconds)}});
}

void GADAdLifecycleEventPingMonitor::handleImpressionFlowControl(const GADNotification& note) {
    const platform::Value* parameters =
        GADObjectForKeyOfClass(&note.userInfo.dictionary(), "parameters", platform::Value::Type::Dictionary);
    std::optional<std::string> u = parameters ? stringForKey(*parameters->asDictionary(), "u") : std::nullopt;
    // A notice without a text "u" still goes on, and pingFlowControlURL logs the absent URL. The
    // ping starts regardless of flowControl_, which governs the one-pixel list alone.
    pingFlowControlURL(GADURLWithString(u), GADEventContextForObject(ad_.lock()));
}

void GADAdLifecycleEventPingMonitor::handleSKAdNetworkInteractionInContext(const std::shared_ptr<GADEventContext>& context,
                                                                           const GADNotification& note) {
    const std::string appID = stringForKey(note.userInfo, "app_id").value_or("");
    const std::string type = stringForKey(note.userInfo, "interaction_type").value_or("");
    if (appID.empty()) return GADLogErrorEventWithFormat(context, "Got an SKAdNetwork interaction with no app ID.");
    if (type.empty()) return GADLogErrorEventWithFormat(context, "Got an SKAdNetwork interaction with no type.");
    // triggers maps a URL string to the interaction types that ping it. It starts from the
    // configured entry for this app, and the notice's own triggers are merged into this local
    // copy, so they apply to this interaction alone.
    platform::Value::Dictionary triggers = dictionaryForKey(lists_.appIDToSKAdNetworkURLStrings, appID);
    GADDictionaryDeepMerge(triggers, dictionaryForKey(note.userInfo, "url_ping_triggers"));
    std::vector<std::string> kept;
    for (const auto& [urlString, list] : triggers) {
        const platform::Value::Array* types = list.asArray();
        if (!types) continue;
        for (const platform::Value& entry : *types) {
            if (entry.isString() && *entry.asString() == type) {
                kept.push_back(urlString);
                // One match is enough; without the break a type listed twice would ping the same
                // URL twice.
                break;
            }
        }
    }
    if (kept.empty()) return;
    long sequence = 0;
    {
        std::lock_guard guard(lock_);
        // Counted after the empty check, so interactions that ping nothing leave no gap. The first
        // one that pings gets 1, and all its URLs carry the same number.
        sequence = ++skAdNetworkSequence_;
    }
    const auto seconds = static_cast<int64_t>(platform::Clock::current().now());
    std::string errorText;
    if (auto error = note.userInfoObject<GADErrorObject>("error")) {
        std::string description = error->error.localizedDescription();
        if (description.empty()) description = "Unknown error";
        // A negative setting is raised to 0 before the cast; as a size_t it would become a huge
        // length and switch the limit off.
        const auto length = static_cast<size_t>(std::max<int64_t>(0, GADSettings::sharedInstance()->integerForKey("sk_inter_err_len")));
        description = prefixOfLength(description, length);
        // The encoding makes free error text fit in a URL. Cutting whole characters beforehand
        // means the decoded bytes do not end in a partial one.
        errorText = GADWebSafeBase64EncodedStringFromData(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(description.data()), description.size()));
    }
    // Each string is a copy to fill in. Without an error "skem" is replaced by empty text, so the
    // macro does not reach the server. These pings skip pingURL and therefore the offline buffer.
    for (std::string text : kept) {
        GADStringByReplacingMacro(text, std::string("skt"), std::to_string(seconds));
        GADStringByReplacingMacro(text, std::string("label"), type);
        GADStringByReplacingMacro(text, std::string("seq"), std::to_string(sequence));
        GADStringByReplacingMacro(text, std::string("skem"), errorText);
        GADPingURLInBackground(GADURLWithString(text), context);
    }
}
