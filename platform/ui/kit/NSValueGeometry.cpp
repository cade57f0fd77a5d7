/*
 * Converts points, sizes, rectangles and edge insets to dictionaries and back. Each boxing
 * function writes the type's encoding beside its numbers, and the matching reader first checks
 * that encoding through hasType, then collects the numbers through fields. Both directions must
 * use the same keys, or a boxed value could not be read back. Additional keys in a dictionary are
 * ignored.
 */
#include "platform/ui/kit/NSValueGeometry.h"

#include <initializer_list>

namespace platform {

namespace {
bool hasType(const Value& v, const char* type) {
    const Value* t = v.find("objCType");
    return t && t->isString() && *t->asString() == type;
}

// Reads the named numeric fields; false when one is missing or not a number.
bool fields(const Value& v, std::initializer_list<std::pair<const char*, double*>> out) {
    for (auto& [name, target] : out) {
        const Value* f = v.find(name);
        // Booleans are refused explicitly, so true is not read as 1 even if it counts as a number.
        if (!f || !f->isNumber() || f->isBool()) return false;
        *target = f->doubleValue();
    }
    return true;
}
}  // namespace

Value valueWithCGPoint(CGPoint p) { return Value::dictionary({{"objCType", kObjCTypeCGPoint}, {"x", p.x}, {"y", p.y}}); }

Value valueWithCGSize(CGSize s) {
    return Value::dictionary({{"objCType", kObjCTypeCGSize}, {"width", s.width}, {"height", s.height}});
}

// The four numbers lie flat in one dictionary, although the encoding nests a point and a size.
Value valueWithCGRect(const CGRect& r) {
    return Value::dictionary({{"objCType", kObjCTypeCGRect},
                              {"x", r.origin.x},
                              {"y", r.origin.y},
                              {"width", r.size.width},
                              {"height", r.size.height}});
}

Value valueWithUIEdgeInsets(const UIEdgeInsets& i) {
    return Value::dictionary(
        {{"objCType", kObjCTypeUIEdgeInsets}, {"top", i.top}, {"left", i.left}, {"bottom", i.bottom}, {"right", i.right}});
}

std::optional<CGPoint> CGPointFromValue(const Value& v) {
    CGPoint p;
    if (!hasType(v, kObjCTypeCGPoint) || !fields(v, {{"x", &p.x}, {"y", &p.y}})) return std::nullopt;
    return p;
}

std::optional<CGSize> CGSizeFromValue(const Value& v) {
    CGSize s;
    // The type check matters here: a boxed rectangle also has "width" and "height", but its
    // encoding keeps it from being read as a size.
    if (!hasType(v, kObjCTypeCGSize) || !fields(v, {{"width", &s.width}, {"height", &s.height}})) return std::nullopt;
    return s;
}

std::optional<CGRect> CGRectFromValue(const Value& v) {
    CGRect r;
    if (!hasType(v, kObjCTypeCGRect) ||
        !fields(v, {{"x", &r.origin.x}, {"y", &r.origin.y}, {"width", &r.size.width}, {"height", &r.size.height}}))
        return std::nullopt;
    return r;
}

std::optional<UIEdgeInsets> UIEdgeInsetsFromValue(const Value& v) {
    UIEdgeInsets i;
    if (!hasType(v, kObjCTypeUIEdgeInsets) ||
        !fields(v, {{"top", &i.top}, {"left", &i.left}, {"bottom", &i.bottom}, {"right", &i.right}}))
        return std::nullopt;
    return i;
}

}  // namespace platform
