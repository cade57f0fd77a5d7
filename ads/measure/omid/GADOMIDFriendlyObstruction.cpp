/*
 * Ties an obstruction to its view without keeping the view alive, and copies the class name at
 * construction so that it can still be reported once the view has gone.
 */
#include "ads/measure/omid/GADOMIDFriendlyObstruction.h"

#include "platform/ui/kit/UIView.h"

const char* GADOMIDFriendlyObstructionPurposeString(GADOMIDFriendlyObstructionPurpose purpose) {
    switch (purpose) {
        case GADOMIDFriendlyObstructionPurpose::MediaControls: return "MEDIA_CONTROLS";
        case GADOMIDFriendlyObstructionPurpose::CloseAd: return "CLOSE_AD";
        case GADOMIDFriendlyObstructionPurpose::NotVisible: return "NOT_VISIBLE";
        case GADOMIDFriendlyObstructionPurpose::Other: return "OTHER";
    }
    // Reached only when a number outside the four values was cast to the enum.
    return nullptr;
}

// A null view is tolerated: the class name stays empty and isView then matches nothing.
GADOMIDFriendlyObstruction::GADOMIDFriendlyObstruction(const std::shared_ptr<platform::UIView>& view,
                                                       GADOMIDFriendlyObstructionPurpose purpose,
                                                       std::optional<std::string> detailedReason)
    : view_(view),
      identity_(view.get()),
      viewClass_(view ? view->className() : std::string()),
      purpose_(purpose),
      detailedReason_(std::move(detailedReason)) {}

// A view that is gone matches nothing, even if another view now has its address.
bool GADOMIDFriendlyObstruction::isView(const platform::UIView* view) const {
    return view && view == identity_ && !view_.expired();
}
