#pragma once
// The label that marks a test ad: small white text on a dark band at the top of the creative.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UILabel.h"

inline constexpr const char* kGADTestLabelDefaultText = "Test mode";

class GADTestLabel : public platform::UILabel {
public:
    explicit GADTestLabel(const std::string& text);
};

// A label for the web view showing the text ("Test mode" when none), not yet added to a view.
std::shared_ptr<GADTestLabel> GADCreateTestLabel(const std::shared_ptr<platform::UIView>& webView,
                                                 const std::optional<std::string>& text);
