// The SDK Core's constants request carries the signal dictionary of a request that has only its
// origin, once the request pieces are wired.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/request/wiring/GADRequestServices.h"

using platform::Value;
using namespace pageroad;

namespace {

class ConstantsSignalsPageTest : public ::testing::Test {
protected:
    void SetUp() override { pointAtDevserver(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

std::optional<Value> constantsArgumentWithOrigin(const char* origin) {
    for (const auto& argument : pageCallArguments("dkConstants")) {
        const auto* found = argument.find("request_origin");
        if (found && *found == Value(origin)) return argument;
    }
    return std::nullopt;
}

}  // namespace

TEST_F(ConstantsSignalsPageTest, TheConstantsRequestSendsTheSignalsOfAnOriginOnlyRequest) {
    GADInstallRequestServices();
    std::shared_ptr<GADSDKCoreContext> page;
    bool loaded = false;
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [&](std::shared_ptr<GADSDKCoreContext> context, std::optional<platform::Error>) {
            platform::DispatchQueue::main()->async([&, context] {
                page = context;
                loaded = true;
            });
        });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_TRUE(page);
    page->requestSDKCoreConstantsUpdateWithRequestOrigin(std::string("eco"));
    std::optional<Value> argument;
    ASSERT_TRUE(waitFor([&] { return (argument = constantsArgumentWithOrigin("eco")).has_value(); }));
    // No ad unit, but the registry's signals, such as the application's build from its bundle.
    EXPECT_EQ(argument->find("slotname"), nullptr);
    ASSERT_NE(argument->find("app_build_number"), nullptr) << argument->toJSON();
    EXPECT_EQ(*argument->find("app_build_number"), Value("1.2.3"));
}
