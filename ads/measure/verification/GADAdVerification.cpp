/*
 * Keeps use of the measurement library behind a setting and turns its result-or-error factories
 * into plain pointers that are null on failure. One process-wide object, built by the first access
 * that finds the setting on, holds the partner used for later contexts and script session
 * services; a lock guards just that pointer. A web session is made in a fixed order: a context
 * from the partner and web view, then a configuration from the media, impression and ad types,
 * then the session that joins them. Event objects come last, from an existing session.
 */
#include "ads/measure/verification/GADAdVerification.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/render/web/GADWebViewController.h"

namespace {

constexpr const char* kEnabledSetting = "gads:omid:enabled";

}  // namespace

// The setting is read on every call, so switching it off hides an instance that already exists and
// switching it on again returns the same one. The static is initialised once, and concurrent first
// callers wait until that is done.
std::shared_ptr<GADAdVerification> GADAdVerification::sharedInstance() {
    if (!GADSettings::sharedInstance()->boolForKey(kEnabledSetting)) return nullptr;
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADAdVerification>([] {
        const std::string version = GADOMIDSDK::versionString();
        // An empty version skips activation and stores a null pointer. The initialiser does not
        // run again, so that null answer holds for the rest of the process.
        if (version.empty()) return std::shared_ptr<GADAdVerification>();
        GADOMIDSDK::sharedInstance()->activate();
        // The constructor is private, which rules out make_shared; this lambda may call it because
        // it sits inside a member function.
        std::shared_ptr<GADAdVerification> made(new GADAdVerification());
        // Written without the lock because no other thread can see the object yet.
        made->partner_ = GADOMIDPartner::make(kGADAdVerificationPartnerName, kGADSDKRequestIdentifier);
        return made;
    }());
    return *instance;
}

// Goes through sharedInstance(), so asking for the version can be the call that activates the
// library.
std::optional<std::string> GADAdVerification::OMIDVersion() {
    if (!sharedInstance()) return std::nullopt;
    return GADOMIDSDK::versionString();
}

// Hands out its own reference, so a caller's partner stays alive even if setPartner replaces it a
// moment later. The lock is not held while the library works with it.
std::shared_ptr<GADOMIDPartner> GADAdVerification::partner() const {
    std::lock_guard guard(lock_);
    return partner_;
}

void GADAdVerification::setPartner(std::shared_ptr<GADOMIDPartner> partner) {
    std::lock_guard guard(lock_);
    partner_ = std::move(partner);
}

std::shared_ptr<GADOMIDJavaScriptSessionService> GADAdVerification::javaScriptSessionServiceForWebViewController(
    const GADWebViewController& controller, const std::string& adType) const {
    // The last argument is false just for the exact string "native"; any other ad type, an empty
    // one included, passes true.
    auto service =
        GADOMIDJavaScriptSessionService::make(partner(), controller.webView(), adType != kGADAdVerificationNativeAdType);
    if (!service.ok()) {
        GADLogErrorEventWithFormat(controller.context(),
                                   "Error while creating OMID JavaScript session service. Error: %@", service.error());
        return nullptr;
    }
    return *service;
}

std::shared_ptr<GADOMIDAdSessionConfiguration> GADAdVerification::sessionConfiguration(int64_t mediaType,
                                                                                       int64_t impressionType,
                                                                                       const std::string& adType,
                                                                                       platform::Error* error) {
    const bool native = adType == kGADAdVerificationNativeAdType;
    GADOMIDCreativeType creativeType = GADOMIDCreativeType::DefinedByJavaScript;
    GADOMIDImpressionType impression = GADOMIDImpressionType::DefinedByJavaScript;
    GADOMIDOwner impressionOwner = GADOMIDOwner::JavaScript;
    GADOMIDOwner mediaEventsOwner = GADOMIDOwner::JavaScript;
    // Media type 1 keeps the defaults above: the page's script defines creative and impression and
    // owns both kinds of event, whatever the impression and ad types say. For example, media type
    // 0 with impression type 1 and "native" gives NativeDisplay, OnePixel, a Native impression
    // owner and no media events owner.
    if (mediaType != 1) {
        creativeType = native ? GADOMIDCreativeType::NativeDisplay : GADOMIDCreativeType::HTMLDisplay;
        // Values besides 1 and 2, such as 0 or 3, become Other instead of failing.
        impression = impressionType == 1   ? GADOMIDImpressionType::OnePixel
                     : impressionType == 2 ? GADOMIDImpressionType::BeginToRender
                                           : GADOMIDImpressionType::Other;
        // A Native owner means the SDK itself must report the impression; the reporter reads this
        // owner back to decide whether it needs an events object.
        impressionOwner = native ? GADOMIDOwner::Native : GADOMIDOwner::JavaScript;
        mediaEventsOwner = GADOMIDOwner::None;
    }
    auto configuration = GADOMIDAdSessionConfiguration::make(creativeType, impression, impressionOwner,
                                                             mediaEventsOwner, true);
    if (!configuration.ok()) {
        // Written on failure only, and the caller may pass null if it does not want the reason.
        if (error) *error = configuration.error();
        return nullptr;
    }
    return *configuration;
}

std::shared_ptr<GADOMIDAdSession> GADAdVerification::adSessionForWebViewController(
    const GADWebViewController& controller, int64_t mediaType, const std::optional<std::string>& contentURL,
    int64_t impressionType, const std::string& adType) const {
    const bool native = adType == kGADAdVerificationNativeAdType;
    // The same comparison is made again in sessionConfiguration, so both steps must receive the
    // same ad type or context and configuration would disagree.
    auto context = native ? GADOMIDAdSessionContext::makeJavaScript(partner(), controller.webView(), contentURL, std::nullopt)
                          : GADOMIDAdSessionContext::makeHTML(partner(), controller.webView(), contentURL, std::nullopt);
    if (!context.ok()) {
        GADLogErrorEventWithFormat(controller.context(), "Error while creating OMID session context. Error: %@",
                                   context.error());
        return nullptr;
    }
    platform::Error error;
    // This step does not log by itself; it fills the error, which is logged here where the
    // controller's context is at hand.
    auto configuration = sessionConfiguration(mediaType, impressionType, adType, &error);
    if (!configuration) {
        GADLogErrorEventWithFormat(controller.context(), "Error while creating OMID configuration. Error: %@", error);
        return nullptr;
    }
    auto session = GADOMIDAdSession::make(configuration, *context);
    if (!session.ok()) {
        GADLogErrorEventWithFormat(controller.context(), "Error while creating OMID ad session. Error: %@",
                                   session.error());
        return nullptr;
    }
    return *session;
}

std::shared_ptr<GADOMIDAdEvents> GADAdVerification::adEventsForSession(
    const std::shared_ptr<GADOMIDAdSession>& session) const {
    auto events = GADOMIDAdEvents::make(session);
    if (!events.ok()) {
        // A session brings no web view controller with it, so this error is logged without a
        // context.
        GADLogErrorEventWithFormat(nullptr, "Error while creating OMID ad event. Error: %@", events.error());
        return nullptr;
    }
    return *events;
}
