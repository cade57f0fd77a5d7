/*
 * Checks the class name an object reports at run time, asked for through a pointer to a base type.
 * A name comes either from the C++ type itself or from a registration that gives the type another
 * one, and the tests cover both kinds for views, and built-in names for layers.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {
namespace {

class RegisteredAdView : public UIView {};
// Without this line the name would be the C++ one, as PlainSubview shows below.
PLATFORM_REGISTER_CLASS(RegisteredAdView, "GADRegisteredAdView");

class PlainSubview : public UIView {};

TEST(ClassIdentity, ClassNamesAreThoseTheRuntimeShows) {
    struct Case {
        std::shared_ptr<Object> object;
        const char* name;
    };
    const Case cases[] = {
        {std::make_shared<UIWindow>(), "UIWindow"},
        {std::make_shared<UIView>(), "UIView"},
        {std::make_shared<UIImageView>(), "UIImageView"},
        {std::make_shared<RegisteredAdView>(), "GADRegisteredAdView"},
        {std::make_shared<PlainSubview>(), "PlainSubview"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.object->className(), c.name);
}

TEST(ClassIdentity, LayersHaveClassNames) {
    EXPECT_EQ(CALayer::layer()->className(), "CALayer");
    EXPECT_EQ(CAGradientLayer::layer()->className(), "CAGradientLayer");
    EXPECT_EQ(UIView::make()->layer()->className(), "CALayer");
}

}  // namespace
}  // namespace platform
