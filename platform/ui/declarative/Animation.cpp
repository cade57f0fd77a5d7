#include "platform/ui/declarative/Animation.h"

#include <vector>

namespace platform::declarative {

namespace {
std::vector<Animation>& stack() {
    static std::vector<Animation> s;
    return s;
}
}  // namespace

void withAnimation(const Animation& animation, const std::function<void()>& body) {
    stack().push_back(animation);
    if (body) body();
    stack().pop_back();
}

std::optional<Animation> currentTransactionAnimation() {
    if (stack().empty()) return std::nullopt;
    return stack().back();
}

}  // namespace platform::declarative
