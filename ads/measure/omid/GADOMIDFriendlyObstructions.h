#pragma once
// The friendly obstructions of a session, in order of addition, each view once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/measure/omid/GADOMIDFriendlyObstruction.h"
#include "platform/foundation/Error.h"

class GADOMIDFriendlyObstructions {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    static constexpr size_t kMaxReasonLength = 50;

    // Checks, in order: a view (1511), a reason of at most 50 letters, digits and spaces (1512),
    // the main thread (1516); a view already listed answers false without an error.
    bool add(const std::shared_ptr<platform::UIView>& view, GADOMIDFriendlyObstructionPurpose purpose,
             const std::optional<std::string>& reason, platform::Error* error);
    void remove(const platform::UIView* view);
    void removeAll();
    size_t indexForView(const platform::UIView* view) const;
    std::vector<std::shared_ptr<GADOMIDFriendlyObstruction>> obstructions() const { return obstructions_; }

    static bool isWellFormedReason(const std::string& reason);

private:
    std::vector<std::shared_ptr<GADOMIDFriendlyObstruction>> obstructions_;
};
