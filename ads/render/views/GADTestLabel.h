#pragma once
// The badge that marks a test ad: light text on a dark rounded plate with a soft shadow, centred
// at the top of the creative. Its text sits inside fixed insets, which its size includes.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UILabel.h"

inline constexpr const char* kGADTestLabelDefaultText = "Test mode";

class GADTestLabel : public platform::UILabel {
public:
    static constexpr platform::UIEdgeInsets kTextInsets{8, 16, 8, 16};

    GADTestLabel() = default;

    platform::CGRect textDrawingRect(platform::CGRect bounds) const override;
    // The text's size plus the insets; the intrinsic content size follows it.
    platform::CGSize sizeThatFits(platform::CGSize size) const override;
};

// A label showing the text ("Test mode" when none), sized, centred across the host view's bounds
// 4 points below their top, not yet added to a view.
std::shared_ptr<GADTestLabel> GADCreateTestLabel(const std::shared_ptr<platform::UIView>& hostView,
                                                 const std::optional<std::string>& text);
