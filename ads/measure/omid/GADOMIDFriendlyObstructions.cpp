/*
 * Keeps a session's obstructions in a list searched by view, so that add can refuse a second entry
 * and remove can find the one to erase.
 */
#include "ads/measure/omid/GADOMIDFriendlyObstructions.h"

#include "ads/measure/omid/GADOMIDError.h"
#include "platform/core/DispatchQueue.h"

bool GADOMIDFriendlyObstructions::isWellFormedReason(const std::string& reason) {
    // The limit counts bytes. Any byte outside ASCII letters, digits and the space fails, so an
    // accented letter in UTF-8 is refused.
    if (reason.empty() || reason.size() > kMaxReasonLength) return false;
    for (unsigned char c : reason) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ') return false;
    }
    return true;
}

bool GADOMIDFriendlyObstructions::add(const std::shared_ptr<platform::UIView>& view,
                                      GADOMIDFriendlyObstructionPurpose purpose, const std::optional<std::string>& reason,
                                      platform::Error* error) {
    if (!view) {
        GADOMIDError::set(error, GADOMIDErrorCode::NilFriendlyObstruction);
        return false;
    }
    // The reason is optional: leaving it out passes, but giving an empty one is an error.
    if (reason && !isWellFormedReason(*reason)) {
        GADOMIDError::set(error, GADOMIDErrorCode::BadObstructionReason);
        return false;
    }
    if (!platform::DispatchQueue::isMainThread()) {
        GADOMIDError::set(error, GADOMIDErrorCode::OffMainThread);
        return false;
    }
    // The error is left untouched here, which is how a caller tells a duplicate from a refused
    // argument. An entry whose view has gone does not match, so it cannot block a new view at the
    // same address.
    if (indexForView(view.get()) != kNotFound) return false;
    obstructions_.push_back(std::make_shared<GADOMIDFriendlyObstruction>(view, purpose, reason));
    return true;
}

void GADOMIDFriendlyObstructions::remove(const platform::UIView* view) {
    const size_t index = indexForView(view);
    if (index != kNotFound) obstructions_.erase(obstructions_.begin() + static_cast<ptrdiff_t>(index));
}

void GADOMIDFriendlyObstructions::removeAll() { obstructions_.clear(); }

size_t GADOMIDFriendlyObstructions::indexForView(const platform::UIView* view) const {
    for (size_t i = 0; i < obstructions_.size(); ++i)
        if (obstructions_[i]->isView(view)) return i;
    return kNotFound;
}
