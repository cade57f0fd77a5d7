/*
 * Makes font values from the system presets or an installed face, with fontWithName sending the
 * three system names back to their factories before any face lookup, and derives family, boldness
 * and fixed pitch from what the value stores.
 */
#include "platform/ui/kit/UIFont.h"

#include <cmath>

#include "platform/ui/kit/InstalledFaces.h"

namespace platform {

UIFont UIFont::systemFontOfSize(double size, UIFontWeight weight) {
    // Medium keeps the name "System" and Heavy gets "System-Bold"; the exact weight lives only in
    // weight_, so rebuilding from the name turns Heavy into Bold.
    const bool bold = weight >= UIFontWeight::Semibold;
    return UIFont(bold ? "System-Bold" : "System", size, weight);
}

UIFont UIFont::monospacedSystemFontOfSize(double size) { return UIFont("System-Mono", size, UIFontWeight::Regular); }

std::optional<UIFont> UIFont::fontWithName(const std::string& name, double size) {
    if (name.empty() || !std::isfinite(size) || size <= 0) return std::nullopt;
    if (name == "System") return systemFontOfSize(size);
    if (name == "System-Bold") return boldSystemFontOfSize(size);
    if (name == "System-Mono") return monospacedSystemFontOfSize(size);
    auto face = installedFaceNamed(name);
    if (!face) return std::nullopt;
    return UIFont(name, size, face->weight, face->family);
}

std::string UIFont::familyName() const {
    if (!faceFamily_.empty()) return faceFamily_;
    const auto dash = name_.find('-');
    // "System-Mono" gives "System"; a name without a dash is its own family.
    return dash == std::string::npos ? name_ : name_.substr(0, dash);
}

bool UIFont::isBold() const { return weight_ >= UIFontWeight::Semibold || name_.find("Bold") != std::string::npos; }

bool UIFont::isMonospaced() const {
    return name_.find("Mono") != std::string::npos || name_.find("Courier") != std::string::npos;
}

UIFont UIFont::fontWithSize(double size) const { return UIFont(name_, size, weight_, faceFamily_); }

}  // namespace platform
