// The station logo task: a usable address loads into the logo slot; an unusable one is dropped
// without a word, and a failed download is one console line.
#include "AppFixture.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

namespace apptest {
namespace {

struct LogoCase {
    const char* what;
    // A path on the devserver (starting "/"), "closed" for a host where nothing listens, or an
    // address as it stands.
    std::string address;
    bool loaded;
    size_t consoleLines;
};

void PrintTo(const LogoCase& c, std::ostream* os) { *os << c.what; }

class StationLogoTest : public AppFixture, public ::testing::WithParamInterface<LogoCase> {};

TEST_P(StationLogoTest, LoadsOrFallsBackAsTheAddressAllows) {
    const LogoCase& c = GetParam();
    auto configuration = config();
    if (c.address.starts_with("/")) configuration.logoURL = env_->url(c.address);
    else if (c.address == "closed") configuration.logoURL = "https://" + closedHost() + "/logo.png";
    else configuration.logoURL = c.address;
    env_->writeBundleConfig(configuration);
    launchToMainScreen();

    // The task ran when the screen was first shown: only a request it made can still answer.
    if (c.loaded || c.consoleLines > 0) {
        ASSERT_TRUE(pumpUntil([&] {
            return screen()->stationLogo() != nullptr ||
                   !console_->linesStartingWith(app::kStationLogoFailurePrefix).empty();
        }));
    }
    advance(2);
    EXPECT_EQ(screen()->stationLogo() != nullptr, c.loaded);
    const auto lines = console_->linesStartingWith(app::kStationLogoFailurePrefix);
    ASSERT_EQ(lines.size(), c.consoleLines);
    if (!lines.empty()) EXPECT_GT(lines[0].size(), std::string(app::kStationLogoFailurePrefix).size()) << "with the error";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, StationLogoTest,
    ::testing::Values(LogoCase{"an image", "/radio/logo.png", true, 0},
                      LogoCase{"the text null", "null", false, 0},
                      LogoCase{"empty", "", false, 0},
                      LogoCase{"not a URL", "http://a b/logo.png", false, 0},
                      LogoCase{"a host that refuses", "closed", false, 1}),
    [](const ::testing::TestParamInfo<LogoCase>& info) { return caseName(info.param.what); });

using StationLogoDepartureTest = AppFixture;

TEST_F(StationLogoDepartureTest, ALoadThatOutlivesTheScreenEndsWithoutAWord) {
    const std::string path = "/radio/held-logo.png";
    env_->server().setFault(path, devserver::Fault{.neverAnswer = true});
    auto configuration = config();
    configuration.logoURL = env_->url(path);
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    ASSERT_TRUE(pumpUntil([&] { return env_->server().requestCount(path) > 0; }));

    app_ = {};
    pump();
    env_->server().stop();  // a held download fails once its server goes
    // A download started after that failure ends after it.
    bool after = false;
    platform::URLSession::shared()
        ->dataTask(*platform::URL::fromString(env_->url(path)),
                   [&](auto&&...) { platform::DispatchQueue::main()->async([&] { after = true; }); })
        ->resume();
    ASSERT_TRUE(pumpUntil([&] { return after; }));
    advance(1);
    EXPECT_TRUE(console_->linesStartingWith(app::kStationLogoFailurePrefix).empty());
}

}  // namespace
}  // namespace apptest
