// The ad metadata monitor: the creative's "adMetadata" action stored in the ad and announced.

#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/content/GADAdMetadataMonitor.h"
#include "ads/request/load/GADAdContent.h"

namespace {

using platform::Value;

// Serves as both the ad that keeps the monitor and the holder the monitor writes to. The optional
// stays empty until setAdMetadata is called, so a test can tell "never set" from "set to an empty
// dictionary".
class MetadataAd : public GADAdContent, public GADAdMetadataHolder {
public:
    MetadataAd() : GADAdContent(GADEventContext::make(GADEventContext::rootContext(), "ad")) {}
    void setAdMetadata(Value::Dictionary metadata) override { metadata_ = std::move(metadata); }
    std::optional<Value::Dictionary> metadata_;
};

class CreativePage : public platform::Object {};

class AdMetadataMonitor : public ::testing::Test {
protected:
    // The ad and the page must exist first, since the monitor is made from both. The ad then keeps
    // the monitor, and the observer records announcements from any object, so an unexpected sender
    // would show up too.
    void SetUp() override {
        ad_ = std::make_shared<MetadataAd>();
        page_ = std::make_shared<CreativePage>();
        ad_->addMonitor(GADAdMetadataMonitor::make(ad_, page_));
        changes_.addObserverForName(kGADAdMetadataChangeDidNotification, GADObserverCollection::allObjects(), nullptr,
                                    [this](const GADNotification& note) {
                                        // The two lists grow together: entry 0 of each belongs to
                                        // the same announcement.
                                        changeInfo_.push_back(note.userInfo);
                                        changeObjects_.push_back(note.object);
                                    });
    }
    // Posts as the page the monitor was made with and nests the values under "parameters", where
    // the monitor looks for them. The tests check the outcome right after this returns, so they
    // count on delivery within the post.
    void sendAction(Value::Dictionary parameters) {
        GADPostNotification(kGADAdMetadataActionNotification, page_,
                            Value::Dictionary{{"parameters", Value(std::move(parameters))}});
    }

    std::shared_ptr<MetadataAd> ad_;
    std::shared_ptr<CreativePage> page_;
    GADObserverCollection changes_;
    std::vector<Value::Dictionary> changeInfo_;
    std::vector<std::shared_ptr<platform::Object>> changeObjects_;
};

// "info" arrives as JSON text and is stored and announced as a parsed dictionary: the text {"a":1}
// becomes an entry "a" with the number 1. The ad is the sender of the announcement.
TEST_F(AdMetadataMonitor, ObjectTextBecomesTheAdsMetadataAndIsAnnounced) {
    sendAction({{"name", Value("reward")}, {"info", Value(R"({"a":1})")}});
    EXPECT_EQ(ad_->metadata_, (Value::Dictionary{{"a", Value(1)}}));
    ASSERT_EQ(changeInfo_.size(), 1u);
    EXPECT_EQ(changeObjects_[0], ad_);
    EXPECT_EQ(changeInfo_[0].at("name"), Value("reward"));
    EXPECT_EQ(changeInfo_[0].at("info"), Value::dictionary({{"a", Value(1)}}));

    // Without a name the announcement carries the metadata alone.
    sendAction({{"info", Value(R"({"b":2})")}});
    // The new metadata replaces the old: "a" from the first action is gone.
    EXPECT_EQ(ad_->metadata_, (Value::Dictionary{{"b", Value(2)}}));
    ASSERT_EQ(changeInfo_.size(), 2u);
    EXPECT_FALSE(changeInfo_[1].contains("name"));
    EXPECT_EQ(changeInfo_[1].at("info"), Value::dictionary({{"b", Value(2)}}));
}

// An absent, empty or non-string "info" gets the first report. Text that is an array, or that
// breaks off in the middle, gets the second, because only a JSON object will do.
TEST_F(AdMetadataMonitor, MissingOrMalformedInfoIsReportedAndChangesNothing) {
    struct Case {
        Value::Dictionary parameters;
        const char* report;
    };
    for (const Case& c : {Case{{}, "Ad metadata received without a \"info\" value."},
                          Case{{{"info", Value("")}}, "Ad metadata received without a \"info\" value."},
                          Case{{{"info", Value(7)}}, "Ad metadata received without a \"info\" value."},
                          Case{{{"info", Value("[1,2]")}}, "Failed to deserialize JSON object from string. Error: "},
                          Case{{{"info", Value("{\"a\":")}}, "Failed to deserialize JSON object from string. Error: "}}) {
        // New reports for each case, so a message from an earlier case can't satisfy a later one.
        adstest::ErrorReports reports;
        sendAction(c.parameters);
        // Only the start is compared, since the parser's own error text follows it.
        EXPECT_TRUE(reports.containsPrefix(c.report)) << c.report;
    }
    EXPECT_EQ(ad_->metadata_, std::nullopt);
    EXPECT_TRUE(changeInfo_.empty());
}

TEST_F(AdMetadataMonitor, OtherSendersAndReleasedAdsAreIgnored) {
    auto otherPage = std::make_shared<CreativePage>();
    GADPostNotification(kGADAdMetadataActionNotification, otherPage,
                        Value::Dictionary{{"parameters", Value::dictionary({{"info", Value(R"({"a":1})")}})}});
    EXPECT_EQ(ad_->metadata_, std::nullopt);

    // Held by the test, so this monitor outlives the ad and still receives the action. If it kept
    // the ad alive, the metadata would be announced and the last check would fail.
    auto monitor = GADAdMetadataMonitor::make(ad_, page_);
    ad_.reset();
    sendAction({{"info", Value(R"({"a":1})")}});
    EXPECT_TRUE(changeInfo_.empty());
}

}  // namespace
