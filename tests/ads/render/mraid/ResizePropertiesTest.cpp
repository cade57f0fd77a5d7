// Reading a creative's resize request and the rule that decides which frames are acceptable.
#include <gtest/gtest.h>

#include <cmath>

#include "ErrorReports.h"
#include "ads/render/mraid/GADMRAIDResizeProperties.h"

namespace {

using namespace platform;

// Starts from a complete, acceptable request, so each test names only what it alters. Changes are
// applied before removals: a key given in both ends up absent.
Value::Dictionary request(std::initializer_list<std::pair<const std::string, Value>> changes,
                          std::initializer_list<const char*> removed = {}) {
    Value::Dictionary parameters{{"width", "300"},          {"height", "250"},
                                 {"offsetX", "-10"},        {"offsetY", "20.5"},
                                 {"customClosePosition", "bottom-center"}, {"allowOffscreen", "true"}};
    for (const auto& [key, value] : changes) parameters[key] = value;
    for (const char* key : removed) parameters.erase(key);
    return parameters;
}

TEST(ResizeProperties, ReadsTheCreativesTexts) {
    auto properties = GADMRAIDResizeProperties::fromDictionary(request({}));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->size().width, 300);
    EXPECT_EQ(properties->size().height, 250);
    EXPECT_EQ(properties->offset().x, -10);
    EXPECT_EQ(properties->offset().y, 20.5);
    EXPECT_EQ(properties->customClosePosition(), 5);
    EXPECT_TRUE(properties->allowOffscreen());
    EXPECT_FALSE(properties->isCollapsible());  // absent
    EXPECT_TRUE(GADMRAIDResizeProperties::fromDictionary(request({{"collapsible", "true"}}))->isCollapsible());
    EXPECT_FALSE(GADMRAIDResizeProperties::fromDictionary(request({{"allowOffscreen", "false"}}))->allowOffscreen());
}

// The last row is a name outside the known set; it falls back to 0, the code of top-right.
TEST(ResizeProperties, ClosePositionsByName) {
    const std::pair<const char*, long> cases[] = {
        {"top-right", 0},    {"top-center", 1},    {"top-left", 2},    {"center", 3},
        {"bottom-right", 4}, {"bottom-center", 5}, {"bottom-left", 6}, {"upper-left", 0},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GADMRAIDResizeProperties::fromDictionary(request({{"customClosePosition", name}}))->customClosePosition(),
                  code);
    }
}

TEST(ResizeProperties, IncompleteOrUnusableRequestsGiveNone) {
    const char* required[] = {"width", "height", "offsetX", "offsetY", "customClosePosition", "allowOffscreen"};
    for (const char* key : required) {
        SCOPED_TRACE(key);
        // A new recorder for each key, so that the report about an earlier key cannot satisfy the
        // check for this one.
        adstest::ErrorReports reports;
        EXPECT_FALSE(GADMRAIDResizeProperties::fromDictionary(request({}, {key})));
        EXPECT_TRUE(reports.containsPrefix("Missing MRAID resize parameters. Parameters: "));
    }
    // 1e400 is beyond the largest double, about 1.8e308, so the text is no more a finite number
    // than NAN or INFINITY is. Both a size and an offset are tried.
    for (const Value& number : {Value("1e400"), Value("-1e400"), Value(NAN), Value(INFINITY)}) {
        SCOPED_TRACE(number.description());
        EXPECT_FALSE(GADMRAIDResizeProperties::fromDictionary(request({{"width", number}})));
        EXPECT_FALSE(GADMRAIDResizeProperties::fromDictionary(request({{"offsetY", number}})));
    }
}

TEST(ResizeProperties, FrameValidity) {
    const CGRect bounds{{0, 0}, {320, 480}};
    struct Case {
        const char* name;
        CGRect frame;
        bool allowOffscreen;
        long position;
        bool valid;
    };
    // Once off-screen is allowed, only the 50-point close region has to be inside. The frame at
    // (-250, -400) ends at (50, 50), so its bottom-right region just fits while its top-left one
    // is far out. For bottom-center, the frame at y 400 has its region from 430 to 480, touching
    // the bound; at y 440 it ends at 520. In the last row the top-left region starts at x -20,
    // outside, whereas a top-right one, from x 30 to 80, would have passed.
    const Case cases[] = {
        {"exactly the bounds", bounds, false, 0, true},
        {"one point wider", {{0, 0}, {321, 480}}, false, 0, false},
        {"one point wider, off-screen allowed", {{0, 0}, {321, 480}}, true, 2, true},
        {"mostly outside, close region inside", {{-250, -400}, {300, 450}}, true, 4, true},
        {"mostly outside, close region outside", {{-250, -400}, {300, 450}}, true, 2, false},
        {"bottom-center region inside", {{100, 400}, {100, 80}}, true, 5, true},
        {"bottom-center region below", {{100, 440}, {100, 80}}, true, 5, false},
        {"a code above 6 takes the top left", {{-20, 0}, {100, 80}}, true, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GADMRAIDResizeProperties::isContentFrameValid(c.frame, bounds, c.allowOffscreen, c.position), c.valid);
    }
}

// The size never changes. In the first row the right edge is at 400, 80 too far, so x goes from
// 100 to 20. In the second, x rises to 0 and the bottom edge at 510 pulls y up by 30 to 430. The
// third frame is larger than the bounds: its left and top edges are aligned, and the excess stays
// at the right and bottom.
TEST(ResizeProperties, FramesMoveIntoTheBoundsLeftAndTopFirst) {
    const CGRect bounds{{0, 0}, {320, 480}};
    struct Case {
        CGRect frame;
        CGRect moved;
    };
    const Case cases[] = {
        {{{100, 10}, {300, 50}}, {{20, 10}, {300, 50}}},
        {{{-30, 460}, {100, 50}}, {{0, 430}, {100, 50}}},
        {{{-10, -10}, {400, 500}}, {{0, 0}, {400, 500}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CGRectEqualToRect(GADMRAIDFrameMovedIntoBounds(c.frame, bounds), c.moved));
    }
}

}  // namespace
