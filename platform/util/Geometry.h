#pragma once
// Plane geometry values and functions with the phone's rules: points, sizes, rectangles,
// vectors, affine transforms and edge insets, all in double precision.
//
// Rectangles may have negative sizes; every rectangle function except CGRectMake, CGRectOffset
// and UIEdgeInsetsInsetRect works on the standardized rectangle (non-negative size). CGRectNull (origin at +infinity)
// is the empty set: intersecting with it gives null and it is the identity of CGRectUnion.

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

struct CGVector {
    CGFloat dx = 0;
    CGFloat dy = 0;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
};

// ---- Construction and constants ----

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) { return {width, height}; }
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return {{x, y}, {width, height}};
}
constexpr CGVector CGVectorMake(CGFloat dx, CGFloat dy) { return {dx, dy}; }
constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{0, 0, 0, 0};
inline constexpr CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(),
                                    std::numeric_limits<CGFloat>::infinity()},
                                   {0, 0}};
inline constexpr CGRect CGRectInfinite{{-std::numeric_limits<CGFloat>::max() / 2,
                                        -std::numeric_limits<CGFloat>::max() / 2},
                                       {std::numeric_limits<CGFloat>::max(),
                                        std::numeric_limits<CGFloat>::max()}};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

// ---- Equality (exact, as the phone compares) ----

constexpr bool CGPointEqualToPoint(CGPoint p1, CGPoint p2) { return p1.x == p2.x && p1.y == p2.y; }
constexpr bool CGSizeEqualToSize(CGSize s1, CGSize s2) {
    return s1.width == s2.width && s1.height == s2.height;
}
constexpr bool CGAffineTransformEqualToTransform(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}
constexpr bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets i1, UIEdgeInsets i2) {
    return i1.top == i2.top && i1.left == i2.left && i1.bottom == i2.bottom && i1.right == i2.right;
}

constexpr bool operator==(CGPoint p1, CGPoint p2) { return CGPointEqualToPoint(p1, p2); }
constexpr bool operator==(CGSize s1, CGSize s2) { return CGSizeEqualToSize(s1, s2); }
constexpr bool operator==(CGVector v1, CGVector v2) { return v1.dx == v2.dx && v1.dy == v2.dy; }
constexpr bool operator==(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return CGAffineTransformEqualToTransform(t1, t2);
}
constexpr bool operator==(UIEdgeInsets i1, UIEdgeInsets i2) { return UIEdgeInsetsEqualToEdgeInsets(i1, i2); }
// Member-wise: two rectangles that differ only in the sign of their size are not ==, but
// CGRectEqualToRect treats them as equal.
constexpr bool operator==(const CGRect& r1, const CGRect& r2) {
    return r1.origin == r2.origin && r1.size == r2.size;
}

// ---- Rectangle queries ----

inline bool CGRectIsNull(const CGRect& rect) {
    return (std::isinf(rect.origin.x) && rect.origin.x > 0) || (std::isinf(rect.origin.y) && rect.origin.y > 0);
}

inline bool CGRectIsInfinite(const CGRect& rect) { return rect == CGRectInfinite; }

inline CGRect CGRectStandardize(CGRect rect) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

// A null rectangle, or one with zero width or height.
inline bool CGRectIsEmpty(const CGRect& rect) {
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

inline CGFloat CGRectGetMinX(const CGRect& rect) { return CGRectStandardize(rect).origin.x; }
inline CGFloat CGRectGetMinY(const CGRect& rect) { return CGRectStandardize(rect).origin.y; }
inline CGFloat CGRectGetWidth(const CGRect& rect) { return std::fabs(rect.size.width); }
inline CGFloat CGRectGetHeight(const CGRect& rect) { return std::fabs(rect.size.height); }
inline CGFloat CGRectGetMaxX(const CGRect& rect) { return CGRectGetMinX(rect) + CGRectGetWidth(rect); }
inline CGFloat CGRectGetMaxY(const CGRect& rect) { return CGRectGetMinY(rect) + CGRectGetHeight(rect); }
inline CGFloat CGRectGetMidX(const CGRect& rect) { return CGRectGetMinX(rect) + CGRectGetWidth(rect) / 2; }
inline CGFloat CGRectGetMidY(const CGRect& rect) { return CGRectGetMinY(rect) + CGRectGetHeight(rect) / 2; }

// Rectangles of the same standardized extent are equal; any two null rectangles are equal.
inline bool CGRectEqualToRect(const CGRect& r1, const CGRect& r2) {
    if (CGRectIsNull(r1) || CGRectIsNull(r2)) {
        return CGRectIsNull(r1) && CGRectIsNull(r2);
    }
    return CGRectStandardize(r1) == CGRectStandardize(r2);
}

// ---- Rectangle arithmetic ----

// CGRectNull when the rectangles do not meet; rectangles that only touch along an edge meet
// in a rectangle of zero width (or height).
inline CGRect CGRectIntersection(const CGRect& r1, const CGRect& r2) {
    if (CGRectIsNull(r1) || CGRectIsNull(r2)) {
        return CGRectNull;
    }
    if (CGRectIsInfinite(r1)) {
        return CGRectStandardize(r2);
    }
    if (CGRectIsInfinite(r2)) {
        return CGRectStandardize(r1);
    }
    const CGFloat minX = std::max(CGRectGetMinX(r1), CGRectGetMinX(r2));
    const CGFloat minY = std::max(CGRectGetMinY(r1), CGRectGetMinY(r2));
    const CGFloat maxX = std::min(CGRectGetMaxX(r1), CGRectGetMaxX(r2));
    const CGFloat maxY = std::min(CGRectGetMaxY(r1), CGRectGetMaxY(r2));
    if (minX > maxX || minY > maxY) {
        return CGRectNull;
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// The smallest rectangle containing both; CGRectNull is the identity.
inline CGRect CGRectUnion(const CGRect& r1, const CGRect& r2) {
    if (CGRectIsNull(r1)) {
        return CGRectStandardize(r2);
    }
    if (CGRectIsNull(r2)) {
        return CGRectStandardize(r1);
    }
    if (CGRectIsInfinite(r1) || CGRectIsInfinite(r2)) {
        return CGRectInfinite;
    }
    const CGFloat minX = std::min(CGRectGetMinX(r1), CGRectGetMinX(r2));
    const CGFloat minY = std::min(CGRectGetMinY(r1), CGRectGetMinY(r2));
    const CGFloat maxX = std::max(CGRectGetMaxX(r1), CGRectGetMaxX(r2));
    const CGFloat maxY = std::max(CGRectGetMaxY(r1), CGRectGetMaxY(r2));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// The smallest rectangle with integral origin and size that contains `rect`: the origin is
// rounded down and the far edges up. Null and infinite rectangles come back unchanged.
inline CGRect CGRectIntegral(const CGRect& rect) {
    if (CGRectIsNull(rect) || CGRectIsInfinite(rect)) {
        return rect;
    }
    const CGFloat minX = std::floor(CGRectGetMinX(rect));
    const CGFloat minY = std::floor(CGRectGetMinY(rect));
    const CGFloat maxX = std::ceil(CGRectGetMaxX(rect));
    const CGFloat maxY = std::ceil(CGRectGetMaxY(rect));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// Moves each side of the standardized rectangle inwards by dx (left and right) and dy (top and
// bottom); negative values grow it. CGRectNull when the result would have a negative size.
inline CGRect CGRectInset(const CGRect& rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) {
        return CGRectNull;
    }
    return r;
}

inline CGRect CGRectOffset(const CGRect& rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    return CGRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width, rect.size.height);
}

// The minimum edges are inside, the maximum edges outside.
inline bool CGRectContainsPoint(const CGRect& rect, CGPoint point) {
    if (CGRectIsNull(rect)) {
        return false;
    }
    return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) && point.y >= CGRectGetMinY(rect) &&
           point.y < CGRectGetMaxY(rect);
}

// True when `r2` lies entirely within `r1` (edges included). A null rectangle contains nothing
// and is contained in every non-null one.
inline bool CGRectContainsRect(const CGRect& r1, const CGRect& r2) {
    if (CGRectIsNull(r1)) {
        return false;
    }
    if (CGRectIsNull(r2)) {
        return true;
    }
    return CGRectGetMinX(r2) >= CGRectGetMinX(r1) && CGRectGetMaxX(r2) <= CGRectGetMaxX(r1) &&
           CGRectGetMinY(r2) >= CGRectGetMinY(r1) && CGRectGetMaxY(r2) <= CGRectGetMaxY(r1);
}

// True when the intersection is not CGRectNull, so rectangles sharing an edge intersect.
inline bool CGRectIntersectsRect(const CGRect& r1, const CGRect& r2) {
    return !CGRectIsNull(CGRectIntersection(r1, r2));
}

enum CGRectEdge { CGRectMinXEdge, CGRectMinYEdge, CGRectMaxXEdge, CGRectMaxYEdge };

// Cuts the standardized `rect` in two along `edge`: `slice` is the strip of thickness `amount`
// (clamped to 0 and the rect's extent) next to that edge, `remainder` the rest. Either output may
// be null. A null rectangle gives two null rectangles.
inline void CGRectDivide(const CGRect& rect, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge) {
    CGRect s = CGRectNull;
    CGRect r = CGRectNull;
    if (!CGRectIsNull(rect)) {
        const CGRect standard = CGRectStandardize(rect);
        const bool horizontal = edge == CGRectMinXEdge || edge == CGRectMaxXEdge;
        const CGFloat extent = horizontal ? standard.size.width : standard.size.height;
        const CGFloat cut = std::clamp(std::isnan(amount) ? CGFloat(0) : amount, CGFloat(0), extent);
        s = standard;
        r = standard;
        switch (edge) {
            case CGRectMinXEdge:
                s.size.width = cut;
                r.origin.x += cut;
                r.size.width -= cut;
                break;
            case CGRectMaxXEdge:
                s.origin.x = CGRectGetMaxX(standard) - cut;
                s.size.width = cut;
                r.size.width -= cut;
                break;
            case CGRectMinYEdge:
                s.size.height = cut;
                r.origin.y += cut;
                r.size.height -= cut;
                break;
            case CGRectMaxYEdge:
                s.origin.y = CGRectGetMaxY(standard) - cut;
                s.size.height = cut;
                r.size.height -= cut;
                break;
        }
    }
    if (slice) {
        *slice = s;
    }
    if (remainder) {
        *remainder = r;
    }
}

// ---- Affine transforms ----

constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                                  CGFloat ty) {
    return {a, b, c, d, tx, ty};
}
constexpr CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}
constexpr CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// Counter-clockwise in a y-up system (clockwise on a y-down screen) by `angle` radians.
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    const CGFloat cosine = std::cos(angle);
    const CGFloat sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

constexpr bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }

// The transform that applies t1 then t2.
constexpr CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// Each of these prepends its operation: the new step happens before `t`.
constexpr CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
constexpr CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

// A transform that cannot be inverted (zero determinant) comes back unchanged.
constexpr CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const CGFloat determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0) {
        return t;
    }
    return {t.d / determinant,
            -t.b / determinant,
            -t.c / determinant,
            t.a / determinant,
            (t.c * t.ty - t.d * t.tx) / determinant,
            (t.b * t.tx - t.a * t.ty) / determinant};
}

constexpr CGPoint CGPointApplyAffineTransform(CGPoint point, const CGAffineTransform& t) {
    return {t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

// Sizes are vectors: the translation does not apply, and the result may be negative.
constexpr CGSize CGSizeApplyAffineTransform(CGSize size, const CGAffineTransform& t) {
    return {t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height};
}

// The bounding box of the four transformed corners. Null and infinite rectangles are unchanged.
inline CGRect CGRectApplyAffineTransform(const CGRect& rect, const CGAffineTransform& t) {
    if (CGRectIsNull(rect) || CGRectIsInfinite(rect)) {
        return rect;
    }
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform({CGRectGetMinX(rect), CGRectGetMinY(rect)}, t),
        CGPointApplyAffineTransform({CGRectGetMaxX(rect), CGRectGetMinY(rect)}, t),
        CGPointApplyAffineTransform({CGRectGetMinX(rect), CGRectGetMaxY(rect)}, t),
        CGPointApplyAffineTransform({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, t),
    };
    CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// ---- Edge insets ----

// Shrinks `rect` by the insets (negative insets grow it). The size may become negative; callers
// that lay out use the standardized value.
constexpr CGRect UIEdgeInsetsInsetRect(const CGRect& rect, UIEdgeInsets insets) {
    return {{rect.origin.x + insets.left, rect.origin.y + insets.top},
            {rect.size.width - (insets.left + insets.right), rect.size.height - (insets.top + insets.bottom)}};
}

}  // namespace platform
