#include "platform/ui/kit/UIFont.h"

#include <cmath>

namespace platform {

UIFont UIFont::systemFontOfSize(double size, UIFontWeight weight) {
    const bool bold = weight >= UIFontWeight::Semibold;
    return UIFont(bold ? "System-Bold" : "System", size, weight);
}

UIFont UIFont::monospacedSystemFontOfSize(double size) { return UIFont("System-Mono", size, UIFontWeight::Regular); }

std::optional<UIFont> UIFont::fontWithName(const std::string& name, double size) {
    if (name.empty() || !std::isfinite(size) || size <= 0) return std::nullopt;
    const bool bold = name.find("Bold") != std::string::npos;
    return UIFont(name, size, bold ? UIFontWeight::Bold : UIFontWeight::Regular);
}

std::string UIFont::familyName() const {
    const auto dash = name_.find('-');
    return dash == std::string::npos ? name_ : name_.substr(0, dash);
}

bool UIFont::isBold() const { return weight_ >= UIFontWeight::Semibold || name_.find("Bold") != std::string::npos; }

bool UIFont::isMonospaced() const {
    return name_.find("Mono") != std::string::npos || name_.find("Courier") != std::string::npos;
}

UIFont UIFont::fontWithSize(double size) const { return UIFont(name_, size, weight_); }

}  // namespace platform
