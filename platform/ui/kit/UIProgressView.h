#pragma once
// UIProgressView: a track with a fill from the leading edge to `progress` (0 to 1) of the
// width. setProgress(p, animated) moves the fill inside a 0.25 s view animation, so that a
// surrounding CATransaction's completion runs when the fill arrives. Intrinsic height: 4 points
// for the default style, 2.5 for the bar style.
// Main thread only.

#include <memory>
#include <optional>

#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIProgressViewStyle { Default = 0, Bar = 1 };

class UIProgressView : public UIView {
public:
    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyle::Default);

    UIProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(UIProgressViewStyle style);
    float progress() const { return progress_; }
    // Values outside 0...1 are pinned; NaN is 0.
    void setProgress(float progress, bool animated = false);
    std::optional<UIColor> progressTintColor() const { return fill_->backgroundColor(); }
    void setProgressTintColor(std::optional<UIColor> color);
    std::optional<UIColor> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<UIColor> color);
    // The view that shows the progress.
    const std::shared_ptr<UIView>& fillView() const { return fill_; }

    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    void placeFill();

    UIProgressViewStyle style_;
    float progress_ = 0;
    std::shared_ptr<UIView> fill_;
    std::optional<UIColor> trackTint_;
};

}  // namespace platform
