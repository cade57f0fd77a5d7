#pragma once
// Shared pieces of the measurement library's tests: a foreground application on the virtual
// clock, and scripts run in a light executor's context on its own queue.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace omidtest {

// The script's completion value as text, evaluated on the executor's queue after everything
// handed to it before.
inline std::string evaluate(const std::shared_ptr<GADOMIDLightJSExecutor>& executor, const std::string& script) {
    std::string text;
    executor->dispatchQueue()->sync([&] { text = executor->jsContext()->evaluateScript(script)->toString(); });
    return text;
}

// An active application with one foreground scene, on a virtual clock that moves only when told.
class ForegroundApplication : public ::testing::Test {
protected:
    void SetUp() override {
        GADOMIDSDK::sharedInstance()->activate();
        scene_ = platform::UIWindowScene::make();
        scene_->setActivationState(platform::UISceneActivationState::ForegroundActive);
    }
    void TearDown() override {
        platform::DispatchQueue::waitForWorkersIdle(5);
        platform::UIApplication::sharedApplication()->reset();
    }
    void setSceneState(platform::UISceneActivationState state) { scene_->setActivationState(state); }

    platform::VirtualClock::Scope clock_;
    std::shared_ptr<platform::UIWindowScene> scene_;
};

}  // namespace omidtest
