/*
 * Shows a native ad's HTML media in a web ad view sized from the media configuration. A load hops
 * to the main queue, hands the completion to beginLoad, checks the HTML, creates the view and
 * passes the page's outcome to pageDidLoadWithError. The ad configuration only decides whether the
 * media counts as video; the HTML, base URL and size come from mediaConfiguration_.
 */
#include "ads/video/media/GADHTMLMediaContent.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"

using namespace platform;

std::shared_ptr<GADHTMLMediaContent> GADHTMLMediaContent::make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                               Value::Dictionary adConfiguration,
                                                               Value::Dictionary mediaConfiguration) {
    return std::shared_ptr<GADHTMLMediaContent>(
        new GADHTMLMediaContent(ad, std::move(adConfiguration), std::move(mediaConfiguration)));
}

GADHTMLMediaContent::GADHTMLMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, Value::Dictionary adConfiguration,
                                         Value::Dictionary mediaConfiguration)
    : GADWebMediaContent(ad, std::move(adConfiguration)), mediaConfiguration_(std::move(mediaConfiguration)) {}

// Only presence and type count, so an empty "video" dictionary still makes this true.
bool GADHTMLMediaContent::isVideo() const {
    return GADObjectForKeyOfClass(&adConfiguration(), "video", Value::Type::Dictionary) != nullptr;
}

void GADHTMLMediaContent::loadMediaContentWithCompletionHandler(Completion completion) {
    std::weak_ptr<GADHTMLMediaContent> weakSelf = std::static_pointer_cast<GADHTMLMediaContent>(shared_from_this());
    DispatchQueue::main()->async([weakSelf, completion = std::move(completion)]() mutable {
        // A content released before this block runs loads nothing, and its completion is not
        // called.
        auto self = weakSelf.lock();
        if (!self) return;
        self->beginLoad(std::move(completion));
        self->createAndLoadAdView();
    });
}

void GADHTMLMediaContent::createAndLoadAdView() {
    // An absent value or one of another type ends the load. beginLoad has already run, so the
    // error goes through finishLoadingWithError. An empty string passes this check.
    const Value* html = GADObjectForKeyOfClass(&mediaConfiguration_, "html", Value::Type::String);
    if (!html) {
        finishLoadingWithError(GADInternalErrorWithCode(
            GADInternalErrorGeneral, "Attempted to load HTML media content but an HTML string was not specified."));
        return;
    }
    const CGSize size = intrinsicContentSize();
    // Stays unset for media without video, so createAdView can tell the two cases apart.
    std::optional<Value::Dictionary> activeView;
    if (isVideo()) activeView = Value::Dictionary{{"html_media_content", Value(int64_t(1))}};
    if (!createAdView(CGRectMake(0, 0, size.width, size.height), std::move(activeView), true)) return;
    // The base URL is optional: without a "base_url" string the page is loaded with none, and the
    // load goes on.
    std::optional<URL> baseURL;
    if (const Value* base = GADObjectForKeyOfClass(&mediaConfiguration_, "base_url", Value::Type::String)) {
        baseURL = URL::fromString(base->stringValue());
    }
    std::weak_ptr<GADHTMLMediaContent> weakSelf = std::static_pointer_cast<GADHTMLMediaContent>(shared_from_this());
    adView()->loadHTMLString(html->stringValue(), baseURL, [weakSelf](std::optional<Error> error) {
        if (auto self = weakSelf.lock()) self->pageDidLoadWithError(error);
    });
}

CGSize GADHTMLMediaContent::intrinsicContentSize() const {
    return CGSizeMake(GADDoubleForKey(&mediaConfiguration_, "width", 0), GADDoubleForKey(&mediaConfiguration_, "height", 0));
}

// A size of 300 by 250 gives 1.2. A missing or zero height gives 0 instead of a division by zero.
double GADHTMLMediaContent::aspectRatio() const {
    const CGSize size = intrinsicContentSize();
    return size.height > 0 ? size.width / size.height : 0;
}
