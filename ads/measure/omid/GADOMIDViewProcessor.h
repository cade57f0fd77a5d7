#pragma once
// Turns a view into its node of the view state: its bounds in screen coordinates and its
// clipping; and lists its children, in z order when asked.

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

namespace platform {
class UIView;
class UIWindow;
}  // namespace platform

class GADOMIDViewProcessor {
public:
    virtual ~GADOMIDViewProcessor() = default;

    // A zero frame without clipping for a missing view.
    platform::Value stateForView(const platform::UIView* view) const;
    // Subviews in order of z position (lowest first), keeping subview order within one z.
    static std::vector<std::shared_ptr<platform::UIView>> orderedChildrenForView(const platform::UIView& view);
    virtual const GADOMIDViewProcessor& processorForChildren() const { return *this; }

protected:
    // The node's frame in its window's coordinates.
    virtual platform::CGRect frameInWindowSystemForView(const platform::UIView& view) const;
    // Where the view's window sits on the screen.
    virtual platform::CGPoint windowOriginForView(const platform::UIView& view) const;
};

// A window's node: the window's own bounds; its children are walked by the view processor.
class GADOMIDWindowProcessor : public GADOMIDViewProcessor {
public:
    explicit GADOMIDWindowProcessor(const GADOMIDViewProcessor& viewProcessor) : viewProcessor_(viewProcessor) {}
    const GADOMIDViewProcessor& processorForChildren() const override { return viewProcessor_; }

protected:
    platform::CGRect frameInWindowSystemForView(const platform::UIView& view) const override;
    platform::CGPoint windowOriginForView(const platform::UIView& view) const override;

private:
    const GADOMIDViewProcessor& viewProcessor_;
};
