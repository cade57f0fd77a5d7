#pragma once
// Whether a view is of a class given by name, as a server names view classes ("UIImageView",
// "GADMediaView"): the platform's view classes by their own names, and any class registered
// by name with its superclasses.

#include <string_view>

namespace platform {
class UIView;
}

// True when the class exists and the view is of it or of a subclass.
bool GADViewIsKindOfClassNamed(const platform::UIView& view, std::string_view className);
// The class is known by that name.
bool GADViewClassExists(std::string_view className);
