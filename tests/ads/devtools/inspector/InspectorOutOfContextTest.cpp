// The page's out-of-context test messages against the devserver's ad server: a load goes out with
// the inspector's origin, its finished request comes back to the page marked out of context, and a
// show marks it shown.
#include "InspectorTest.h"
#include "PageRoadSupport.h"

namespace {

using namespace inspectortest;
using platform::Value;
using Dictionary = platform::Value::Dictionary;

// The records of the ad unit in the page's last record; none while it has none.
Value::Array transactionsOf(const Dictionary& record, const std::string& adUnit) {
    auto slots = record.find("adSlots");
    if (slots == record.end()) return {};
    const Value* list = slots->second.find(adUnit);
    return list && list->isArray() ? *list->asArray() : Value::Array{};
}

TEST_F(InspectorTest, OutOfContextTestsLoadAndShowFromThePage) {
    pageroad::pointAtDevserver();
    auto opening = open(window->rootViewController(), "API");
    settle();
    ASSERT_TRUE(waitForRecords(0));

    // A format outside the list does nothing.
    send("raru://inspector/inspectorOutOfContextTest?action=load&adUnitId=insp-ooct-video&format=VIDEO");
    send("raru://inspector/inspectorOutOfContextTest?action=load&adUnitId=insp-ooct-banner&format=BANNER&width=300");
    ASSERT_TRUE(pageroad::waitFor([&] { return transactionsOf(lastRecord(), "insp-ooct-banner").size() == 1; }));
    const Value loaded = transactionsOf(lastRecord(), "insp-ooct-banner").front();
    EXPECT_EQ(*loaded.find("state"), Value("AD_LOADED"));
    EXPECT_EQ(*loaded.find("isOutOfContext"), Value(true));
    EXPECT_EQ(*loaded.find("shown"), Value(false));
    EXPECT_TRUE(transactionsOf(lastRecord(), "insp-ooct-video").empty());

    send("raru://inspector/inspectorOutOfContextTest?action=show&adUnitId=insp-ooct-banner");
    EXPECT_TRUE(pageroad::waitFor([&] {
        const Value::Array list = transactionsOf(lastRecord(), "insp-ooct-banner");
        return list.size() == 1 && *list.front().find("shown") == Value(true);
    }));

    // The tester's controller is shown over the inspector; closing it leaves the inspector open.
    settle();
    auto shown = top();
    ASSERT_NE(shown, inspector->fullScreenViewController());
    shown->presentingViewController()->dismissViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(inspectorOnScreen());
    EXPECT_EQ(opening->calls, 0);
}

}  // namespace
