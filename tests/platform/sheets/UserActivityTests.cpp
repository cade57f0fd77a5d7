// Universal links as user activities: delivered to the first scene delegate that continues
// activities, else to the application delegate, else to nobody.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sheets/NSUserActivity.h"
#include "tests/platform/ui/UITestSupport.h"

namespace platform {
namespace {

// Sends browsing activities through UIApplication::continueUserActivity() and checks who received
// them and what the returned delivery says. The recorders stand at the two possible ends: a scene
// delegate that can decline through its constructor flag, and an application delegate whose answer
// the test sets. The delivery names the handler that was chosen and, separately, whether the
// activity was continued. The last test needs no application and checks only which URLs an
// activity keeps.
class SceneRecorder : public UISceneDelegate {
public:
    explicit SceneRecorder(bool continues) : continues_(continues) {}
    bool respondsToContinueUserActivity() const override { return continues_; }
    void sceneContinueUserActivity(UIScene& scene, const NSUserActivity& activity) override {
        // The address is kept only to compare which scene was passed.
        scenes.push_back(&scene);
        // An activity without a web page is recorded as an empty string, so both lists stay the
        // same length.
        urls.push_back(activity.webpageURL() ? activity.webpageURL()->absoluteString() : "");
    }
    std::vector<UIScene*> scenes;
    std::vector<std::string> urls;

private:
    bool continues_;
};

class AppRecorder : public UIApplicationDelegate {
public:
    bool answer = true;
    int calls = 0;
    bool respondsToContinueUserActivity() const override { return true; }
    bool applicationContinueUserActivity(UIApplication&, const NSUserActivity& activity,
                                         RestorationHandler restorationHandler) override {
        calls++;
        EXPECT_EQ(activity.activityType(), "NSUserActivityTypeBrowsingWeb");
        // The handler may be empty, and calling an empty std::function would throw.
        if (restorationHandler) restorationHandler({});
        return answer;
    }
};

// setWebpageURL() may drop the URL, so the activity returned here can have no web page even for a
// string that parses; the last test relies on this.
NSUserActivity browsingActivity(const std::string& url) {
    NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(URL::fromString(url));
    return activity;
}

using Handler = UIApplication::UserActivityHandler;

class UserActivities : public testing::UITest {};

TEST_F(UserActivities, AUserActivityReachesTheSceneDelegate) {
    auto app = UIApplication::sharedApplication();
    // A second scene, foreground active but with a delegate that does not continue activities. It
    // must neither receive the activity nor stop the search before scene_ is reached.
    auto silent = UIWindowScene::make();
    silent->setActivationState(UISceneActivationState::ForegroundActive);
    silent->setDelegate(std::make_shared<SceneRecorder>(false));
    makeWindow();
    auto recorder = std::make_shared<SceneRecorder>(true);
    scene_->setDelegate(recorder);
    auto appDelegate = std::make_shared<AppRecorder>();
    app->setDelegate(appDelegate);

    auto delivery = app->continueUserActivity(browsingActivity("https://example.test/products/7?ref=ad"));
    EXPECT_EQ(delivery.handler, Handler::Scene);
    EXPECT_TRUE(delivery.continued);
    EXPECT_EQ(recorder->scenes, std::vector<UIScene*>{scene_.get()});
    EXPECT_EQ(recorder->urls, std::vector<std::string>{"https://example.test/products/7?ref=ad"});
    // One receiver is enough: once a scene has taken the activity, the application delegate is not
    // called as well.
    EXPECT_EQ(appDelegate->calls, 0);
}

TEST_F(UserActivities, WithoutASceneThatContinuesTheApplicationDelegateAnswers) {
    auto app = UIApplication::sharedApplication();
    makeWindow();
    // Neither the scene nor the application has a delegate yet, so the activity goes nowhere.
    EXPECT_EQ(app->continueUserActivity(browsingActivity("https://example.test/")).handler, Handler::None);

    auto appDelegate = std::make_shared<AppRecorder>();
    app->setDelegate(appDelegate);
    struct Case {
        bool answer;
        bool continued;
    } cases[] = {{true, true}, {false, false}};
    // The application delegate counts as the handler even when it answers false; only `continued`
    // follows its answer. A refusal is therefore not reported as Handler::None.
    for (const auto& c : cases) {
        appDelegate->answer = c.answer;
        auto delivery = app->continueUserActivity(browsingActivity("https://example.test/"));
        EXPECT_EQ(delivery.handler, Handler::Application);
        EXPECT_EQ(delivery.continued, c.continued);
    }
    EXPECT_EQ(appDelegate->calls, 2);
}

TEST(UserActivityTest, OnlyWebPagesAreWebpageURLs) {
    struct Case {
        const char* url;
        bool kept;
    } cases[] = {{"https://example.test/a", true}, {"HTTP://example.test/", true}, {"myapp://open", false},
                 {"file:///etc/passwd", false}};
    for (const auto& c : cases) EXPECT_EQ(browsingActivity(c.url).webpageURL().has_value(), c.kept) << c.url;
}

}  // namespace
}  // namespace platform
