#pragma once
// A view over the ad that the measurement should not count as hiding it (the close button, the
// media controls), with why it is there.

#include <memory>
#include <optional>
#include <string>

namespace platform {
class UIView;
}

enum class GADOMIDFriendlyObstructionPurpose : unsigned { MediaControls = 0, CloseAd = 1, NotVisible = 2, Other = 3 };

// "MEDIA_CONTROLS", "CLOSE_AD", "NOT_VISIBLE", "OTHER"; nullptr for another number.
const char* GADOMIDFriendlyObstructionPurposeString(GADOMIDFriendlyObstructionPurpose purpose);

class GADOMIDFriendlyObstruction {
public:
    GADOMIDFriendlyObstruction(const std::shared_ptr<platform::UIView>& view, GADOMIDFriendlyObstructionPurpose purpose,
                               std::optional<std::string> detailedReason);

    std::shared_ptr<platform::UIView> obstructionView() const { return view_.lock(); }
    bool isView(const platform::UIView* view) const;
    // The view's class name when it was registered.
    const std::string& obstructionViewClass() const { return viewClass_; }
    GADOMIDFriendlyObstructionPurpose purpose() const { return purpose_; }
    const std::optional<std::string>& detailedReason() const { return detailedReason_; }

private:
    std::weak_ptr<platform::UIView> view_;
    const platform::UIView* identity_;
    std::string viewClass_;
    GADOMIDFriendlyObstructionPurpose purpose_;
    std::optional<std::string> detailedReason_;
};
