// The actions that need no ad, and who may change the user's personalization choice.

#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "tests/ads/SDKConsole.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/actions/GADStatelessActionHandler.h"

namespace {

// Sends raru URLs through a GADActionURLHandler and checks what the shared
// GADStatelessActionHandler does with the resulting actions. Personalization actions reach the
// preferences object set on that handler, unless their source was marked as a browsed page; then
// they are refused and reported. Log actions write a line to the console from a queue of their
// own, so that test waits while the others check at once. The shared handler outlives a test, so
// the tests that set preferences take them out again.
class Source : public platform::Object {};

// Writes calls as words into one list, so a test can compare kind and order together. The lock
// allows calls from whichever thread the handler uses.
class RecordingPreferences : public GADPersonalizationPreferences {
public:
    void setPAUIDEnabledByUser(bool enabled) override {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(enabled ? "enabled" : "disabled");
    }
    void resetPAUID() override {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back("reset");
    }
    // Returns a copy, so a test compares a fixed state rather than a list that may still grow.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// Dereferences the parsed URL unchecked, so it is for well-formed texts only.
void send(GADActionURLHandler& handler, const char* url) {
    handler.handleActionURLRequest(platform::URLRequest(*platform::URL::fromString(url)));
}

}  // namespace

// enabled=0 must arrive as false and enabled=1 as true. The list is compared right after sending,
// so the actions have to be carried out within the call.
TEST(StatelessActions, SDKPagesSetAndResetThePersonalizationChoice) {
    auto preferences = std::make_shared<RecordingPreferences>();
    GADStatelessActionHandler::sharedInstance().setPersonalizationPreferences(preferences);
    auto creative = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(creative);

    send(*handler, "raru://x/setPAIDPersonalizationEnabled?enabled=0");
    send(*handler, "raru://x/setPAIDPersonalizationEnabled?enabled=1");
    send(*handler, "raru://x/resetPAID");

    EXPECT_EQ(preferences->calls(), (std::vector<std::string>{"disabled", "enabled", "reset"}));
    // Detaches this test's preferences, which the process-wide handler would otherwise go on using
    // in later tests.
    GADStatelessActionHandler::sharedInstance().setPersonalizationPreferences({});
}

TEST(StatelessActions, BrowsedPagesCannotChangeThePersonalizationChoice) {
    adstest::ErrorReports reports;
    auto preferences = std::make_shared<RecordingPreferences>();
    GADStatelessActionHandler::sharedInstance().setPersonalizationPreferences(preferences);
    auto browser = std::make_shared<Source>();
    // The mark is put on the source object, not on the URL or the handler, and has to be there
    // before the page's first action.
    GADStatelessActionHandler::sharedInstance().markBrowsedPageSource(browser);
    auto handler = GADActionURLHandler::make(browser);

    send(*handler, "raru://x/setPAIDPersonalizationEnabled?enabled=0");
    send(*handler, "raru://x/resetPAID");

    EXPECT_TRUE(preferences->calls().empty());
    // Each refusal is reported once under the full action name, so a set and a reset can be told
    // apart.
    EXPECT_EQ(reports.count("Personalization action refused from a browsed page. Name: "
                            "com.zivire.ad.action.received.setPAIDPersonalizationEnabled"),
              1u);
    EXPECT_EQ(reports.count("Personalization action refused from a browsed page. Name: "
                            "com.zivire.ad.action.received.resetPAID"),
              1u);

    // The mark belongs to that source only.
    auto creative = std::make_shared<Source>();
    // Same preferences object and same URL as above, but an unmarked source. That the reset
    // arrives now shows that the mark stopped it before, not a missing connection.
    send(*GADActionURLHandler::make(creative), "raru://x/resetPAID");
    EXPECT_EQ(preferences->calls(), std::vector<std::string>{"reset"});
    GADStatelessActionHandler::sharedInstance().setPersonalizationPreferences({});
}

TEST(StatelessActions, APageLogsItsTextMarkedAsTheSDKsAndATextlessLogIsDropped) {
    adstest::SDKConsole console;
    auto page = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(page);
    send(*handler, "raru://x/log?type=error&string=from%20the%20page");
    // Has a type but no string, so it must leave no line behind.
    send(*handler, "raru://x/log?type=error");
    // Also serves as an end marker: lines are written in order, so once "second" appears, the
    // textless log before it has been dealt with and its absence means something.
    send(*handler, "raru://x/log?type=error&string=second");
    // The lines are written on the handler's own queue, one at a time and in order.
    ASSERT_TRUE(adstest::waitUntil([&] { return console.contains("<Zivire> second"); }, 10));
    std::vector<std::string> lines;
    for (const std::string& line : console.lines()) {
        // Keeps only lines with the SDK's mark, as other code may write to the same console during
        // the test.
        if (line.find("<Zivire>") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"error <Zivire> from the page", "error <Zivire> second"}));
}
