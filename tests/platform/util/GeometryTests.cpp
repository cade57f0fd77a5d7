#include "platform/util/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace platform {

static std::ostream& operator<<(std::ostream& os, const CGRect& r) {
    return os << "{" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << "}";
}

namespace {

TEST(GeometryTest, StandardizeAndGetters) {
    const CGRect flipped = CGRectMake(10, 20, -4, -6);
    EXPECT_EQ(CGRectStandardize(flipped), CGRectMake(6, 14, 4, 6));
    EXPECT_EQ(CGRectGetMinX(flipped), 6);
    EXPECT_EQ(CGRectGetMidX(flipped), 8);
    EXPECT_EQ(CGRectGetMaxX(flipped), 10);
    EXPECT_EQ(CGRectGetMinY(flipped), 14);
    EXPECT_EQ(CGRectGetMidY(flipped), 17);
    EXPECT_EQ(CGRectGetMaxY(flipped), 20);
    EXPECT_EQ(CGRectGetWidth(flipped), 4);
    EXPECT_EQ(CGRectGetHeight(flipped), 6);
    EXPECT_TRUE(CGRectEqualToRect(flipped, CGRectMake(6, 14, 4, 6)));
    EXPECT_FALSE(flipped == CGRectMake(6, 14, 4, 6));
    EXPECT_TRUE(CGRectIsNull(CGRectStandardize(CGRectNull)));
}

TEST(GeometryTest, SpecialRectangles) {
    struct Case {
        CGRect rect;
        bool null, empty, infinite;
    };
    const Case cases[] = {
        {CGRectNull, true, true, false},
        {CGRectZero, false, true, false},
        {CGRectMake(0, 0, 0, 5), false, true, false},
        {CGRectMake(0, 0, -1, 5), false, false, false},
        {CGRectInfinite, false, false, true},
        {CGRectMake(1, 2, 3, 4), false, false, false},
        {CGRectMake(INFINITY, 0, 3, 4), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rect));
        EXPECT_EQ(CGRectIsNull(c.rect), c.null);
        EXPECT_EQ(CGRectIsEmpty(c.rect), c.empty);
        EXPECT_EQ(CGRectIsInfinite(c.rect), c.infinite);
    }
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectMake(INFINITY, INFINITY, 5, 5)));
    EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
}

TEST(GeometryTest, IntersectionAndUnion) {
    struct Case {
        const char* name;
        CGRect a, b;
        CGRect intersection;
        bool intersects;
        CGRect unionRect;
    };
    const Case cases[] = {
        {"overlap", CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), true,
         CGRectMake(0, 0, 15, 15)},
        {"apart", CGRectMake(0, 0, 10, 10), CGRectMake(20, 0, 5, 5), CGRectNull, false, CGRectMake(0, 0, 25, 10)},
        {"shared edge", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 10), CGRectMake(10, 0, 0, 10), true,
         CGRectMake(0, 0, 15, 10)},
        {"shared corner", CGRectMake(0, 0, 10, 10), CGRectMake(10, 10, 5, 5), CGRectMake(10, 10, 0, 0), true,
         CGRectMake(0, 0, 15, 15)},
        {"contained", CGRectMake(0, 0, 10, 10), CGRectMake(2, 3, 4, 5), CGRectMake(2, 3, 4, 5), true,
         CGRectMake(0, 0, 10, 10)},
        {"negative size standardized", CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10),
         CGRectMake(5, 5, 5, 5), true, CGRectMake(0, 0, 15, 15)},
        {"null is empty set", CGRectNull, CGRectMake(1, 1, 2, 2), CGRectNull, false, CGRectMake(1, 1, 2, 2)},
        {"null and flipped", CGRectMake(3, 3, -2, -2), CGRectNull, CGRectNull, false, CGRectMake(1, 1, 2, 2)},
        {"infinite", CGRectInfinite, CGRectMake(1, 1, 2, 2), CGRectMake(1, 1, 2, 2), true, CGRectInfinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(c.a, c.b), c.intersection))
            << CGRectIntersection(c.a, c.b);
        EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(c.b, c.a), c.intersection));
        EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), c.intersects);
        EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(c.a, c.b), c.unionRect)) << CGRectUnion(c.a, c.b);
    }
    EXPECT_TRUE(CGRectIsNull(CGRectUnion(CGRectNull, CGRectNull)));
}

TEST(GeometryTest, IntegralRoundsOutward) {
    struct Case {
        CGRect in, out;
    };
    const Case cases[] = {
        {CGRectMake(0.5, 0.5, 1, 1), CGRectMake(0, 0, 2, 2)},
        {CGRectMake(1.2, 2.7, 3.1, 0.2), CGRectMake(1, 2, 4, 1)},
        {CGRectMake(-1.5, -0.5, 1, 0.5), CGRectMake(-2, -1, 2, 1)},
        {CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {CGRectMake(3.5, 3.5, -1, -1), CGRectMake(2, 2, 2, 2)},
        {CGRectMake(0.25, 0.25, 0, 0), CGRectMake(0, 0, 1, 1)},
        {CGRectNull, CGRectNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        const CGRect r = CGRectIntegral(c.in);
        EXPECT_TRUE(CGRectEqualToRect(r, c.out)) << r;
    }
}

TEST(GeometryTest, InsetOffsetAndEdgeInsets) {
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), 2, 3), CGRectMake(2, 3, 6, 14));
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 20), -1, -1), CGRectMake(-1, -1, 12, 22));
    EXPECT_EQ(CGRectInset(CGRectMake(10, 20, -10, -20), 1, 1), CGRectMake(1, 1, 8, 18));
    EXPECT_EQ(CGRectInset(CGRectMake(0, 0, 10, 10), 5, 5), CGRectMake(5, 5, 0, 0));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectNull, 1, 1)));
    EXPECT_EQ(CGRectOffset(CGRectMake(1, 2, 3, 4), 10, -2), CGRectMake(11, 0, 3, 4));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)),
              CGRectMake(2, 1, 94, 46));
    EXPECT_EQ(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsZero), CGRectMake(0, 0, 100, 50));
}

TEST(GeometryTest, Divide) {
    struct Case {
        CGRect rect;
        CGFloat amount;
        CGRectEdge edge;
        CGRect slice, remainder;
    };
    const Case cases[] = {
        {CGRectMake(0, 0, 100, 40), 30, CGRectMinXEdge, CGRectMake(0, 0, 30, 40), CGRectMake(30, 0, 70, 40)},
        {CGRectMake(0, 0, 100, 40), 30, CGRectMaxXEdge, CGRectMake(70, 0, 30, 40), CGRectMake(0, 0, 70, 40)},
        {CGRectMake(0, 0, 100, 40), 10, CGRectMinYEdge, CGRectMake(0, 0, 100, 10), CGRectMake(0, 10, 100, 30)},
        {CGRectMake(0, 0, 100, 40), 10, CGRectMaxYEdge, CGRectMake(0, 30, 100, 10), CGRectMake(0, 0, 100, 30)},
        {CGRectMake(0, 0, 100, 40), 150, CGRectMaxXEdge, CGRectMake(0, 0, 100, 40), CGRectMake(0, 0, 0, 40)},
        {CGRectMake(0, 0, 100, 40), -5, CGRectMinXEdge, CGRectMake(0, 0, 0, 40), CGRectMake(0, 0, 100, 40)},
        {CGRectMake(100, 0, -100, 40), 30, CGRectMaxXEdge, CGRectMake(70, 0, 30, 40), CGRectMake(0, 0, 70, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rect) + " edge " + std::to_string(c.edge));
        CGRect slice, remainder;
        CGRectDivide(c.rect, &slice, &remainder, c.amount, c.edge);
        EXPECT_EQ(slice, c.slice) << slice;
        EXPECT_EQ(remainder, c.remainder) << remainder;
    }
    CGRect slice = CGRectZero;
    CGRectDivide(CGRectNull, &slice, nullptr, 5, CGRectMinXEdge);
    EXPECT_TRUE(CGRectIsNull(slice));
}

TEST(GeometryTest, Containment) {
    const CGRect r = CGRectMake(0, 0, 10, 10);
    struct PointCase {
        CGPoint p;
        bool inside;
    };
    const PointCase points[] = {
        {{0, 0}, true}, {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.001, 5}, false},
    };
    for (const PointCase& c : points) {
        EXPECT_EQ(CGRectContainsPoint(r, c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(10, 10, -10, -10), CGPointMake(0, 0)));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointMake(0, 0)));
    EXPECT_FALSE(CGRectContainsPoint(CGRectZero, CGPointMake(0, 0)));

    EXPECT_TRUE(CGRectContainsRect(r, r));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(5, 5, 5, 5)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(5, 5, 6, 5)));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectNull));
    EXPECT_FALSE(CGRectContainsRect(CGRectNull, r));
}

TEST(GeometryTest, AffineTransforms) {
    const CGAffineTransform t = CGAffineTransformMakeTranslation(10, 20);
    const CGAffineTransform s = CGAffineTransformMakeScale(2, 3);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
    EXPECT_FALSE(CGAffineTransformIsIdentity(t));
    EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(1, 1), t), CGPointMake(11, 21));
    // Concat applies the first then the second.
    EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(1, 1), CGAffineTransformConcat(t, s)), CGPointMake(22, 63));
    EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(1, 1), CGAffineTransformConcat(s, t)), CGPointMake(12, 23));
    // Translate/Scale put the new step before the existing transform.
    EXPECT_EQ(CGAffineTransformScale(t, 2, 3), CGAffineTransformConcat(s, t));
    EXPECT_EQ(CGAffineTransformTranslate(s, 10, 20), CGAffineTransformConcat(t, s));
    EXPECT_EQ(CGSizeApplyAffineTransform(CGSizeMake(4, 5), CGAffineTransformConcat(s, t)), CGSizeMake(8, 15));

    const CGPoint rotated =
        CGPointApplyAffineTransform(CGPointMake(1, 0), CGAffineTransformMakeRotation(std::numbers::pi / 2));
    EXPECT_NEAR(rotated.x, 0, 1e-12);
    EXPECT_NEAR(rotated.y, 1, 1e-12);
    const CGAffineTransform r = CGAffineTransformRotate(t, std::numbers::pi);
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 2), r);
    EXPECT_NEAR(p.x, 9, 1e-12);
    EXPECT_NEAR(p.y, 18, 1e-12);

    const CGAffineTransform m = CGAffineTransformMake(2, 1, 1, 1, 5, -3);
    const CGAffineTransform inverse = CGAffineTransformInvert(m);
    const CGPoint back = CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(7, -4), m), inverse);
    EXPECT_NEAR(back.x, 7, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    const CGAffineTransform singular = CGAffineTransformMake(1, 2, 2, 4, 3, 3);
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
}

TEST(GeometryTest, RectApplyTransformIsBoundingBox) {
    const CGRect r = CGRectMake(0, 0, 2, 1);
    EXPECT_EQ(CGRectApplyAffineTransform(r, CGAffineTransformMakeScale(-1, 2)), CGRectMake(-2, 0, 2, 2));
    const CGRect rotated = CGRectApplyAffineTransform(r, CGAffineTransformMakeRotation(std::numbers::pi / 4));
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(CGRectGetMinX(rotated), -h, 1e-12);
    EXPECT_NEAR(CGRectGetMaxX(rotated), 2 * h, 1e-12);
    EXPECT_NEAR(CGRectGetMinY(rotated), 0, 1e-12);
    EXPECT_NEAR(CGRectGetMaxY(rotated), 3 * h, 1e-12);
    EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, CGAffineTransformMakeScale(2, 2))));
}

}  // namespace
}  // namespace platform
