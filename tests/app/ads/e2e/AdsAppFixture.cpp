/*
 * Sets up an ads-enabled bundle and drives a first launch through the tracking alert and the
 * consent form, polling while virtual time moves. SetUp has to write the plist before
 * setBundleValue edits it, and both come before the launch. The launch helpers build on one
 * another: tracking answer, then form, then the click that accepts it. Answers from pages and from
 * the server land in shared state that the callbacks co-own, so one arriving after its wait has
 * timed out still writes to live memory.
 */
#include "AdsAppFixture.h"

#include <fstream>

#include "ads/core/app/GADApplication.h"
#include "app/ads/TrackingPrompt.h"
#include "consent/UMPConsentViewController.h"
#include "consent/UMPView.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"
#include "platform/util/Locale.h"

namespace apptest {

void AdsAppFixture::SetUp() {
    // Made before the base fixture comes up and released in TearDown after it has gone, so the
    // data root outlives everything the base runs.
    dataRoot_ = std::make_unique<platform::TemporaryDataRoot>();
    AppFixture::SetUp();
    // A device in Spain: the consent service asks for consent.
    platform::Locale::setCurrentForTesting("es_ES", {"es-ES"});
    const auto plistPath = env_->bundlePath() / "Info.plist";
    auto info = platform::Value::fromJSON(readFile(plistPath));
    ASSERT_TRUE(info.ok());
    platform::Value plist = *info;
    const std::string self = "127.0.0.1:" + std::to_string(env_->server().tlsPort());
    for (const auto& [key, value] : *info->asDictionary())
        if (key.ends_with("Host")) plist.set(key, self);
    plist.set("AdsEnabled", true);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next one runs.
    std::ofstream(plistPath, std::ios::trunc) << plist.toJSON();
    GADApplication::load();
}

void AdsAppFixture::TearDown() {
    AppFixture::TearDown();
    platform::Locale::resetForTesting();
    dataRoot_.reset();
}

// The clock moves 0.05 s before each check, and `condition` may run many times. `seconds` does not
// limit virtual time: 100 polls move it 5 s however long they really take.
bool AdsAppFixture::waitFor(const std::function<bool()>& condition, double seconds) {
    return pumpUntil(
        [&] {
            advance(0.05);
            return condition();
        },
        seconds);
}

// Compares whole lines, and an earlier print counts too, so waitForLine cannot wait for a second
// occurrence of the same line.
bool AdsAppFixture::printed(const std::string& line) const {
    const auto lines = console_->lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool AdsAppFixture::waitForLine(const std::string& line, double seconds) {
    return waitFor([&] { return printed(line); }, seconds);
}

// Follows the presentation chain to its top. The result is null without a window or when the
// topmost controller is not an alert.
std::shared_ptr<platform::UIAlertController> AdsAppFixture::trackingAlert() const {
    auto controller = app_.window ? app_.window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return std::dynamic_pointer_cast<platform::UIAlertController>(controller);
}

std::shared_ptr<platform::WKWebView> AdsAppFixture::consentFormPage() {
    std::shared_ptr<platform::WKWebView> page;
    auto ready = std::make_shared<bool>(false);
    auto asking = std::make_shared<bool>(false);
    waitFor([&] {
        auto presented = std::dynamic_pointer_cast<UMPConsentViewController>(
            app_.window->rootViewController()->presentedViewController());
        auto view = presented ? std::dynamic_pointer_cast<UMPView>(presented->consentView()) : nullptr;
        page = view ? view->webView() : nullptr;
        // One question at a time: polls go on while the page's answer is pending. A failed
        // evaluation clears `asking` and leaves `ready` false, so a later poll asks again.
        if (page && !*asking && !*ready) {
            *asking = true;
            page->evaluateJavaScript("!!(consentFormState.presented && consentFormState.assets)",
                                     [ready, asking](platform::Result<platform::Value> v) {
                                         *asking = false;
                                         *ready = v.ok() && v->boolValue();
                                     });
        }
        return *ready;
    });
    return *ready ? page : nullptr;
}

void AdsAppFixture::clickInPage(platform::WKWebView& page, const std::string& id) {
    auto done = std::make_shared<bool>(false);
    // The closing `true` gives the script a plain result. `done` is set on failure too, so callers
    // confirm the click by its effect.
    page.evaluateJavaScript("document.getElementById('" + id + "').click(); true",
                            [done](platform::Result<platform::Value>) { *done = true; });
    pumpUntil([&] { return *done; });
}

// Launches, lets the main screen (banner and interstitial manager) come up and answers the
// tracking question with "Allow"; until then no ad request has gone out.
void AdsAppFixture::launchAndAllowTracking() {
    launch();
    ASSERT_TRUE(waitFor([&] { return trackingAlert() != nullptr; })) << "no tracking question";
    std::vector<std::string> buttons;
    for (const auto& action : trackingAlert()->actions()) buttons.push_back(action.title);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Ask App Not to Track", "Allow"}));
    // Gives a premature ad request time to show up before the check that there was none.
    advance(3);
    ASSERT_TRUE(screen());
    EXPECT_TRUE(adRequests().empty()) << "an ad request before the tracking answer";
    ASSERT_TRUE(tap(app::kAllowTrackingButton));
    ASSERT_TRUE(waitForLine("ATT: User authorized tracking"));
}

// The consent form's page; no ad request has gone out while it is up.
std::shared_ptr<platform::WKWebView> AdsAppFixture::formShown() {
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a result; callers
    // check the page for null.
    EXPECT_TRUE(waitForLine("UMP: Attempting to load and present consent form"));
    auto page = consentFormPage();
    EXPECT_TRUE(page) << "the consent form was not shown";
    advance(2);
    EXPECT_TRUE(adRequests().empty()) << "an ad request before the consent form was answered";
    return page;
}

void AdsAppFixture::launchAndAcceptConsent() {
    launchAndAllowTracking();
    auto page = formShown();
    ASSERT_TRUE(page);
    clickInPage(*page, "accept");
    ASSERT_TRUE(waitForLine("UMP: Consent form presented successfully"));
}

std::vector<devserver::LoggedRequest> AdsAppFixture::adRequests() const { return env_->server().requests("/mads/gma"); }

std::string AdsAppFixture::control(const std::string& method, const std::string& path, const std::string& body) {
    auto answer = std::make_shared<std::optional<std::string>>();
    platform::URLRequest request(*platform::URL::fromString(env_->server().baseURL() + path));
    request.setHTTPMethod(method);
    if (!body.empty()) {
        request.setHTTPBody(body);
        request.setValueForHTTPHeaderField("application/json", "Content-Type");
    }
    platform::URLSession::shared()
        ->dataTask(std::move(request),
                   [answer](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                            std::optional<platform::Error>) {
                       *answer = data ? std::string(data->begin(), data->end()) : std::string();
                   })
        ->resume();
    pumpUntil([&] { return answer->has_value(); });
    // A failed call, a timeout and an empty body all give "".
    return answer->value_or("");
}

std::vector<platform::Value> AdsAppFixture::decodedAdRequests(const std::string& format) {
    std::vector<platform::Value> out;
    auto parsed = platform::Value::fromJSON(control("GET", "/adserver/control/requests"));
    // An unreadable answer looks the same as no requests.
    if (!parsed.ok() || !parsed->asArray()) return out;
    for (const auto& entry : *parsed->asArray()) {
        const auto* kind = entry.find("format");
        if (kind && kind->isString() && kind->stringValue() == format) out.push_back(entry);
    }
    return out;
}

void AdsAppFixture::setBundleValue(const std::string& key, const platform::Value& value) {
    const auto plistPath = env_->bundlePath() / "Info.plist";
    // Rereads the file, so SetUp's changes stay and a host set here replaces the devserver's
    // address.
    auto info = platform::Value::fromJSON(readFile(plistPath));
    ASSERT_TRUE(info.ok());
    platform::Value plist = *info;
    plist.set(key, value);
    std::ofstream(plistPath, std::ios::trunc) << plist.toJSON();
}

}  // namespace apptest
