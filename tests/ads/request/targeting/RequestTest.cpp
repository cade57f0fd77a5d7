// Request objects: equality, copies, network extras and the JSON-safe extras parameters.

#include <gtest/gtest.h>

#include "ads/core/logging/GADLogger.h"
#include "ads/request/load/GADAdLoaderOptions.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRequest.h"
#include "platform/ui/kit/UIScene.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

// A second extras class without content, so that a request can hold extras of two classes at once.
class OtherNetworkExtras : public GADAdNetworkExtras {};

// Each row changes a single field on one of two fresh requests and expects them to differ. The
// first row sets an empty keyword list against none at all, which must count as a difference. A
// new field that takes part in equality needs its own row here.
TEST(Request, EqualityComparesEveryFieldAndTellsNoneFromEmpty) {
    struct Case {
        const char* name;
        std::function<void(GADRequest&)> change;
    };
    // Both objects are made outside the table because the lambdas capture them by reference. The
    // scene also needs this owner, since a request holds it only weakly.
    auto scene = platform::UIWindowScene::make();
    auto options = std::make_shared<GADAdLoaderOptions>();
    const Case cases[] = {
        {"keywords empty vs none", [](GADRequest& r) { r.setKeywords(GADRequest::Strings{}); }},
        {"content URL", [](GADRequest& r) { r.setContentURL("https://content.example/a"); }},
        {"neighbouring URLs", [](GADRequest& r) { r.setNeighboringContentURLStrings(GADRequest::Strings{"u"}); }},
        {"custom targeting", [](GADRequest& r) { r.setCustomTargeting(std::map<std::string, std::string>{{"k", "v"}}); }},
        {"publisher ID", [](GADRequest& r) { r.setPublisherProvidedID("p"); }},
        {"category exclusions", [](GADRequest& r) { r.setCategoryExclusions(GADRequest::Strings{"c"}); }},
        {"request agent", [](GADRequest& r) { r.setRequestAgent("agent"); }},
        {"scene", [&](GADRequest& r) { r.setScene(scene); }},
        {"ad string", [](GADRequest& r) { r.setAdString("ad"); }},
        {"ad options", [&](GADRequest& r) { r.setAdOptions(GADRequest::Options{options}); }},
        {"extras", [](GADRequest& r) { r.registerAdNetworkExtras(GADExtras::make()); }},
        {"ad types", [](GADRequest& r) { r.setAdTypes(GADRequest::Strings{"banner"}); }},
        {"request origin", [](GADRequest& r) { r.setRequestOrigin("origin"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = GADRequest::request();
        auto changed = GADRequest::request();
        // Checked before the change, so that the inequality below can come only from the field the
        // row sets.
        EXPECT_TRUE(plain->isEqualToRequest(changed));
        c.change(*changed);
        EXPECT_FALSE(plain->isEqualToRequest(changed));
        // The comparison must give the same answer from both sides, and a changed request must
        // still equal itself.
        EXPECT_FALSE(changed->isEqualToRequest(plain));
        EXPECT_TRUE(changed->isEqualToRequest(changed));
    }
}

// Each request gets its own list with the same words, so lists have to be compared by content. The
// loop repeats this for both request classes, with the pair always of one class.
TEST(Request, EqualKeywordListsKeepRequestsEqual) {
    for (bool manager : {false, true}) {
        SCOPED_TRACE(manager);
        std::shared_ptr<GADRequest> a = manager ? VUZRequest::request() : GADRequest::request();
        std::shared_ptr<GADRequest> b = manager ? VUZRequest::request() : GADRequest::request();
        a->setKeywords(GADRequest::Strings{"radio", "jazz"});
        b->setKeywords(GADRequest::Strings{"radio", "jazz"});
        EXPECT_TRUE(a->isEqualToRequest(b));
        // The keywords still match at this point, so the result shows that equal keywords do not
        // end the comparison early.
        b->setCategoryExclusions(GADRequest::Strings{"x"});
        EXPECT_FALSE(a->isEqualToRequest(b));
    }
}

// Extras are stored under their class, so registering another object of the same class replaces
// the earlier one.
TEST(Request, ExtrasAreKeptOnePerClass) {
    auto request = GADRequest::request();
    auto first = GADExtras::make();
    auto second = GADExtras::make();
    auto other = std::make_shared<OtherNetworkExtras>();
    request->registerAdNetworkExtras(first);
    request->registerAdNetworkExtras(second);
    request->registerAdNetworkExtras(other);
    // Three registrations leave two entries: second took the place of first, and other has its
    // own.
    EXPECT_EQ(request->networkExtrasMap().size(), 2u);
    EXPECT_EQ(request->adNetworkExtrasFor<GADExtras>(), second);
    // Lookup by class name has to reach the same entry as lookup by type.
    EXPECT_EQ(request->adNetworkExtrasFor("GADExtras"), second);
    EXPECT_EQ(request->adNetworkExtrasFor<OtherNetworkExtras>(), other);

    adstest::SDKConsole console;
    request->registerAdNetworkExtras(nullptr);  // logged, changes nothing
    EXPECT_EQ(request->networkExtrasMap().size(), 2u);
    EXPECT_TRUE(console.contains("<Zivire> Extras cannot be nil."));

    // The second removal finds nothing to remove and must leave the GADExtras entry alone, which
    // gives the final count of one.
    request->removeAdNetworkExtrasFor<OtherNetworkExtras>();
    request->removeAdNetworkExtrasFor<OtherNetworkExtras>();
    EXPECT_EQ(request->adNetworkExtrasFor<OtherNetworkExtras>(), nullptr);
    EXPECT_EQ(request->networkExtrasMap().size(), 1u);
}

// Fills the same thirteen fields that the equality table changes, so a field that copy() dropped
// would make the copy unequal. When a field is added to the request, set it here too.
TEST(Request, CopyIsEqualSharesExtrasAndKeepsItsOwnMap) {
    for (bool manager : {false, true}) {
        SCOPED_TRACE(manager);
        std::shared_ptr<GADRequest> request = manager ? VUZRequest::request() : GADRequest::request();
        auto scene = platform::UIWindowScene::make();
        auto extras = GADExtras::make();
        request->registerAdNetworkExtras(extras);
        request->setKeywords(GADRequest::Strings{"a"});
        request->setScene(scene);
        request->setCustomTargeting(std::map<std::string, std::string>{{"k", "v"}});
        request->setContentURL("https://content.example/a");
        request->setNeighboringContentURLStrings(GADRequest::Strings{"u"});
        request->setPublisherProvidedID("p");
        request->setCategoryExclusions(GADRequest::Strings{"c"});
        request->setRequestAgent("agent");
        request->setAdString("ad");
        request->setAdOptions(GADRequest::Options{std::make_shared<GADAdLoaderOptions>()});
        request->setAdTypes(GADRequest::Strings{"banner"});
        request->setRequestOrigin("origin");

        std::shared_ptr<GADRequest> copy = request->copy();
        // The copy must keep the class of its source. For a plain request the cast gives null,
        // which matches manager being false.
        EXPECT_EQ(dynamic_cast<VUZRequest*>(copy.get()) != nullptr, manager);
        EXPECT_TRUE(copy->isEqualToRequest(request));
        // Compares pointers: the extras object is shared between request and copy, not cloned.
        EXPECT_EQ(copy->adNetworkExtrasFor<GADExtras>(), extras);
        EXPECT_EQ(copy->scene(), scene);

        // The map itself is not shared. The copy gains a second class while the original still
        // counts one.
        copy->registerAdNetworkExtras(std::make_shared<OtherNetworkExtras>());
        EXPECT_EQ(request->networkExtrasMap().size(), 1u);
        copy->setKeywords(GADRequest::Strings{"b"});
        EXPECT_EQ(request->keywords(), GADRequest::Strings{"a"});

        // Drops the only strong reference, so this must stay after the checks that need a live
        // scene.
        scene.reset();  // held weakly by both
        EXPECT_EQ(request->scene(), nullptr);
        EXPECT_EQ(copy->scene(), nullptr);
    }
}

// Setting the parameters also produces a second form that can be written as JSON, while the
// original values stay as they were given.
TEST(Extras, ParametersAreKeptWithAJSONSafeCopy) {
    auto extras = GADExtras::make();
    EXPECT_FALSE(extras->JSONSafeAdditionalParameters().has_value());
    extras->setAdditionalParameters(Value::Dictionary{
        {"npa", Value("1")},
        {"nested", Value::dictionary({{"n", Value(2)}})},
        {"when", Value::date(0)},
    });
    const auto& safe = *extras->JSONSafeAdditionalParameters();
    EXPECT_EQ(safe.at("npa"), Value("1"));
    EXPECT_EQ(safe.at("nested"), Value::dictionary({{"n", Value(2)}}));
    // JSON has no date type, so the date becomes text in the safe form. The next check shows that
    // the original entry is still a date.
    EXPECT_TRUE(safe.at("when").isString());
    EXPECT_TRUE(extras->additionalParameters()->at("when").isDate());

    auto copy = extras->copy();
    EXPECT_EQ(copy->additionalParameters(), extras->additionalParameters());
    EXPECT_EQ(copy->JSONSafeAdditionalParameters(), extras->JSONSafeAdditionalParameters());
    // Clearing the parameters clears the safe form with them. The copy was made earlier and keeps
    // its own values.
    extras->setAdditionalParameters(std::nullopt);
    EXPECT_FALSE(extras->JSONSafeAdditionalParameters().has_value());
    EXPECT_TRUE(copy->JSONSafeAdditionalParameters().has_value());
}

}  // namespace
