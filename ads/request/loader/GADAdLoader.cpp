/*
 * Takes an ad request, or a ready response string, through one load and hands the results to the
 * delegate. Both entry points take the in-progress flag, build a targeting object and pass it
 * through loadRequestWithTarget, which adds the signals and starts the ad source. The source's
 * completion returns to the main thread, where the flag is cleared, internal ads are turned into
 * public ones and delivered, errors follow and a finish call closes the load. The delegate must be
 * set before loadRequest, since it also supplies format identifiers and banner sizes. Deferred
 * work holds the loader weakly, so nothing is delivered once it is gone.
 */
#include "ads/request/loader/GADAdLoader.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/app/GADApplication.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/VUZBannerView.h"
#include "ads/request/load/GADAdLoaderOptions.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/loader/GADAdLoaderAdTypes.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

// Gives the protocol name for the refusal message in setDelegate, and null for a type that demands
// none. conforms relies on that null to accept unknown types, so a type added here needs a
// matching cast there too.
const char* requiredProtocol(const std::string& adType) {
    if (adType == kGADAdLoaderAdTypeNative) return kGADNativeAdLoaderDelegateProtocol;
    if (adType == kGADAdLoaderAdTypeCustomNative) return kGADCustomNativeAdLoaderDelegateProtocol;
    if (adType == kGADAdLoaderAdTypeBanner) return kVUZBannerAdLoaderDelegateProtocol;
    return nullptr;
}

// Tests the delegate's dynamic type, so a class must really derive from the protocol class; having
// methods of the same name is not enough. A delegate for a loader of "-1" and "6" has to pass both
// casts.
bool conforms(GADAdLoaderDelegate& delegate, const std::string& adType) {
    if (adType == kGADAdLoaderAdTypeNative) return dynamic_cast<GADNativeAdLoaderDelegate*>(&delegate) != nullptr;
    if (adType == kGADAdLoaderAdTypeCustomNative) {
        return dynamic_cast<GADCustomNativeAdLoaderDelegate*>(&delegate) != nullptr;
    }
    if (adType == kGADAdLoaderAdTypeBanner) return dynamic_cast<VUZBannerAdLoaderDelegate*>(&delegate) != nullptr;
    // Another type asks conformance to no protocol, which nothing fails.
    return requiredProtocol(adType) == nullptr;
}

std::string delegateClassName(const GADAdLoaderDelegate& delegate) {
    return platform::classNameForType(typeid(delegate));
}

}  // namespace

std::shared_ptr<GADAdLoader> GADAdLoader::make(std::string adUnitID,
                                               const std::shared_ptr<platform::UIViewController>& rootViewController,
                                               const std::vector<std::string>& adTypes,
                                               const std::optional<GADRequest::Options>& options) {
    // Native ads are later created from a class name through the class registry, so both public
    // classes are registered before a load can start.
    GADNativeAd::registerClass();
    GADCustomNativeAd::registerClass();
    std::shared_ptr<GADAdLoader> loader(new GADAdLoader());
    loader->adUnitID_ = std::move(adUnitID);
    // The set drops duplicates and sorts the types: "6", "6", "-1" become "-1", "6".
    loader->adTypes_ = std::set<std::string>(adTypes.begin(), adTypes.end());
    if (options) {
        // Each option is copied, so the caller can change its own objects afterwards without
        // affecting this loader. Null entries are dropped, and a missing list stays distinct from
        // an empty one.
        GADRequest::Options copies;
        for (const auto& option : *options) {
            if (option) copies.push_back(option->copy());
        }
        loader->adOptions_ = std::move(copies);
    }
    // The loader owns the source, so the source gets only a weak pointer back; a strong one would
    // form a cycle and the destructor would never run. The loader must already be held by a
    // shared_ptr at this point.
    loader->adSource_ = GADAdSource::make(std::weak_ptr<GADAdSourceDelegate>(loader));
    loader->rootViewController_ = rootViewController;
    return loader;
}

GADAdLoader::~GADAdLoader() {
    if (adSource_) adSource_->invalidateAndCancel();
}

// Accepts a delegate only if it conforms to the protocol of each requested type. The first type
// that fails ends the call before the assignment, so a refused delegate leaves the previous one in
// place. Null clears the delegate without checks.
void GADAdLoader::setDelegate(const std::shared_ptr<GADAdLoaderDelegate>& delegate) {
    if (delegate == delegate_.lock()) return;
    if (!delegate) {
        delegate_.reset();
        return;
    }
    for (const auto& adType : adTypes_) {
        if (conforms(*delegate, adType)) continue;
        // Building a string from null is undefined behaviour, but this line is reached only for
        // types that have a protocol, because conforms returns true for the others.
        const std::string protocol = requiredProtocol(adType);
        const auto error = GADErrorWithCode(
            12, GADStringWithFormat("Delegate does not conform to the required protocol, %@. Add %@ to %@'s protocol list.",
                                    protocol, protocol, delegateClassName(*delegate)));
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> %@", error.localizedDescription());
        return;
    }
    delegate_ = delegate;
}

bool GADAdLoader::isLoading() const {
    GADLogPublicAPICall("-[GADAdLoader isLoading]", nullptr);
    return isLoading_.load();
}

void GADAdLoader::loadRequest(std::shared_ptr<GADRequest> request) {
    // Without a delegate there is nobody to report to, so the call ends with a console line and
    // the in-progress flag is not touched.
    if (!delegate()) {
        GADLogger::sharedInstance().logFeature(
            "", "error",
            "<Zivire> GADAdLoader's delegate is currently set to nil. Please ensure that the delegate is set before "
            "initiating ad requests.");
        return;
    }
    platform::Error preflightError;
    // Runs before the flag is taken, so a request turned down here has nothing to release and does
    // not disturb a load already running. The error is still delivered asynchronously, after
    // loadRequest has returned.
    if (!GADCanLoadAdWithRequest(request ? request->adString() : std::nullopt, &preflightError)) {
        asyncOnMainQueue([preflightError](GADAdLoader& loader) { loader.failedToReceiveAdWithError(preflightError); });
        return;
    }
    if (!didSetRequestLoadingInProgress()) return;
    if (!request) request = std::make_shared<GADRequest>();
    // The loader's values only fill gaps: ad types when none are set, options when they are
    // missing or empty. They are written to the caller's own request object. Loader types "-1" and
    // "6" become "banner" and "native".
    if (!request->adTypes()) request->setAdTypes(GADAdTypeNamesForAdLoaderTypes(adTypes_));
    if (!request->adOptions() || request->adOptions()->empty()) request->setAdOptions(adOptions_);
    loadRequestWithTarget(GADTargeting::make(request, adUnitID_, rootViewController_.lock(), adTypes_));
}

void GADAdLoader::loadWithAdResponseString(const std::string& adResponseString) {
    // The flag is taken before the string is parsed, so an invalid string counts as a started load
    // and has to release the flag itself below.
    if (!didSetRequestLoadingInProgress()) return;
    auto targeting = GADTargeting::makeWithAdResponseString(adResponseString);
    if (!targeting->adInfo()) {
        // The load ends here, so it must leave the loader ready for the next one.
        asyncOnMainQueue([](GADAdLoader& loader) {
            // Cleared before the delegate is called, so that the delegate can start a new load
            // from inside the error callback.
            loader.requestInProgress_.clear();
            loader.isLoading_.store(false);
            loader.failedToReceiveAdWithError(
                GADErrorWithCode(21, "The ad string could not be loaded because it was invalid."));
            loader.finishLoading();
        });
        return;
    }
    loadRequestWithTarget(targeting);
}

// Claims the loader for one load and returns whether the caller may go on. A true result obliges
// the caller to see that requestInProgress_ and isLoading_ are cleared later; otherwise each
// further load is refused.
bool GADAdLoader::didSetRequestLoadingInProgress() {
    // test_and_set returns the old value, so of two simultaneous calls exactly one sees false and
    // proceeds. The refused call gets its own error and finish call, but leaves the flag alone
    // because it belongs to the running load.
    if (requestInProgress_.test_and_set()) {
        const auto error = GADInternalErrorWithCode(0);
        asyncOnMainQueue([error](GADAdLoader& loader) {
            loader.failedToReceiveAdWithError(error);
            loader.finishLoading();
        });
        return false;
    }
    // A separate flag serves isLoading(), since querying requestInProgress_ with test_and_set
    // would also claim it.
    isLoading_.store(true);
    return true;
}

void GADAdLoader::loadRequestWithTarget(const std::shared_ptr<GADTargeting>& targeting) {
    // The signals must be in the targeting before the source receives it.
    updateTargeting(targeting);
    if (GADSettings::sharedInstance()->boolForKey("enable_native_js_preload")) {
        // The empty callback ignores the result; the load below does not wait for it.
        GADJSContextController::sharedInstance()->asyncNativeAdContext([](auto&&...) {});
    }
    std::weak_ptr<GADAdLoader> weakLoader = weak_from_this();
    adSource_->loadAdsWithTargeting(targeting, [weakLoader](std::optional<GADAds> ads, GADErrors errors,
                                                            std::shared_ptr<const GADResponseInfo> responseInfo) {
        // Flags, delegate calls and notifications are handled on the main thread, whichever thread
        // the source completes on. The loader is locked only there, so one destroyed in the
        // meantime is skipped.
        GADRunOnMainThread([weakLoader, ads = std::move(ads), errors = std::move(errors), responseInfo] {
            if (auto loader = weakLoader.lock()) loader->adSourceDidLoadAds(ads, errors, responseInfo);
        });
    });
}

// Adds only the signals that fit the loader's types. The delegate is asked for identifiers and
// sizes anew at each load, so its answers may change between loads; no answer is passed on as an
// empty array.
void GADAdLoader::updateTargeting(const std::shared_ptr<GADTargeting>& targeting) {
    GADAddNativeTemplatesSignalSource(*targeting, adTypes_);
    if (adTypes_.count(kGADAdLoaderAdTypeCustomNative)) {
        platform::Value::Array identifiers;
        for (const auto& identifier : customFormatIDs().value_or(std::vector<std::string>{})) {
            identifiers.emplace_back(identifier);
        }
        GADAddCustomTemplateIDsSignalSource(*targeting, identifiers);
    }
    if (adTypes_.count(kGADAdLoaderAdTypeBanner)) {
        GADAddValidAdSizesSignalSource(targeting, validAdSizes().value_or(platform::Value::Array{}));
    }
    if (adTypes_.count(kGADAdLoaderAdTypeNative)) GADAddNativeAdSettingsSignalSource(*targeting);
    GADAddCommonSignalSources(targeting);
}

std::optional<platform::Value::Array> GADAdLoader::validAdSizes() {
    auto banner = std::dynamic_pointer_cast<VUZBannerAdLoaderDelegate>(delegate());
    if (!banner) return std::nullopt;
    return banner->validBannerSizesForAdLoader(*this);
}

std::optional<std::vector<std::string>> GADAdLoader::customFormatIDs() {
    auto custom = std::dynamic_pointer_cast<GADCustomNativeAdLoaderDelegate>(delegate());
    if (!custom) return std::nullopt;
    return custom->customNativeAdFormatIDsForAdLoader(*this);
}

// Lets the source ask whether a load may go ahead; error is set only when the answer is false. An
// ad count of 0 is refused while 1 passes, and a loader made without ad types is refused here
// rather than in make.
bool GADAdLoader::adSourceShouldLoadRequest(const GADAdSource&, const GADTargeting& targeting,
                                            std::optional<platform::Error>& error) {
    for (const auto& option : targeting.adOptions().value_or(GADRequest::Options{})) {
        auto multiple = std::dynamic_pointer_cast<GADMultipleAdsAdLoaderOptions>(option);
        if (multiple && multiple->numberOfAds() < 1) {
            error = GADErrorWithCode(0, "Requested ad count must be positive.");
            return false;
        }
    }
    if (adTypes_.empty()) {
        error = GADErrorWithCode(0, "Must specify at least one ad type.");
        return false;
    }
    return true;
}

void GADAdLoader::adSourceDidLoadAds(const std::optional<GADAds>& ads, const GADErrors& errors,
                                     const std::shared_ptr<const GADResponseInfo>& responseInfo) {
    // Released before the delegate calls below, so a delegate may start the next load as soon as
    // it receives an ad.
    requestInProgress_.clear();
    isLoading_.store(false);
    // One ad that cannot be converted does not stop the rest. With two ads, the second
    // unsupported, and one source error, the delegate gets one ad, two failures and then one
    // finish call.
    for (const auto& internalAd : ads.value_or(GADAds{})) {
        std::optional<platform::Error> error;
        auto publicAd = publicAdFromInternalAd(internalAd, responseInfo, error);
        if (publicAd) receivePublicAd(publicAd);
        if (error) {
            failedToReceiveAdWithError(*error);
            continue;
        }
        if (std::dynamic_pointer_cast<GADCustomNativeAd>(publicAd)) {
            GADPostNotification(kGADAdAttachedFormatDid, internalAd,
                                platform::Value::Dictionary{{"skipStartingAdSession", platform::Value(true)}});
        } else {
            // Posted for the internal ad, after the delegate has received the public one. Ads that
            // failed conversion never get this far.
            GADPostNotification(kGADAdAttachedFormatDid, internalAd);
        }
    }
    for (const auto& error : errors) failedToReceiveAdWithError(error);
    finishLoading();
}

// Wraps an internal ad in the public object the application sees, trying banner first and then
// native. Returns null with error set when neither fits.
std::shared_ptr<platform::Object> GADAdLoader::publicAdFromInternalAd(
    const std::shared_ptr<platform::Object>& internalAd, const std::shared_ptr<const GADResponseInfo>& responseInfo,
    std::optional<platform::Error>& error) {
    if (auto bannerAd = std::dynamic_pointer_cast<GADBannerAd>(internalAd)) {
        // A banner takes its size from its view's current frame, or zero without a view. A 320 by
        // 50 frame goes through GADAdSizeFromCGSize, while a fluid ad keeps the raw size with the
        // fluid flag.
        const platform::CGSize size = bannerAd->adView() ? bannerAd->adView()->frame().size : platform::CGSize{};
        const GADAdSize adSize =
            bannerAd->isFluid() ? GADAdSize{size, kGADAdSizeFlagFluid} : GADAdSizeFromCGSize(size.width, size.height);
        auto view = VUZBannerView::makeWithAd(adSize, bannerAd, responseInfo);
        view->setRootViewController(rootViewController_.lock());
        view->setValidAdSizes(validAdSizes().value_or(platform::Value::Array{}));
        return view;
    }
    if (auto nativeAd = std::dynamic_pointer_cast<GADInternalNativeAd>(internalAd)) {
        auto publicAd = platform::ClassRegistry::shared().create(nativeAd->publicAdClass());
        // An internal native ad whose class name yields no GADPublicNativeAd falls through to the
        // error below, like an unknown ad type.
        if (auto native = std::dynamic_pointer_cast<GADPublicNativeAd>(publicAd)) {
            native->initWithInternalNativeAd(nativeAd, responseInfo);
            native->setRootViewController(rootViewController_.lock());
            return native;
        }
    }
    GADLogErrorEventWithFormat(nullptr, "Invalid ad type returned to for GADAdLoader request. Ad: %@",
                               internalAd ? internalAd->className() : std::string("(null)"));
    error = GADErrorWithCode(11, "Failed to create public ad: ad type not supported");
    return nullptr;
}

// Picks the delegate method by the public ad's type. The delegate is cast again because it is held
// weakly and may have gone since the load began; then the ad is dropped silently.
void GADAdLoader::receivePublicAd(const std::shared_ptr<platform::Object>& ad) {
    auto currentDelegate = delegate();
    if (auto banner = std::dynamic_pointer_cast<VUZBannerView>(ad)) {
        if (auto receiver = std::dynamic_pointer_cast<VUZBannerAdLoaderDelegate>(currentDelegate)) {
            receiver->adLoaderDidReceiveVUZBannerView(*this, banner);
        }
    } else if (auto custom = std::dynamic_pointer_cast<GADCustomNativeAd>(ad)) {
        // Posted before the delegate gets the ad, and whether or not a delegate is still there to
        // take it.
        if (custom->internalNativeAd() && custom->internalNativeAd()->hasInternalMediaContent()) {
            GADPostNotification(kGADNativeAdStartMeasurementDid, custom->internalNativeAd());
        }
        if (auto receiver = std::dynamic_pointer_cast<GADCustomNativeAdLoaderDelegate>(currentDelegate)) {
            receiver->adLoaderDidReceiveCustomNativeAd(*this, custom);
        }
    } else if (auto native = std::dynamic_pointer_cast<GADNativeAd>(ad)) {
        if (auto receiver = std::dynamic_pointer_cast<GADNativeAdLoaderDelegate>(currentDelegate)) {
            receiver->adLoaderDidReceiveNativeAd(*this, native);
        }
    }
}

// Converts the error to its public copy before the delegate sees it; if there is no copy or no
// delegate, nothing is reported.
void GADAdLoader::failedToReceiveAdWithError(const platform::Error& error) {
    auto publicError = GADPublicErrorCopyFromError(error);
    if (auto currentDelegate = delegate(); currentDelegate && publicError) {
        currentDelegate->adLoaderDidFailToReceiveAdWithError(*this, *publicError);
    }
}

// The finish method is optional, so the delegate is asked first whether it implements it. Callers
// run this last, after the ads and errors.
void GADAdLoader::finishLoading() {
    auto currentDelegate = delegate();
    if (!currentDelegate || !currentDelegate->respondsToDidFinishLoading()) return;
    GADLogPublicAPICall("-[GADAdLoader adLoaderDidFinishLoading:]", nullptr);
    currentDelegate->adLoaderDidFinishLoading(*this);
}

void GADAdLoader::asyncOnMainQueue(std::function<void(GADAdLoader&)> block) {
    std::weak_ptr<GADAdLoader> weakLoader = weak_from_this();
    platform::DispatchQueue::main()->async([weakLoader, block = std::move(block)] {
        if (auto loader = weakLoader.lock()) block(*loader);
    });
}
