#pragma once
// Presentation controllers: what a presented controller's frame is, by style.
//  - Sheets (page sheet, form sheet and automatic on the phone; popovers on the phone adapt to
//    sheets): the large detent starts 10 points below the top safe-area inset and reaches the
//    bottom of the window; the medium detent is half the window's height, at the bottom. The
//    selected detent (default: the largest allowed) decides.
//  - On the pad, page and form sheets are 540 x 620 points, centred (clamped to the window).
//  - Popovers on the pad: preferredContentSize (default 320 x 480), centred on the source
//    rectangle (in the source view, converted to the window) and kept inside the window.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/util/Geometry.h"

namespace platform {

class UIViewController;
class UIView;

class UIPresentationController {
public:
    virtual ~UIPresentationController() = default;
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_.lock(); }
    // The frame of the presented view in a window of the given bounds and safe-area insets.
    virtual CGRect frameOfPresentedViewInContainer(CGRect container, UIEdgeInsets safeArea) const;

protected:
    friend class UIViewController;
    std::weak_ptr<UIViewController> presented_;
};

enum class UISheetDetent { Medium, Large };
inline const char* identifierOfDetent(UISheetDetent d) { return d == UISheetDetent::Medium ? "medium" : "large"; }

class UISheetPresentationController : public UIPresentationController {
public:
    const std::vector<UISheetDetent>& detents() const { return detents_; }
    void setDetents(std::vector<UISheetDetent> detents);
    // The selected detent: the largest allowed one unless chosen.
    UISheetDetent selectedDetent() const;
    void setSelectedDetent(std::optional<UISheetDetent> detent) { selected_ = detent; }
    bool prefersGrabberVisible() const { return grabber_; }
    void setPrefersGrabberVisible(bool v) { grabber_ = v; }
    // Pad sheets are centred cards.
    bool isPadCard() const { return padCard_; }
    void setPadCard(bool v) { padCard_ = v; }
    CGRect frameOfPresentedViewInContainer(CGRect container, UIEdgeInsets safeArea) const override;

private:
    std::vector<UISheetDetent> detents_{UISheetDetent::Large};
    std::optional<UISheetDetent> selected_;
    bool grabber_ = false;
    bool padCard_ = false;
};

using UIPopoverArrowDirection = unsigned long;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUp = 1;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionDown = 2;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionLeft = 4;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionRight = 8;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionAny = 15;

class UIPopoverPresentationController : public UIPresentationController {
public:
    std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<UIView>& v) { sourceView_ = v; }
    CGRect sourceRect() const { return sourceRect_; }
    void setSourceRect(CGRect r) { sourceRect_ = r; }
    UIPopoverArrowDirection permittedArrowDirections() const { return arrows_; }
    void setPermittedArrowDirections(UIPopoverArrowDirection d) { arrows_ = d; }
    CGRect frameOfPresentedViewInContainer(CGRect container, UIEdgeInsets safeArea) const override;

private:
    std::weak_ptr<UIView> sourceView_;
    CGRect sourceRect_{};
    UIPopoverArrowDirection arrows_ = UIPopoverArrowDirectionAny;
};

}  // namespace platform
