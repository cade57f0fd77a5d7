// The ad transactions the inspector keeps and the "adSlots" records the page gets of them: states,
// order, the shared budget for raw response text, the collection switches, nested errors, the
// out-of-context marks, and the load road's call.
#include "InspectorTest.h"
#include "TestRenderingRequest.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/devtools/inspector/GADInspectorAdTransaction.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADRenderingBundle.h"
#include "ads/request/render/GADResponseInfo.h"

namespace {

using namespace inspectortest;
using platform::Value;
using Dictionary = platform::Value::Dictionary;

// Builds a transaction with the single format "banner" and no request. The helper takes its
// arguments in its own order, body first and response info last, while the constructor wants the
// info first.
std::shared_ptr<const GADInspectorAdTransaction> transaction(std::optional<std::string> body,
                                                             std::optional<Dictionary> headers = std::nullopt,
                                                             std::vector<platform::Error> errors = {},
                                                             std::optional<std::string> origin = "test",
                                                             std::shared_ptr<const GADResponseInfo> info = nullptr) {
    // A body of nullopt leaves the data unset, while an empty string gives data of zero bytes. The
    // tests use both: nullopt for the failed load, "" for loads that finished without text.
    std::optional<Value::Data> data;
    if (body) data = Value::Data(body->begin(), body->end());
    return std::make_shared<const GADInspectorAdTransaction>(info, origin, std::nullopt, headers, data,
                                                            std::vector<std::string>{"banner"}, std::nullopt, errors);
}

// Reaches the record at `index` in a unit's array. The result is a reference into `slots`, so the
// dictionary has to outlive it. Tests that build the slots inside the call copy the record instead
// of binding a reference.
const Dictionary& at(const Dictionary& slots, const std::string& unit, size_t index) {
    return *slots.at(unit).asArray()->at(index).asDictionary();
}
const Dictionary& responseOf(const Dictionary& record) { return *record.at("responseInfo").asDictionary(); }

// Headers and body are charged separately, headers first, against one running total. With a limit
// of 100 the first transaction takes 28 for headers and 60 for the body, 88 together. The second
// one's headers would make 116 and its body at least 148, so both are dropped and two errors are
// reported in that order.
TEST_F(InspectorTest, TheBudgetIsSharedByAllTransactionsOfABuild) {
    setSettings({{"inspector_max_ad_response_logs_length", Value(100)}});
    const std::string sixty(60, 'b');
    // {"Content-Type":"text/html"} is 28 characters.
    const Dictionary headers{{"Content-Type", Value("text/html")}};
    GADInspectorAdTransactions transactions;
    transactions["unit-a"] = {transaction(sixty, headers), transaction(sixty, headers)};
    const Dictionary slots = GADInspectorAdSlotRecords(transactions, nullptr);

    const Dictionary& first = responseOf(at(slots, "unit-a", 0));
    EXPECT_EQ(first.at("adResponseHeaders"), Value(headers));
    EXPECT_EQ(first.at("adResponseBody"), Value(sixty));
    EXPECT_EQ(first.at("hasExceededMemoryLimit"), Value(false));
    const Dictionary& second = responseOf(at(slots, "unit-a", 1));
    // Dropped text leaves an empty value of the same kind under its key, a dictionary for headers
    // and a string for the body, so the key is still there for the page. The flag tells a dropped
    // value from one that was empty from the start.
    EXPECT_EQ(second.at("adResponseHeaders"), Value(Dictionary{}));
    EXPECT_EQ(second.at("adResponseBody"), Value(""));
    EXPECT_EQ(second.at("hasExceededMemoryLimit"), Value(true));
    EXPECT_EQ(errorEvents, (std::vector<std::string>{
                               "Maximum ad response logs length exceeded. Ad response headers length: 28",
                               "Maximum ad response logs length exceeded. Ad response body length: 60",
                           }));

    // Each build starts again; without headers two 60-character bodies: the first fits.
    errorEvents.clear();
    // Without headers the totals are 60 and then 120. Had the 88 of the build before carried over,
    // the first body would have been dropped as well.
    transactions["unit-a"] = {transaction(sixty), transaction(sixty)};
    const Dictionary again = GADInspectorAdSlotRecords(transactions, nullptr);
    EXPECT_EQ(responseOf(at(again, "unit-a", 0)).at("adResponseBody"), Value(sixty));
    EXPECT_EQ(responseOf(at(again, "unit-a", 0)).at("adResponseHeaders"), Value(Dictionary{}));
    EXPECT_EQ(responseOf(at(again, "unit-a", 1)).at("adResponseBody"), Value(""));
    EXPECT_EQ(responseOf(at(again, "unit-a", 1)).at("hasExceededMemoryLimit"), Value(true));
    EXPECT_EQ(errorEvents,
              std::vector<std::string>{"Maximum ad response logs length exceeded. Ad response body length: 60"});

    // The total runs on across ad units; a total that reaches the limit still fits, one past it
    // does not, and headers dropped alone count as exceeding it.
    errorEvents.clear();
    GADInspectorAdTransactions units;
    // The expected results rest on "unit-a" being counted before "unit-b": 88 is used when the
    // 12-character body arrives and fills the budget to exactly 100. Counted the other way round,
    // "unit-b" would reach just 40 and keep its headers.
    units["unit-a"] = {transaction(sixty, headers)};                       // 88
    units["unit-b"] = {transaction(std::string(12, 'c')), transaction("", headers)};  // 100, then 128
    const Dictionary across = GADInspectorAdSlotRecords(units, nullptr);
    const Dictionary& reaching = responseOf(at(across, "unit-b", 0));
    EXPECT_EQ(reaching.at("adResponseBody"), Value(std::string(12, 'c')));
    EXPECT_EQ(reaching.at("hasExceededMemoryLimit"), Value(false));
    const Dictionary& headersOver = responseOf(at(across, "unit-b", 1));
    EXPECT_EQ(headersOver.at("adResponseHeaders"), Value(Dictionary{}));
    // The body was empty to begin with, so this value alone shows no drop. The single header
    // message below shows that the flag came from the headers.
    EXPECT_EQ(headersOver.at("adResponseBody"), Value(""));
    EXPECT_EQ(headersOver.at("hasExceededMemoryLimit"), Value(true));
    EXPECT_EQ(errorEvents,
              std::vector<std::string>{"Maximum ad response logs length exceeded. Ad response headers length: 28"});
}

// Builds records twice from the same stored transaction, first before this test touches the
// switches and then with both off. The fields vanish although the transaction has not changed, so
// the choice is made while records are built, not when a load is stored.
TEST_F(InspectorTest, TheCollectionSwitchesDecideWhichRequestAndResponseDataAppear) {
    platform::URLRequest request(*platform::URL::fromString("https://ads.test.example/mads/gma?slot=1"));
    request.setHTTPBody(std::string_view("q=1"));
    GADInspectorAdTransactions transactions;
    transactions["unit-b"] = {std::make_shared<const GADInspectorAdTransaction>(
        nullptr, "test", request, Dictionary{{"X-A", Value("1")}}, Value::Data{'o', 'k'}, std::vector<std::string>{},
        std::nullopt, std::vector<platform::Error>{})};

    // A copy, not a reference: the slots dictionary is a temporary that is gone at the end of this
    // statement.
    const Dictionary all = responseOf(at(GADInspectorAdSlotRecords(transactions, nullptr), "unit-b", 0));
    EXPECT_EQ(all.at("adRequestUrl"), Value("https://ads.test.example/mads/gma?slot=1"));
    EXPECT_EQ(all.at("postBody"), Value("q=1"));
    EXPECT_EQ(all.at("adResponseBody"), Value("ok"));
    EXPECT_EQ(at(GADInspectorAdSlotRecords(transactions, nullptr), "unit-b", 0).at("format"), Value(""));

    setSettings({{"inspector_should_collect_server_request_info", Value(false)},
                 {"inspector_should_collect_server_response_info", Value(false)}});
    const Dictionary none = responseOf(at(GADInspectorAdSlotRecords(transactions, nullptr), "unit-b", 0));
    // Switched-off fields are missing altogether, unlike text dropped for length, which stays as
    // an empty value. The length flag goes too, as it describes response text that is no longer
    // listed.
    for (const char* key : {"adRequestUrl", "postBody", "adResponseHeaders", "adResponseBody", "hasExceededMemoryLimit"}) {
        EXPECT_EQ(none.count(key), 0u) << key;
    }
    EXPECT_EQ(none.count("responseId"), 1u);
}

TEST_F(InspectorTest, BodiesThatAreNoUTF8TextAreLeftEmpty) {
    // A compressed request body and a binary answer: the page gets text it can show, or none.
    platform::URLRequest request(*platform::URL::fromString("https://ads.test.example/mads/gma"));
    request.setHTTPBody(std::vector<uint8_t>{0x8b, 0x0f, 0xff, 0x00, 0x41});
    GADInspectorAdTransactions transactions;
    // 0xc3 announces a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xbf after it; 0x28
    // is outside that range, so these bytes are no text.
    transactions["unit-c"] = {std::make_shared<const GADInspectorAdTransaction>(
        nullptr, "test", request, std::nullopt, Value::Data{0xc3, 0x28}, std::vector<std::string>{}, std::nullopt,
        std::vector<platform::Error>{})};
    const Dictionary record = responseOf(at(GADInspectorAdSlotRecords(transactions, nullptr), "unit-c", 0));
    EXPECT_EQ(record.at("postBody"), Value(""));
    EXPECT_EQ(record.at("adResponseBody"), Value(""));
    // An undecodable body and a dropped one look alike, both empty. The flag staying false says
    // that length was not the reason.
    EXPECT_EQ(record.at("hasExceededMemoryLimit"), Value(false));
}

TEST_F(InspectorTest, ErrorsBecomeNestedRecords) {
    // The inner error goes into the outer one's userInfo as a dictionary of domain, code and
    // userInfo, not as an Error object. The record builder has to read those keys back to describe
    // it.
    platform::Error inner("NSURLErrorDomain", -1001,
                          {{platform::kLocalizedDescriptionKey, Value("The request timed out.")}});
    platform::Error outer("com.zivire.vorov", 2,
                          {{platform::kLocalizedDescriptionKey, Value("Network error.")},
                           {platform::kUnderlyingErrorKey, Value(Dictionary{{"domain", Value(inner.domain())},
                                                                             {"code", Value(inner.code())},
                                                                             {"userInfo", Value(inner.userInfo())}})}});
    GADInspectorAdTransactions transactions;
    transactions["unit-c"] = {transaction(std::nullopt, std::nullopt, {outer})};
    const Dictionary record = at(GADInspectorAdSlotRecords(transactions, nullptr), "unit-c", 0);
    EXPECT_EQ(record.at("state"), Value("AD_LOAD_FAILED"));
    // Nesting is followed through the underlying error and stops with an empty dictionary where
    // there is none, so "underlyingError" is present at both levels. Codes stay numbers and keep
    // their sign.
    EXPECT_EQ(responseOf(record).at("errors"),
              Value(Value::Array{Value(Dictionary{
                  {"errorDomain", Value("com.zivire.vorov")},
                  {"errorCode", Value(2)},
                  {"errorDescription", Value("Network error.")},
                  {"underlyingError", Value(Dictionary{
                                          {"errorDomain", Value("NSURLErrorDomain")},
                                          {"errorCode", Value(-1001)},
                                          {"errorDescription", Value("The request timed out.")},
                                          {"underlyingError", Value(Dictionary{})},
                                      })},
              })}));
}

TEST_F(InspectorTest, OutOfContextLoadsAreMarkedAndShownOnesToo) {
    // The first two strings are different ids: "response-1" is what the page gets as responseId,
    // while "srid-shown" is what the shown callback is asked about. Mixing them up would leave the
    // first record unshown.
    auto shownInfo = std::make_shared<GADResponseInfo>("response-1", "srid-shown", std::nullopt, std::nullopt,
                                                       GADResponseInfo::NetworkInfos{}, nullptr, Dictionary{}, std::nullopt);
    auto otherInfo = std::make_shared<GADResponseInfo>("response-2", "srid-other", std::nullopt, std::nullopt,
                                                       GADResponseInfo::NetworkInfos{}, nullptr, Dictionary{}, std::nullopt);
    GADInspectorAdTransactions transactions;
    // Three cases in one unit: marked origin and known id, marked origin and another id, no origin
    // and no response info. The mark follows the origin and the shown flag the id, so the second
    // record is marked without being shown.
    transactions["unit-d"] = {transaction("", std::nullopt, {}, "inspector_ooct", shownInfo),
                              transaction("", std::nullopt, {}, "inspector_ooct", otherInfo),
                              transaction("", std::nullopt, {}, std::nullopt, nullptr)};
    const Dictionary slots =
        GADInspectorAdSlotRecords(transactions, [](const std::string& id) { return id == "srid-shown"; });
    EXPECT_EQ(at(slots, "unit-d", 0).at("isOutOfContext"), Value(true));
    EXPECT_EQ(at(slots, "unit-d", 0).at("shown"), Value(true));
    EXPECT_EQ(responseOf(at(slots, "unit-d", 0)).at("responseId"), Value("response-1"));
    EXPECT_EQ(at(slots, "unit-d", 1).at("shown"), Value(false));
    EXPECT_EQ(at(slots, "unit-d", 2).at("isOutOfContext"), Value(false));
    // No response info and no error still reads as loaded: a missing info by itself does not make
    // a load a failure.
    EXPECT_EQ(at(slots, "unit-d", 2).at("state"), Value("AD_LOADED"));
    EXPECT_EQ(at(slots, "unit-d", 2).at("transactionExtras"), Value(Dictionary{}));
}

TEST_F(InspectorTest, RecordedLoadsAreListedByAdUnitInArrivalOrder) {
    auto network = std::make_shared<GADAdNetworkResponseInfo>(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                              Dictionary{{"slot", Value("1")}});
    network->setAdNetworkClassName("GADMAdapterZivireVoRovAds");
    // Given in seconds and listed in milliseconds: 0.25 becomes the 250 checked below.
    network->setLatency(0.25);
    auto info = std::make_shared<GADResponseInfo>("response-9", "srid-9", std::nullopt, std::nullopt,
                                                  GADResponseInfo::NetworkInfos{network}, network, Dictionary{},
                                                  Dictionary{{"bid", Value("x")}});
    inspector->recordResponseInfo(info, "order/unit-1", "test", std::nullopt, std::nullopt, std::nullopt, {"banner"},
                                  Dictionary{{"k", Value("v")}}, {});
    // A failed load: no response info, one error. It names two formats, and the record lists the
    // first, "interstitial".
    inspector->recordResponseInfo(nullptr, "order/unit-1", "test", std::nullopt, std::nullopt, std::nullopt,
                                  {"interstitial", "banner"}, std::nullopt, {GADErrorWithCode(1)});
    inspector->recordResponseInfo(nullptr, "order/unit-2", "test", std::nullopt, std::nullopt, std::nullopt, {},
                                  std::nullopt, {});
    pump();
    const Dictionary slots = inspector->adSlotDictionary();
    ASSERT_EQ(slots.at("order/unit-1").count(), 2u);
    ASSERT_EQ(slots.at("order/unit-2").count(), 1u);
    const Dictionary& loaded = at(slots, "order/unit-1", 0);
    EXPECT_EQ(loaded.at("state"), Value("AD_LOADED"));
    EXPECT_EQ(loaded.at("format"), Value("banner"));
    EXPECT_EQ(loaded.at("transactionExtras"), Value(Dictionary{{"k", Value("v")}}));
    const Dictionary& response = responseOf(loaded);
    EXPECT_EQ(response.at("responseId"), Value("response-9"));
    EXPECT_EQ(response.at("winningAdapterClassName"), Value("GADMAdapterZivireVoRovAds"));
    EXPECT_EQ(response.at("biddingData"), Value(Dictionary{{"bid", Value("x")}}));
    const Dictionary& entry = *response.at("adNetworks").asArray()->at(0).asDictionary();
    EXPECT_EQ(entry.at("adapterClassName"), Value("GADMAdapterZivireVoRovAds"));
    EXPECT_DOUBLE_EQ(entry.at("latencyMillis").doubleValue(), 250);
    EXPECT_EQ(entry.at("credentials"), Value(Dictionary{{"slot", Value("1")}}));
    EXPECT_EQ(entry.at("error"), Value(Dictionary{}));

    const Dictionary& failed = at(slots, "order/unit-1", 1);
    EXPECT_EQ(failed.at("state"), Value("AD_LOAD_FAILED"));
    EXPECT_EQ(failed.at("format"), Value("interstitial"));
    // Without response info the id is an empty string but "biddingData" has no key at all, so a
    // reader of the records has to test for that key.
    EXPECT_EQ(responseOf(failed).at("responseId"), Value(""));
    EXPECT_EQ(responseOf(failed).count("biddingData"), 0u);
}

// Sends a no-fill through the render step instead of calling recordResponseInfo, so these tests
// cover the call that the load path itself makes. The record's ad unit and format come from the
// request's signals.
class InspectorLoadRoadTest : public InspectorTest {
protected:
    // Renders a response without ad configurations (a no-fill) for a request of `signals`.
    void renderNoFill(Dictionary signals) {
        auto request = std::make_shared<rendertest::TestRenderingRequest>();
        request->signals_ = std::move(signals);
        Dictionary configuration{{"common", Value(Dictionary{{"inspector_ad_transaction_extras",
                                                                Value(Dictionary{{"mode", Value("test")}})}})}};
        // The callback holds this flag by reference and may run on another thread, hence the
        // atomic and the wait. The pump comes after it, as recording may still be under way when
        // the completion runs.
        std::atomic<bool> done{false};
        GADRenderServerTransaction(rendertest::makeTransaction(configuration, request),
                                   [&done](GADAds, GADErrors, std::shared_ptr<GADResponseInfo>) { done = true; });
        ASSERT_TRUE(adstest::waitUntil([&] { return done.load(); }));
        pump();
    }
    static Dictionary signalsFor(const std::string& unit) {
        return {{"slotname", Value(unit)}, {"ad_types", Value(Value::Array{Value("banner")})}};
    }
};

TEST_F(InspectorLoadRoadTest, FinishedLoadsAreRecordedWhileTheGateIsOpen) {
    renderNoFill(signalsFor("road/recorded"));
    const Dictionary slots = inspector->adSlotDictionary();
    ASSERT_EQ(slots.count("road/recorded"), 1u);
    const Dictionary& record = at(slots, "road/recorded", 0);
    EXPECT_EQ(record.at("state"), Value("AD_LOAD_FAILED"));
    EXPECT_EQ(record.at("format"), Value("banner"));
    EXPECT_EQ(record.at("transactionExtras"), Value(Dictionary{{"mode", Value("test")}}));
    const Dictionary& error = *responseOf(record).at("errors").asArray()->at(0).asDictionary();
    EXPECT_EQ(error.at("errorDomain"), Value("com.zivire.vorov"));
    EXPECT_EQ(error.at("errorCode"), Value(1));

    Dictionary nested = signalsFor("road/nested");
    // The mere presence of the key keeps the load out of the list; the dictionary under it is
    // empty.
    nested["parent_signals"] = Value(Dictionary{});
    renderNoFill(nested);
    setSettings({{"inspector_store_responses", Value(false)}});
    renderNoFill(signalsFor("road/not-stored"));
    // Switched back on so that the last load is left out for one reason, the test mode being off,
    // and not because storing is still disabled.
    setSettings({{"inspector_store_responses", Value(true)}});
    GADApplication::sharedInstance()->setAppLevelTestMode(false);
    renderNoFill(signalsFor("road/gate-closed"));
    const Dictionary after = inspector->adSlotDictionary();
    for (const char* unit : {"road/nested", "road/not-stored", "road/gate-closed"}) EXPECT_EQ(after.count(unit), 0u) << unit;
}

}  // namespace
