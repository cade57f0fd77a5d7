/*
 * Answers class-name questions from two sources: a fixed table that maps names to C++ type tests,
 * and a registry that knows classes by name and superclass. The table is consulted first, so its
 * test decides for a name found in both.
 */
#include "ads/native/tracking/GADViewClassNames.h"

#include <functional>
#include <map>
#include <string>

#include "ads/native/media/GADMediaView.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIStackView.h"

using namespace platform;

namespace {

template <typename T>
bool isKind(const UIView& view) {
    return dynamic_cast<const T*>(&view) != nullptr;
}

const std::map<std::string, std::function<bool(const UIView&)>, std::less<>>& builtInClasses() {
    // Allocated once and never freed, so lookups during program shutdown still work. std::less<>
    // lets find and contains take a string_view without building a std::string.
    static const auto* classes = new std::map<std::string, std::function<bool(const UIView&)>, std::less<>>{
        {"UIView", isKind<UIView>},           {"UIImageView", isKind<UIImageView>},
        {"UILabel", isKind<UILabel>},         {"UIControl", isKind<UIControl>},
        {"UIScrollView", isKind<UIScrollView>}, {"UIStackView", isKind<UIStackView>},
        {"GADMediaView", isKind<GADMediaView>}, {"GADWebAdView", isKind<GADWebAdView>},
    };
    return *classes;
}

}  // namespace

bool GADViewClassExists(std::string_view className) {
    return builtInClasses().contains(className) || ClassRegistry::shared().classExists(className);
}

bool GADViewIsKindOfClassNamed(const UIView& view, std::string_view className) {
    if (auto it = builtInClasses().find(className); it != builtInClasses().end()) return it->second(view);
    const auto& registry = ClassRegistry::shared();
    // The view's own class name is what the registry compares; a name it does not know gives
    // false.
    return registry.classExists(className) && registry.isSubclass(view.className(), className);
}
