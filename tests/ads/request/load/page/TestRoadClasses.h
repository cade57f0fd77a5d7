#pragma once
// Server-transaction sources and a renderer of the tests' own, registered by name: the sources
// answer as the test scripts them, the renderer fills or fails as its configuration says.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ads/request/load/GADServerTransactionSource.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/foundation/Value.h"

class GADTargeting;

namespace testroad {

// What a scripted source does: "answer" (a transaction of `configuration` with `actions`),
// "fail" (error `code` in domain "test.source"), "empty" (nothing at all), "silent" (never).
struct SourceScript {
    std::string mode = "answer";
    platform::Value::Dictionary configuration;
    std::vector<GADServerResponseAction> actions;
    int64_t code = 0;
    // Answered instead of `configuration` to nested loads (origin "recursive"), when set.
    std::optional<platform::Value::Dictionary> nestedConfiguration;
};

// A source that does only what `mode` says ("fail" with error `code`).
inline SourceScript scriptOfMode(std::string mode, int64_t code = 0) {
    SourceScript script;
    script.mode = std::move(mode);
    script.code = code;
    return script;
}

// Sources "TestSourceA", "TestSourceB" and "TestSourceC", scripted by name.
void scriptSource(const std::string& name, SourceScript script);
// How many times the source has been asked for a transaction.
int timesAsked(const std::string& name);
// The signals of the last nested request the source was asked for.
platform::Value::Dictionary lastNestedSignals(const std::string& name);
// The targeting's ad unit of the last nested request.
std::optional<std::string> lastNestedAdUnit(const std::string& name);
// The targeting of the last nested request.
std::shared_ptr<GADTargeting> lastNestedTargeting(const std::string& name);
// A class registered under the name whose factory gives no object.
inline constexpr const char* kUncreatableSource = "TestSourceUncreatable";
// The renderer that replaces the SDK's "GADInlineBannerAdRenderer": a configuration with "test_fill" true
// or a creative ("ad", as the devserver's answers have) fills one ad, otherwise it answers no ads
// and the error "test.renderer" 7.
void registerTestClasses();

}  // namespace testroad
