#pragma once
// What a view draws of its own, beside its layer's values: a label's lines of text, an image
// view's image or symbol, a pattern view's image repeated over its bounds, and a button's symbol
// (drawn over its sublayers). The painter draws
// from it, and its survey of the next frame keys and bounds it, so both read a view alike.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/animation/CGColor.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIFont.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"
#include "platform/util/Geometry.h"

namespace platform {

struct ViewDrawing {
    enum class Kind { None, Text, Image, Pattern, Symbol };
    Kind kind = Kind::None;
    // Text: the lines shown, broken by the label's own text model. Symbol: the symbol's name.
    std::string text;
    // Text: the rectangle the lines are drawn in (the label's text rectangle).
    CGRect textBox{};
    std::optional<UIFont> font;
    NSTextAlignment alignment = NSTextAlignment::Left;
    CGColor color{};
    // Image: the picture, its size in points, and the rectangle it fills (its content mode's).
    // Pattern: the picture and the rectangle of its first copy, repeated over the bounds.
    std::shared_ptr<const CGImage> image;
    CGRect imageRect{};
    // Image: a template image, whose shape (its alpha) is filled with `color`, the view's tint.
    bool tinted = false;
    // Symbol: scaled to the bounds (its ink fitted into them) rather than drawn at a text size.
    bool fitted = false;
    // Where its pixels may fall, in the layer's coordinates: text may run above and below its
    // box, an image placed by its content mode past its view's bounds.
    CGRect extent{};
};

// What the view of a layer draws under its sublayers, inside `bounds`.
ViewDrawing viewContent(const UIView& view, CGRect bounds);
// The image (a symbol, or a picture) a button without a title draws over its sublayers.
ViewDrawing buttonImage(const UIView& view, CGRect bounds);
// The rectangle an image of `size` takes in `box` under a content mode.
CGRect placeImage(CGSize size, CGRect box, UIViewContentMode mode);

}  // namespace platform
