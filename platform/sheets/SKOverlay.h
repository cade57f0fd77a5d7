#pragma once
// The store's app overlay: a banner at the bottom of a scene's key window showing an app's
// product page (see StoreProductPage.h), with a Close button when the user may dismiss it.
//
// Contract:
//  - presentInScene throws std::invalid_argument when there is no scene or the scene has no
//    key window to show the banner in. Otherwise the system keeps the overlay (callers may
//    hold it weakly) until it is dismissed, and the page loads: loaded, the banner appears and
//    the delegate hears storeOverlayDidFinishPresentation; failed (an app identifier that is
//    not a number gives SKErrorDomain OverlayInvalidConfiguration), it hears
//    storeOverlayDidFailToLoad and the system lets the overlay go.
//  - One overlay per scene: presenting another first dismisses the one there.
//  - dismissOverlayInScene (or Close) removes the scene's overlay, shown or still loading; its
//    delegate hears storeOverlayDidFinishDismissal on the next main-run-loop turn. Nothing
//    happens when the scene has none.
//  - Callbacks run on the main thread, never from inside the call that caused them. The
//    delegate is held weakly. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

class SKOverlay;
class UIView;
class UIWindowScene;
class WKNavigationDelegate;
class WKWebView;

enum class SKOverlayPosition { Bottom = 0, BottomRaised = 1 };

class SKOverlayAppConfiguration {
public:
    SKOverlayAppConfiguration(std::string appIdentifier, SKOverlayPosition position)
        : appIdentifier_(std::move(appIdentifier)), position_(position) {}

    const std::string& appIdentifier() const { return appIdentifier_; }
    SKOverlayPosition position() const { return position_; }
    const std::optional<std::string>& customProductPageIdentifier() const { return customProductPage_; }
    void setCustomProductPageIdentifier(std::optional<std::string> identifier) { customProductPage_ = std::move(identifier); }
    bool userDismissible() const { return userDismissible_; }
    void setUserDismissible(bool dismissible) { userDismissible_ = dismissible; }
    void setAdditionalValue(Value value, const std::string& key) { additional_[key] = std::move(value); }
    // Null when not set.
    Value additionalValueForKey(const std::string& key) const;
    const Value::Dictionary& additionalValues() const { return additional_; }

private:
    std::string appIdentifier_;
    SKOverlayPosition position_;
    std::optional<std::string> customProductPage_;
    bool userDismissible_ = true;
    Value::Dictionary additional_;
};

class SKOverlayDelegate {
public:
    virtual ~SKOverlayDelegate() = default;
    virtual void storeOverlayDidFailToLoad(SKOverlay& overlay, const Error& error) {}
    virtual void storeOverlayDidFinishPresentation(SKOverlay& overlay) {}
    virtual void storeOverlayDidFinishDismissal(SKOverlay& overlay) {}
};

class SKOverlay : public Object {
public:
    static constexpr const char* kClassName = "SKOverlay";

    explicit SKOverlay(SKOverlayAppConfiguration configuration);
    ~SKOverlay() override;

    const SKOverlayAppConfiguration& configuration() const { return configuration_; }
    std::shared_ptr<SKOverlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SKOverlayDelegate> d) { delegate_ = std::move(d); }

    void presentInScene(const std::shared_ptr<UIWindowScene>& scene);
    static void dismissOverlayInScene(const std::shared_ptr<UIWindowScene>& scene);

    // The overlay the system keeps for `scene`, if any.
    static std::shared_ptr<SKOverlay> overlayInScene(const std::shared_ptr<UIWindowScene>& scene);
    // The banner while it is shown.
    const std::shared_ptr<UIView>& banner() const { return banner_; }

private:
    void pageLoaded(const std::optional<Error>& error);
    void removeFromScene();

    SKOverlayAppConfiguration configuration_;
    std::weak_ptr<SKOverlayDelegate> delegate_;
    std::weak_ptr<UIWindowScene> scene_;
    std::shared_ptr<WKWebView> webView_;
    std::shared_ptr<WKNavigationDelegate> pageLoad_;
    std::shared_ptr<UIView> banner_;
    unsigned presentation_ = 0;
};

}  // namespace platform
