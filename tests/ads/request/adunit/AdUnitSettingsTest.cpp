// Settings per ad unit and format from the configuration cache, with inheritance patterns that
// resolve an ad unit without settings to an ancestor; bad entries reported and skipped.

#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/adunit/GADAdUnitIDSettings.h"
#include "ads/request/adunit/GADAdUnitInheritancePattern.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/core/app/GADApplication.h"

using platform::Value;

namespace {

Value json(const char* text) { return Value::fromJSON(text).value(); }

// Collects error event messages for as long as it lives. The observer is one global slot and
// captures `this`, so the object must stay in place while installed. The destructor sets the slot
// to null, not to an earlier observer, so two of these can't overlap.
class ErrorEvents {
public:
    ErrorEvents() {
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            // The same lock is taken here and in `matching`, so an event raised on another thread
            // can't change the vector while it is being read.
            std::lock_guard guard(lock_);
            messages_.push_back(message);
        });
    }
    ~ErrorEvents() { GADSetErrorEventObserverForTesting(nullptr); }
    // Returns copies made under the lock, so the result stays valid if more events arrive later.
    std::vector<std::string> matching(const std::string& prefix) {
        std::lock_guard guard(lock_);
        std::vector<std::string> found;
        for (const auto& message : messages_) {
            // With a start position of 0, `rfind` can match only at the beginning, which makes
            // this a prefix test that doesn't search the rest of the message.
            if (message.rfind(prefix, 0) == 0) found.push_back(message);
        }
        return found;
    }

private:
    std::mutex lock_;
    std::vector<std::string> messages_;
};

// A valid cache holding these entries, read again by the settings.
void configure(const char* adUnitSettings, const char* patterns) {
    // Creation time and TTL are stored before the settings are read, because `updateValues` at the
    // end has to find a cache that is still valid. Creation is the cache's own current time, kept
    // as text with six decimals.
    char creation[64];
    std::snprintf(creation, sizeof creation, "%.6f", GADCLDCacheCurrentTime());
    GADSQLStorage::sharedInstance()->setString(creation, kGADCLDCacheCreationKey);
    GADSQLStorage::sharedInstance()->setString("3600", kGADCLDCacheTTLKey);
    GADCLDCacheStoreSettings({{"ad_unit_id_settings", json(adUnitSettings)}, {"ad_unit_patterns", json(patterns)}});
    GADAdUnitIDSettings::sharedInstance().updateValues();
}

// Each `request_signals` value is different, so a result shows which entry it came from.
// `parent/a` has no "rewarded" entry while `parent/b` has one, which a later case relies on.
const char* kSettings = R"([
    {"ad_unit_id": "own/unit", "format": "banner", "request_signals": "own"},
    {"ad_unit_id": "parent/a", "format": "banner", "request_signals": "a"},
    {"ad_unit_id": "parent/a", "format": "interstitial", "request_signals": "a-full"},
    {"ad_unit_id": "parent/b", "format": "banner", "request_signals": "b"},
    {"ad_unit_id": "parent/b", "format": "rewarded", "request_signals": "b-rewarded"}])";

// Order within a format matters. "own" is unanchored and so also matches `own/unit`, giving a unit
// with both its own settings and an ancestor. "kids" in the second banner pattern picks up what
// "/skip$" excludes from the first.
const char* kPatterns = R"({
    "banner": [{"effective_ad_unit_id": "parent/a", "including": ["^kids/", "own"], "excluding": ["/skip$"]},
               {"effective_ad_unit_id": "parent/b", "including": ["kids", "^other/"]}],
    "rewarded": [{"effective_ad_unit_id": "parent/a", "including": ["^kids/"]},
                 {"effective_ad_unit_id": "parent/b", "including": ["^kids/"]}],
    "native": [{"effective_ad_unit_id": "parent/a", "including": []}]})";

// Null means that neither the unit nor its ancestor has settings for the format. Entries looked up
// through this helper must contain `request_signals`, since `at` expects the key to exist.
std::optional<std::string> requestSignals(const std::string& unit, const std::string& format) {
    auto settings = GADAdUnitIDSettings::sharedInstance().settingsForAdUnitID(unit, format);
    if (!settings) return std::nullopt;
    return settings->at("request_signals").stringValue();
}

// The shared settings read the cache once when first made: made before a test stores its
// entries, `configure` is the only read of them.
class AdUnitIDSettings : public ::testing::Test {
protected:
    void SetUp() override { GADAdUnitIDSettings::sharedInstance(); }
};

}  // namespace

TEST(AdUnitInheritancePattern, ReadingAndMatching) {
    struct Case {
        const char* name;
        const char* pattern;
        bool valid;
        // Identifiers paired with whether the pattern should claim them. The list is empty for
        // invalid patterns, as there is nothing to match against.
        std::vector<std::pair<const char*, bool>> units;
    };
    // In the second row "axz" satisfies both "^a" and "z$" but contains "x", so the exclusion
    // wins, while "b" fails for lack of an inclusion. "(" and "[a" are unfinished regular
    // expressions, and one of them is enough to reject the pattern.
    const Case cases[] = {
        {"inclusion somewhere in the identifier", R"({"effective_ad_unit_id": "e", "including": ["ban"]})", true,
         {{"/1/banner", true}, {"/1/native", false}}},
        {"any inclusion, no exclusion", R"({"effective_ad_unit_id": "e", "including": ["^a", "z$"], "excluding": ["x"]})",
         true, {{"abc", true}, {"qz", true}, {"axz", false}, {"b", false}}},
        {"empty inclusions never match", R"({"effective_ad_unit_id": "e", "including": []})", true,
         {{"anything", false}, {"", false}}},
        {"one bad exclusion rejects the whole", R"({"effective_ad_unit_id": "e", "including": ["a"], "excluding": ["ok", "("]})",
         false, {}},
        {"bad inclusion", R"({"effective_ad_unit_id": "e", "including": ["[a"]})", false, {}},
        {"no effective unit", R"({"including": ["a"]})", false, {}},
        {"effective unit not a string", R"({"effective_ad_unit_id": 5, "including": ["a"]})", false, {}},
        {"inclusions not an array", R"({"effective_ad_unit_id": "e", "including": "a"})", false, {}},
        {"no inclusions", R"({"effective_ad_unit_id": "e"})", false, {}},
        {"not a dictionary", R"(["e"])", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = GADAdUnitInheritancePattern::fromDictionary(json(c.pattern));
        // Fatal on a mismatch, because the lines below dereference the pattern. Rows that are
        // expected to be invalid leave the loop at the next check.
        ASSERT_EQ(pattern.has_value(), c.valid);
        if (!pattern) continue;
        EXPECT_EQ(pattern->adUnitID(), "e");
        for (const auto& [unit, ancestor] : c.units) EXPECT_EQ(pattern->isAncestorOfAdUnitID(unit), ancestor) << unit;
    }
}

TEST_F(AdUnitIDSettings, OwnSettingsThenTheFirstMatchingAncestor) {
    configure(kSettings, kPatterns);
    struct Case {
        const char* unit;
        const char* format;
        // What the patterns alone give, whether or not the unit has settings of its own. It is
        // kept apart from `signals` because the two can differ, as they do for `own/unit`.
        std::optional<std::string> ancestor;
        std::optional<std::string> signals;
    };
    // Trace of "kids/1/skip": "^kids/" includes it in the first banner pattern, "/skip$" excludes
    // it again, and the search moves on to the second, where "kids" matches, so the signals are
    // "b".
    const Case cases[] = {
        {"own/unit", "banner", "parent/a", "own"},             // its own settings win over the pattern's
        {"kids/1", "banner", "parent/a", "a"},                 // first pattern in order
        {"kids/1/skip", "banner", "parent/b", "b"},            // excluded from the first, taken by the second
        {"other/1", "banner", "parent/b", "b"},
        {"kids/1", "rewarded", "parent/a", std::nullopt},      // first ancestor has none; the later one is not used
        {"kids/1", "interstitial", std::nullopt, std::nullopt},  // no patterns for the format
        {"kids/1", "native", std::nullopt, std::nullopt},      // an empty inclusion list never matches
        {"nobody", "banner", std::nullopt, std::nullopt},
        {"parent/a", "interstitial", std::nullopt, "a-full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.format);
        // The ancestor is checked separately from the signals, so a wrong pattern choice shows
        // even where the unit's own settings hide it.
        EXPECT_EQ(GADAdUnitIDSettings::sharedInstance().nearestAncestorOfAdUnitID(c.unit, c.format), c.ancestor);
        EXPECT_EQ(requestSignals(c.unit, c.format), c.signals);
    }
}

TEST_F(AdUnitIDSettings, BadEntriesAreReportedAndSkipped) {
    // Must exist before `configure`, since the entries are read and reported inside that call.
    ErrorEvents events;
    // Five entries: one of the wrong type, a pair with the same unit and format, one without a
    // unit and one without a format. Only the first of the pair can be looked up afterwards.
    configure(R"([
        "not an object",
        {"ad_unit_id": "u", "format": "banner", "request_signals": "first"},
        {"ad_unit_id": "u", "format": "banner", "request_signals": "second"},
        {"format": "banner", "request_signals": "no unit"},
        {"ad_unit_id": "v", "request_signals": "no format"}])",
              R"({"banner": [{"effective_ad_unit_id": "u", "including": ["("]},
                             {"effective_ad_unit_id": "u", "including": ["^w"]}]})");
    // On a duplicate the earlier entry is kept and the later one is dropped.
    EXPECT_EQ(requestSignals("u", "banner"), "first");
    EXPECT_EQ(requestSignals("v", "banner"), std::nullopt);
    // "w1" matches "^w", which leads to `u` and its surviving "first" entry.
    EXPECT_EQ(requestSignals("w1", "banner"), "first") << "the valid pattern after the rejected one stays";
    // Exactly one: the string entry is reported this way, while the objects lacking a unit or a
    // format are skipped without this message.
    EXPECT_EQ(events.matching("Invalid CLD settings object. Object: ").size(), 1u);
    EXPECT_EQ(events.matching("Multiple CLD settings found for the same ad unit / ad type pair.").size(), 1u);
    const auto duplicate = events.matching("Multiple CLD settings found");
    // Guards the index below, which would be out of range if nothing had been reported.
    ASSERT_EQ(duplicate.size(), 1u);
    EXPECT_EQ(duplicate[0],
              "Multiple CLD settings found for the same ad unit / ad type pair. Ad unit ID: u, Ad Type: banner");
    EXPECT_EQ(events.matching("Invalid ad unit inheritance pattern. ").size(), 1u);
}

TEST_F(AdUnitIDSettings, RebuiltOnAConfigurationUpdateAndEmptiedWhenTheCacheExpires) {
    configure(kSettings, kPatterns);
    ASSERT_EQ(requestSignals("kids/1", "banner"), "a");
    // Only the settings are stored here, not the patterns. "kids/1" can reach the new `parent/a`
    // entry below only because the patterns stored earlier still apply.
    GADCLDCacheStoreSettings({{"ad_unit_id_settings", json(R"([{"ad_unit_id": "parent/a", "format": "banner",
                                                                "request_signals": "updated"}])")}});
    // Nothing calls `updateValues` this time, so the notification alone has to bring in the new
    // entry. It is posted after the store, or the old values would be read again.
    GADPostNotification(kGADCLDUpdateDidNotification, GADApplication::sharedInstance());
    EXPECT_EQ(requestSignals("kids/1", "banner"), "updated");
    // With creation at 0, the TTL of 3600 ended long before the current time. This is written
    // before the notification so that the cache is already out of date when the settings react.
    GADSQLStorage::sharedInstance()->setString("0", kGADCLDCacheCreationKey);
    GADPostNotification(kGADCLDCacheExpireDidNotification, GADApplication::sharedInstance());
    EXPECT_EQ(requestSignals("own/unit", "banner"), std::nullopt);
    // The patterns led "kids/1" to `parent/a` until now, so a null ancestor shows that they are
    // dropped along with the settings.
    EXPECT_EQ(GADAdUnitIDSettings::sharedInstance().nearestAncestorOfAdUnitID("kids/1", "banner"), std::nullopt);
}

TEST_F(AdUnitIDSettings, TargetingForwardsEachTypesRequestSignalsInOrder) {
    // Here `request_signals` holds dictionaries, the form that gets forwarded. The "video" entry
    // holds a string to show that other types of value are left out.
    configure(R"([
        {"ad_unit_id": "parent/a", "format": "banner", "request_signals": {"from": "a-banner"}},
        {"ad_unit_id": "kids/1", "format": "native", "request_signals": {"from": "own-native"}},
        {"ad_unit_id": "kids/1", "format": "video", "request_signals": "not a map"}])",
              R"({"banner": [{"effective_ad_unit_id": "parent/a", "including": ["^kids/"]}]})");
    struct Case {
        std::optional<std::string> adUnitID;
        GADRequest::Strings adTypes;
        // Null means the key must be missing altogether, which is different from an empty array.
        std::optional<Value> expected;
    };
    // First row, in the order of its ad types: "native" gives the unit's own entry, "interstitial"
    // has none, "banner" comes from `parent/a`, and "video" is not a dictionary, so two elements
    // remain. An empty ad unit ID counts as no ad unit.
    const Case cases[] = {
        {"kids/1", {"native", "interstitial", "banner", "video"},
         json(R"([{"from": "own-native"}, {"from": "a-banner"}])")},
        {"kids/1", {"banner"}, json(R"([{"from": "a-banner"}])")},
        // With an ad unit the array is sent even when no type has request signals.
        {"kids/1", {"interstitial"}, json("[]")},
        {std::nullopt, {"banner"}, std::nullopt},
        {"", {"banner"}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto targeting = GADTargeting::make(nullptr, c.adUnitID);
        targeting->setAdTypes(c.adTypes);
        Value::Dictionary entries;
        targeting->addSignalEntriesToMutableDictionary(entries);
        auto found = entries.find("fwd_cld");
        // Wrapping the found value in an optional gives both branches one type and lets a missing
        // key compare equal to an expected null.
        EXPECT_EQ(found == entries.end() ? std::nullopt : std::optional<Value>(found->second), c.expected)
            << c.adUnitID.value_or("(none)") << " " << c.adTypes.size();
    }
}
