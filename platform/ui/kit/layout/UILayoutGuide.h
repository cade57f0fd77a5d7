#pragma once
// UILayoutGuide: a rectangle that takes part in constraints without being a view. A view owns
// its guides (UIView::addLayoutGuide); the safe-area guide follows the view's safe-area insets
// and the margins guide its layout margins, both inside the view's bounds; any other guide is
// placed by the constraints that mention it.
// Main thread only.

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/layout/NSLayoutAnchor.h"
#include "platform/util/Geometry.h"

namespace platform {

class UIView;

class UILayoutGuide : public Object, public NSLayoutAnchorProvider {
public:
    enum class Kind { Custom, SafeArea, Margins };

    static std::shared_ptr<UILayoutGuide> make() { return std::make_shared<UILayoutGuide>(); }
    explicit UILayoutGuide(Kind kind = Kind::Custom) : kind_(kind) {}
    ~UILayoutGuide() override;

    std::shared_ptr<UIView> owningView() const { return owningView_.lock(); }
    // In the owning view's coordinates; the zero rectangle without an owner.
    CGRect layoutFrame() const;
    Kind kind() const { return kind_; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    std::string className() const override { return "UILayoutGuide"; }

protected:
    NSLayoutItem anchorItem() const override;

private:
    friend class UIView;
    Kind kind_;
    std::weak_ptr<UIView> owningView_;
    std::string identifier_;
};

}  // namespace platform
