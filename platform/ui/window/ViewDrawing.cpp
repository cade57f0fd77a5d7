/*
 * Turns a view into a plain description of what it draws: the kind, the text or picture, the
 * colour, and the extent its pixels may reach. viewContent() tells the view's class by casts and
 * fills in the description, taking line breaks, ink and image placement from the helpers;
 * buttonImage() does the same for a button's picture. A result of kind None means there is nothing
 * to draw, as for a label without text or an image without a usable size.
 */
#include "platform/ui/window/ViewDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIPatternView.h"

namespace platform {

namespace {

// The lines a label shows: as its text model breaks them, as many as its line limit and its
// height hold, the last ending in an ellipsis when text is left out.
std::string labelLines(const UILabel& label, const std::string& text, CGRect box) {
    // A one-line label returns its text unwrapped, with no ellipsis added here.
    const UIFont font = label.effectiveFont();
    if (label.numberOfLines() == 1) return text;
    auto lines = TextMetrics::wrapLines(text, font, box.size.width);
    // The 0.01 forgives a box a hair too short: 39.9 points at a line height of 20 is 1.995 lines
    // and still counts as 2. At least one line shows however low the box is.
    size_t shown = std::max<size_t>(1, size_t(std::floor(box.size.height / font.lineHeight() + 0.01)));
    // A limit of 0 leaves the height alone to decide. With room for 3 lines and a limit of 2, a
    // text of 5 lines shows 2 and the ellipsis.
    if (label.numberOfLines() > 0) shown = std::min(shown, size_t(label.numberOfLines()));
    std::string out;
    for (size_t i = 0; i < lines.size() && i < shown; ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    if (shown < lines.size()) out += "\u2026";
    return out;
}

// Text is centred vertically in its box and may stand out above and below it; the desktop's
// fonts run a little taller than the text model's lines, so the extent allows half again.
CGRect textExtent(const std::string& lines, const UIFont& font, CGRect box) {
    // Lines are counted by their breaks, so this relies on the text labelLines() returned. Two
    // lines of 20 points in a box 40 high need 60, so the extent starts 10 above the box and ends
    // 10 below it.
    const double count = double(std::count(lines.begin(), lines.end(), '\n') + 1);
    const double height = std::max(box.size.height, count * font.lineHeight() * 1.5);
    return {{box.origin.x, box.origin.y - (height - box.size.height) / 2}, {box.size.width, height}};
}

ViewDrawing symbol(const std::string& name, const CGColor& color, CGRect box, bool fitted) {
    ViewDrawing drawing;
    drawing.kind = ViewDrawing::Kind::Symbol;
    drawing.text = name;
    drawing.color = color;
    drawing.extent = box;
    drawing.fitted = fitted;
    return drawing;
}

}  // namespace

CGRect placeImage(CGSize size, CGRect box, UIViewContentMode mode) {
    const double bw = box.size.width, bh = box.size.height;
    double w = size.width, h = size.height;
    switch (mode) {
        case UIViewContentMode::ScaleToFill:
        case UIViewContentMode::Redraw:
            return box;
        case UIViewContentMode::ScaleAspectFit:
        case UIViewContentMode::ScaleAspectFill: {
            // Both sides of the image must be above zero here, which the callers in this file
            // check first. An image of 200 by 100 in a box of 100 by 100 has ratios 0.5 and 1:
            // fitting gives 100 by 50, filling 200 by 100.
            const double sx = bw / w, sy = bh / h;
            const double s = mode == UIViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            w *= s;
            h *= s;
            break;
        }
        default:
            break;
    }
    // Centred unless a switch below moves it to an edge. Each switch settles one axis, so a corner
    // mode is listed in both: 10 by 10 at TopRight of a 50 by 50 box at the origin lands at x 40,
    // y 0.
    double x = box.origin.x + (bw - w) / 2, y = box.origin.y + (bh - h) / 2;
    switch (mode) {
        case UIViewContentMode::Left: case UIViewContentMode::TopLeft: case UIViewContentMode::BottomLeft:
            x = box.origin.x; break;
        case UIViewContentMode::Right: case UIViewContentMode::TopRight: case UIViewContentMode::BottomRight:
            x = box.origin.x + bw - w; break;
        default: break;
    }
    switch (mode) {
        case UIViewContentMode::Top: case UIViewContentMode::TopLeft: case UIViewContentMode::TopRight:
            y = box.origin.y; break;
        case UIViewContentMode::Bottom: case UIViewContentMode::BottomLeft: case UIViewContentMode::BottomRight:
            y = box.origin.y + bh - h; break;
        default: break;
    }
    return {{x, y}, {w, h}};
}

namespace {
// A button that cannot be pressed shows its symbol, and a system button its title, grey.
UIColor buttonInk(const UIButton& button) { return button.isEnabled() ? button.tintColor() : UIColor::systemGray(); }

// A system button's title is written in the button's ink; any other text without a colour of its
// own is black.
UIColor titleColorOf(const UILabel& label) {
    const auto button = std::dynamic_pointer_cast<UIButton>(label.superview());
    // Being inside a button is not enough: the label must be that button's own title label, and
    // the button a system one.
    if (!button || button->titleLabel().get() != &label || button->buttonType() != UIButtonType::System)
        return UIColor::colorWithWhite(0);
    return buttonInk(*button);
}
}  // namespace

ViewDrawing viewContent(const UIView& view, CGRect bounds) {
    if (auto* label = dynamic_cast<const UILabel*>(&view)) {
        auto text = label->text();
        if (!text || text->empty() || !label->drawsText()) return {};
        ViewDrawing drawing;
        drawing.kind = ViewDrawing::Kind::Text;
        drawing.font = label->effectiveFont();
        // The box comes first, since the lines are wrapped to its width and the extent is worked
        // out from both.
        drawing.textBox = label->textDrawingRect(bounds);
        drawing.text = labelLines(*label, *text, drawing.textBox);
        drawing.alignment = label->textAlignment();
        drawing.color = (label->textColor() ? *label->textColor() : titleColorOf(*label)).cgColor();
        drawing.extent = textExtent(drawing.text, *drawing.font, drawing.textBox);
        return drawing;
    }
    if (auto* pattern = dynamic_cast<const UIPatternView*>(&view)) {
        const auto& image = pattern->patternImage();
        if (!image || !image->cgImage() || image->size().width <= 0 || image->size().height <= 0) return {};
        ViewDrawing drawing;
        drawing.kind = ViewDrawing::Kind::Pattern;
        drawing.image = image->cgImage();
        drawing.imageRect = {bounds.origin, image->size()};
        // The copies fill the bounds, so the extent is the bounds and not the first copy's
        // rectangle.
        drawing.extent = bounds;
        return drawing;
    }
    if (auto* imageView = dynamic_cast<const UIImageView*>(&view)) {
        auto image = imageView->image();
        if (!image) return {};
        // Symbols are handled before the bitmap checks, as they are drawn by name and need no
        // bitmap here.
        if (image->isSymbolImage()) {
            const auto mode = view.contentMode();
            const bool scaled = mode == UIViewContentMode::ScaleToFill || mode == UIViewContentMode::ScaleAspectFit ||
                                mode == UIViewContentMode::ScaleAspectFill;
            return symbol(image->symbolName(), view.tintColor().cgColor(), bounds, scaled);
        }
        if (!image->cgImage() || image->size().width <= 0 || image->size().height <= 0) return {};
        ViewDrawing drawing;
        drawing.kind = ViewDrawing::Kind::Image;
        drawing.image = image->cgImage();
        drawing.imageRect = placeImage(image->size(), bounds, view.contentMode());
        // Under ScaleAspectFill, or at its own size, the image may pass the bounds, and the extent
        // follows it.
        drawing.extent = drawing.imageRect;
        if (image->renderingMode() == UIImageRenderingMode::AlwaysTemplate) {
            drawing.tinted = true;
            drawing.color = view.tintColor().cgColor();
        }
        return drawing;
    }
    return {};
}

ViewDrawing buttonImage(const UIView& view, CGRect bounds) {
    auto* button = dynamic_cast<const UIButton*>(&view);
    if (!button) return {};
    const auto image = button->currentImage();
    const auto title = button->titleLabel() ? button->titleLabel()->text() : std::nullopt;
    // Any title that is not empty suppresses the picture, symbol or bitmap alike.
    if (!image || (title && !title->empty())) return {};
    if (image->isSymbolImage()) return symbol(image->symbolName(), buttonInk(*button).cgColor(), bounds, false);
    const CGSize size = image->size();
    if (!image->cgImage() || size.width <= 0 || size.height <= 0) return {};
    // At its own size in the middle, made smaller where the button is.
    const bool fits = size.width <= bounds.size.width && size.height <= bounds.size.height;
    ViewDrawing drawing;
    drawing.kind = ViewDrawing::Kind::Image;
    drawing.image = image->cgImage();
    // A picture of 20 by 20 in a 40 by 40 button keeps its size at 10, 10; one of 60 by 30 is too
    // wide and shrinks to 40 by 20.
    drawing.imageRect = placeImage(size, bounds, fits ? UIViewContentMode::Center : UIViewContentMode::ScaleAspectFit);
    drawing.extent = drawing.imageRect;
    return drawing;
}

}  // namespace platform
