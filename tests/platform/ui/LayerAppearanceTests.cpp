/*
 * Checks the border, shadow and contents a new layer starts with, and that key paths and setters
 * reach the same properties.
 */
#include <gtest/gtest.h>

#include <variant>

#include "platform/ui/animation/CALayer.h"

namespace platform {
namespace {

TEST(LayerAppearance, ShadowAndBorderStartInvisible) {
    auto layer = CALayer::layer();
    // A new layer has a black border and shadow, but the width and the opacity are 0, so neither
    // shows until one is raised.
    EXPECT_EQ(layer->borderWidth(), 0);
    EXPECT_EQ(layer->borderColor(), CGColor::black());
    EXPECT_EQ(layer->shadowOpacity(), 0);
    EXPECT_EQ(layer->shadowColor(), CGColor::black());
    EXPECT_EQ(layer->shadowOffset().width, 0);
    EXPECT_EQ(layer->shadowOffset().height, -3);
    EXPECT_EQ(layer->shadowRadius(), 3);
    EXPECT_EQ(layer->contents(), nullptr);
    EXPECT_EQ(layer->contentsScale(), 1);
}

TEST(LayerAppearance, KeyPathsReachBorderAndShadow) {
    auto layer = CALayer::layer();
    layer->setValueForKeyPath("borderWidth", 2.0);
    layer->setValueForKeyPath("borderColor", CGColor{1, 0, 0, 1});
    layer->setValueForKeyPath("shadowOpacity", 0.3);
    layer->setValueForKeyPath("shadowRadius", 10.0);
    layer->setValueForKeyPath("shadowOffset", CGSize{1, 1});
    // An empty value takes the colour away: the getter then has no colour, which differs from the
    // black it starts with.
    layer->setValueForKeyPath("shadowColor", CAValue());
    EXPECT_EQ(layer->borderWidth(), 2);
    EXPECT_EQ(layer->borderColor(), (CGColor{1, 0, 0, 1}));
    // std::get throws when the value holds another type, so these lines also check that numbers
    // come back as double and the offset as CGSize.
    EXPECT_EQ(std::get<double>(layer->valueForKeyPath("shadowOpacity")), 0.3);
    EXPECT_EQ(std::get<double>(layer->valueForKeyPath("shadowRadius")), 10);
    EXPECT_EQ(std::get<CGSize>(layer->valueForKeyPath("shadowOffset")).height, 1);
    EXPECT_FALSE(layer->shadowColor().has_value());

    // Opacity is a fraction: out-of-range values are pinned.
    layer->setShadowOpacity(4);
    // 4 is pinned to 1, and -1 below to 0.
    EXPECT_EQ(layer->shadowOpacity(), 1);
    layer->setShadowOpacity(-1);
    EXPECT_EQ(layer->shadowOpacity(), 0);
}

}  // namespace
}  // namespace platform
