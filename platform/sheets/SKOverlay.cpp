/*
 * Presents a store banner per scene and tracks it in a main-thread list that owns each overlay.
 * presentInScene replaces the scene's current overlay, builds the banner off screen and starts the
 * page load; pageLoaded then either adds the banner to the key window or removes the overlay. A
 * presentation counter ties each load callback to the presentation that began it, and dismissal
 * raises the counter so that late callbacks are dropped.
 */
#include "platform/sheets/SKOverlay.h"

#include <stdexcept>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/sheets/StoreProductPage.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/web/WKWebView.h"

namespace platform {

namespace {
constexpr double kBannerHeight = 96;
constexpr double kRaisedOffset = 50;

struct Presented {
    std::weak_ptr<UIWindowScene> scene;
    std::shared_ptr<SKOverlay> overlay;
};
// The overlays the system keeps, one per scene. Main thread only.
std::vector<Presented>& presented() {
    static std::vector<Presented> list;
    return list;
}

// Entries hold their scene weakly but their overlay strongly, so without this an overlay would
// stay in the list after its scene was destroyed.
void forgetExpiredScenes() {
    auto& list = presented();
    std::erase_if(list, [](const Presented& p) { return p.scene.expired(); });
}

Error storeError(SKErrorCode code, std::string description) {
    return Error::withDescription(SKErrorDomain, static_cast<int>(code), std::move(description));
}
}  // namespace

Value SKOverlayAppConfiguration::additionalValueForKey(const std::string& key) const {
    auto it = additional_.find(key);
    return it == additional_.end() ? Value() : it->second;
}

SKOverlay::SKOverlay(SKOverlayAppConfiguration configuration) : configuration_(std::move(configuration)) {}

SKOverlay::~SKOverlay() {
    if (webView_) webView_->stopLoading();
}

std::shared_ptr<SKOverlay> SKOverlay::overlayInScene(const std::shared_ptr<UIWindowScene>& scene) {
    // Pruning comes first because an expired entry locks to null and would otherwise match a null
    // scene.
    forgetExpiredScenes();
    for (const auto& p : presented())
        if (p.scene.lock() == scene) return p.overlay;
    return nullptr;
}

void SKOverlay::presentInScene(const std::shared_ptr<UIWindowScene>& scene) {
    if (!scene) throw std::invalid_argument("SKOverlay needs a window scene to present in.");
    auto window = scene->keyWindow();
    if (!window) throw std::invalid_argument("SKOverlay needs a key window in its scene.");
    // Presenting an overlay again in the scene that already has it changes nothing, even while its
    // page is still loading.
    if (overlayInScene(scene).get() == this) return;
    // The old entry must go before the new one is added, since overlayInScene returns the first
    // match for a scene.
    dismissOverlayInScene(scene);
    auto self = std::static_pointer_cast<SKOverlay>(shared_from_this());
    presented().push_back({scene, self});
    scene_ = scene;
    // For example, a first presentation sets the counter to 1 and finish remembers 1. Dismissing
    // raises it to 2, so a callback arriving afterwards compares 2 with 1 and does nothing.
    const unsigned presentation = ++presentation_;
    std::weak_ptr<SKOverlay> weak = self;
    auto finish = [weak, presentation](const std::optional<Error>& error) {
        auto overlay = weak.lock();
        if (overlay && overlay->presentation_ == presentation) overlay->pageLoaded(error);
    };
    const CGRect bounds = window->bounds();
    const double bottom = configuration_.position() == SKOverlayPosition::BottomRaised ? kRaisedOffset : 0;
    webView_ = WKWebView::make(CGRectMake(0, 0, bounds.size.width, kBannerHeight));
    // In a window 800 high the banner's top is at 800 - 96 = 704, or at 654 when raised by 50.
    banner_ = std::make_shared<UIView>(
        CGRectMake(0, bounds.size.height - kBannerHeight - bottom, bounds.size.width, kBannerHeight));
    banner_->setBackgroundColor(UIColor::white());
    banner_->addSubview(webView_);
    if (configuration_.userDismissible()) {
        auto close = std::make_shared<UIButton>(UIButtonType::Close, CGRectMake(bounds.size.width - 44, 0, 44, 44));
        close->setAccessibilityIdentifier("Close");
        std::weak_ptr<UIWindowScene> weakScene = scene;
        // The action looks up the scene's overlay when pressed, so it needs to capture neither
        // this overlay nor a strong scene.
        close->addAction(UIControlEventTouchUpInside, [weakScene](UIControl&) {
            if (auto s = weakScene.lock()) dismissOverlayInScene(s);
        });
        banner_->addSubview(close);
    }
    auto item = storeItemIdentifier(Value(configuration_.appIdentifier()));
    if (!item) {
        // The failure is posted rather than called here, so the delegate does not hear it inside
        // presentInScene. It still goes through finish, so a dismissal made in between silences
        // it.
        DispatchQueue::main()->async([finish] {
            finish(storeError(SKErrorCode::OverlayInvalidConfiguration, "The app identifier is not a store item."));
        });
        return;
    }
    pageLoad_ = loadStoreProductPage(webView_, *item, finish);
}

void SKOverlay::pageLoaded(const std::optional<Error>& error) {
    auto scene = scene_.lock();
    if (error || !scene) {
        // removeFromScene drops the list's reference, so this one keeps the overlay alive for the
        // delegate call that follows.
        auto self = std::static_pointer_cast<SKOverlay>(shared_from_this());
        removeFromScene();
        if (auto d = delegate())
            d->storeOverlayDidFailToLoad(*this, error ? *error : storeError(SKErrorCode::Unknown, "The scene went away."));
        return;
    }
    if (auto window = scene->keyWindow()) window->addSubview(banner_);
    if (auto d = delegate()) d->storeOverlayDidFinishPresentation(*this);
}

// Erasing the list entry can release the last owner and destroy this overlay, so the caller must
// hold a reference. The erase comes last because the steps before it use members.
void SKOverlay::removeFromScene() {
    ++presentation_;
    if (webView_) webView_->stopLoading();
    if (banner_) banner_->removeFromSuperview();
    auto& list = presented();
    std::erase_if(list, [this](const Presented& p) { return p.overlay.get() == this; });
}

void SKOverlay::dismissOverlayInScene(const std::shared_ptr<UIWindowScene>& scene) {
    auto overlay = overlayInScene(scene);
    if (!overlay) return;
    overlay->removeFromScene();
    // The strong capture keeps the overlay alive until its delegate has been told, as the list no
    // longer owns it. The delegate is looked up at that time, not when dismissal began.
    DispatchQueue::main()->async([overlay] {
        if (auto d = overlay->delegate()) d->storeOverlayDidFinishDismissal(*overlay);
    });
}

}  // namespace platform
