#pragma once
// Fonts as values: a name, a point size and a weight; their metrics come from TextMetrics.
//
// Names: systemFont gives "System", boldSystemFont "System-Bold", monospacedSystemFont
// "System-Mono"; fontWithName takes these back. Any other name must be the full or PostScript
// name of a face installed on the machine (fontconfig): the font then draws in that face's
// family at the face's weight ("DejaVu Sans Bold" is bold); a name of no installed face makes no
// font. A weight of semibold or more is bold; a name containing "Mono" or "Courier" is
// monospaced.

#include <optional>
#include <string>

namespace platform {

enum class UIFontWeight { Regular, Medium, Semibold, Bold, Heavy };

class UIFont {
public:
    static UIFont systemFontOfSize(double size, UIFontWeight weight = UIFontWeight::Regular);
    static UIFont boldSystemFontOfSize(double size) { return systemFontOfSize(size, UIFontWeight::Bold); }
    static UIFont monospacedSystemFontOfSize(double size);
    // Nothing for an empty name or a size that is not finite and above zero.
    static std::optional<UIFont> fontWithName(const std::string& name, double size);

    const std::string& fontName() const { return name_; }
    std::string familyName() const;
    // The installed family a named face belongs to; empty for the system faces.
    const std::string& faceFamily() const { return faceFamily_; }
    double pointSize() const { return size_; }
    UIFontWeight weight() const { return weight_; }
    bool isBold() const;
    bool isMonospaced() const;
    UIFont fontWithSize(double size) const;

    // Metrics in points (see TextMetrics).
    double ascender() const { return size_ * 0.95; }
    double descender() const { return -size_ * 0.25; }
    double lineHeight() const { return size_ * 1.2; }

    bool operator==(const UIFont&) const = default;

private:
    UIFont(std::string name, double size, UIFontWeight weight, std::string faceFamily = {})
        : name_(std::move(name)), size_(size), weight_(weight), faceFamily_(std::move(faceFamily)) {}
    std::string name_;
    double size_ = 17;
    UIFontWeight weight_ = UIFontWeight::Regular;
    std::string faceFamily_;
};

}  // namespace platform
