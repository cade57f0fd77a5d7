// The store's product sheet and overlay, loading product pages from the devserver.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sheets/SKOverlay.h"
#include "platform/sheets/SKStoreProductViewController.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/web/WKWebView.h"
#include "tests/platform/sheets/devserver/SheetTestSupport.h"

namespace platform {
namespace {

// Covers the two ways to show a store product: the full sheet, which reports through a completion
// and a delegate, and the overlay, which reports through its delegate alone. Product identifiers
// turn into devserver paths, so 1234567 is fetched from /app/id1234567. Loads are real work and
// are awaited with waitFor(), and their outcomes arrive after the starting call has returned. The
// recorders and LoadResult hold those outcomes so that a test can check their order and number.
struct LoadResult {
    bool loaded = false;
    std::optional<Error> error;
};

class StoreSheet : public testing::SheetTest {
protected:
    // Starts a load and waits for its completion. Returns nullopt when the wait runs out, so
    // callers assert has_value() before reading the outcome.
    std::optional<LoadResult> load(const std::shared_ptr<SKStoreProductViewController>& sheet,
                                   const Value::Dictionary& parameters) {
        std::optional<LoadResult> result;
        int calls = 0;
        sheet->loadProductWithParameters(parameters, [&](bool loaded, const std::optional<Error>& error) {
            calls++;
            result = LoadResult{loaded, error};
        });
        EXPECT_FALSE(result.has_value()) << "the completion never runs inside the call";
        if (!waitFor([&] { return result.has_value(); })) return std::nullopt;
        // Another turn gives a mistaken second completion the chance to run before the calls are
        // counted.
        pump();
        EXPECT_EQ(calls, 1);
        return result;
    }
};

class FinishRecorder : public SKStoreProductViewControllerDelegate {
public:
    int finished = 0;
    void productViewControllerDidFinish(SKStoreProductViewController& sheet) override {
        finished++;
        // The sheet leaves the screen through this call, so the null presentedViewController() in
        // the test also depends on the delegate having been reached.
        sheet.dismissViewControllerAnimated(false);
    }
};

TEST_F(StoreSheet, LoadsTheProductPageAndDoneCallsTheDelegate) {
    auto window = makeWindow();
    auto sheet = std::make_shared<SKStoreProductViewController>();
    auto recorder = std::make_shared<FinishRecorder>();
    sheet->setDelegate(recorder);
    // The page is loaded before the sheet is presented; the web view already has its title while
    // off screen. The extra ad network parameter must not get in the way.
    auto result = load(sheet, {{SKStoreProductParameterITunesItemIdentifier, Value(1234567)},
                               {SKStoreProductParameterAdNetworkNonce, Value("n-1")}});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->loaded);
    EXPECT_FALSE(result->error.has_value());
    EXPECT_EQ(sheet->webView()->title(), "App 1234567");
    EXPECT_EQ(server_->requestCount("/app/id1234567"), 1u);

    window->rootViewController()->presentViewController(sheet, false);
    pump();
    ASSERT_TRUE(tapControlNamed(*window, "Done"));
    pump();
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(StoreSheet, ProductsThatCannotBeShownFail) {
    // 404 is a well-formed identifier, so this case gets as far as the server, which then answers
    // with status 404. The other cases fail on the identifier itself, yet all of them end with the
    // same domain and code 5.
    server_->setFault("/app/id404", devserver::Fault{.status = 404});
    struct Case {
        const char* name;
        Value::Dictionary parameters;
        int64_t code;
    } cases[] = {
        {"no identifier", {}, 5},
        {"identifier not a number", {{"id", Value("12ab")}}, 5},
        {"identifier zero", {{"id", Value(0)}}, 5},
        {"identifier a boolean", {{"id", Value(true)}}, 5},
        {"page answers an error", {{"id", Value("404")}}, 5},
    };
    for (const auto& c : cases) {
        auto sheet = std::make_shared<SKStoreProductViewController>();
        auto result = load(sheet, c.parameters);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(result->loaded) << c.name;
        ASSERT_TRUE(result->error.has_value()) << c.name;
        EXPECT_EQ(result->error->domain(), "SKErrorDomain") << c.name;
        EXPECT_EQ(result->error->code(), c.code) << c.name;
    }
}

TEST_F(StoreSheet, ANewLoadReplacesTheOneUnderWay) {
    auto sheet = std::make_shared<SKStoreProductViewController>();
    // Shared with the completions, which may outlive a failed test.
    auto outcomes = std::make_shared<std::vector<std::string>>();
    // The replaced load is not dropped silently: its completion runs with loaded false and an
    // error of code 0, and it runs before the second one. The error is read only on failure, when
    // it is expected to be present.
    sheet->loadProductWithParameters({{"id", Value(11)}}, [outcomes](bool loaded, const std::optional<Error>& error) {
        outcomes->push_back(std::string("first ") + (loaded ? "loaded" : std::to_string(error->code())));
    });
    sheet->loadProductWithParameters({{"id", Value(12)}}, [outcomes](bool loaded, const std::optional<Error>&) {
        outcomes->push_back(std::string("second ") + (loaded ? "loaded" : "failed"));
    });
    // Waiting for both entries, not just the second load, shows that each completion was called.
    ASSERT_TRUE(waitFor([&] { return outcomes->size() == 2; }));
    EXPECT_EQ(*outcomes, (std::vector<std::string>{"first 0", "second loaded"}));
}

class OverlayRecorder : public SKOverlayDelegate {
public:
    std::vector<std::string> events;
    std::optional<Error> error;
    void storeOverlayDidFailToLoad(SKOverlay&, const Error& e) override {
        events.push_back("failed");
        error = e;
    }
    void storeOverlayDidFinishPresentation(SKOverlay&) override { events.push_back("presented"); }
    void storeOverlayDidFinishDismissal(SKOverlay&) override { events.push_back("dismissed"); }
};

TEST_F(StoreSheet, TheOverlayShowsInItsSceneUntilDismissed) {
    auto window = makeWindow();
    auto recorder = std::make_shared<OverlayRecorder>();
    // Watches the overlay's lifetime without extending it. The only strong reference in the test
    // ends with the block below, so whatever keeps the overlay alive after that is the
    // presentation.
    std::weak_ptr<SKOverlay> weak;
    {
        SKOverlayAppConfiguration configuration("555", SKOverlayPosition::Bottom);
        configuration.setAdditionalValue(Value("campaign"), "source");
        auto overlay = std::make_shared<SKOverlay>(configuration);
        overlay->setDelegate(recorder);
        overlay->presentInScene(scene_);
        weak = overlay;
    }
    ASSERT_NE(weak.lock(), nullptr) << "the system keeps a presented overlay";
    ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"presented"});
    ASSERT_NE(weak.lock()->banner(), nullptr);
    // The banner is placed in the scene's existing window, not in one of its own.
    EXPECT_EQ(weak.lock()->banner()->window(), window);
    EXPECT_EQ(SKOverlay::overlayInScene(scene_), weak.lock());

    SKOverlay::dismissOverlayInScene(scene_);
    EXPECT_EQ(recorder->events.size(), 1u) << "the dismissal is reported on a later turn";
    pump();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(SKOverlay::overlayInScene(scene_), nullptr);
    // Dismissal ends the last ownership, so the overlay is destroyed once its delegate has been
    // told.
    EXPECT_EQ(weak.lock(), nullptr) << "the system let it go";
}

TEST_F(StoreSheet, TheOverlayFailsForABadAppAndThrowsWithoutAWindow) {
    auto window = makeWindow();
    auto recorder = std::make_shared<OverlayRecorder>();
    // An identifier that is no number is accepted by the constructor and by presentInScene(); the
    // failure reaches the delegate later, with code 15.
    auto overlay = std::make_shared<SKOverlay>(SKOverlayAppConfiguration("not-an-app", SKOverlayPosition::BottomRaised));
    overlay->setDelegate(recorder);
    overlay->presentInScene(scene_);
    ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(recorder->error->domain(), "SKErrorDomain");
    EXPECT_EQ(recorder->error->code(), 15);
    // An overlay that failed must not go on occupying the scene.
    EXPECT_EQ(SKOverlay::overlayInScene(scene_), nullptr);

    // A scene without a window and a null scene are treated as caller errors: they throw at once
    // instead of going through the delegate.
    auto windowless = UIWindowScene::make();
    auto another = std::make_shared<SKOverlay>(SKOverlayAppConfiguration("555", SKOverlayPosition::Bottom));
    EXPECT_THROW(another->presentInScene(windowless), std::invalid_argument);
    EXPECT_THROW(another->presentInScene(nullptr), std::invalid_argument);
}

TEST_F(StoreSheet, ASecondOverlayReplacesTheFirst) {
    auto window = makeWindow();
    auto first = std::make_shared<OverlayRecorder>();
    auto second = std::make_shared<OverlayRecorder>();
    auto a = std::make_shared<SKOverlay>(SKOverlayAppConfiguration("1", SKOverlayPosition::Bottom));
    auto b = std::make_shared<SKOverlay>(SKOverlayAppConfiguration("2", SKOverlayPosition::Bottom));
    a->setDelegate(first);
    b->setDelegate(second);
    a->presentInScene(scene_);
    // The second overlay arrives before the first has been shown. The first is therefore told only
    // "dismissed", never "presented", and the scene ends up with the second.
    b->presentInScene(scene_);
    ASSERT_TRUE(waitFor([&] { return !second->events.empty(); }));
    pump();
    EXPECT_EQ(first->events, std::vector<std::string>{"dismissed"});
    EXPECT_EQ(second->events, std::vector<std::string>{"presented"});
    EXPECT_EQ(SKOverlay::overlayInScene(scene_), b);
    // A presented overlay is kept alive by the system, so it is dismissed here and the pump lets
    // that finish before the test ends.
    SKOverlay::dismissOverlayInScene(scene_);
    pump();
}

}  // namespace
}  // namespace platform
