// The inspector with the devserver's own inspector page: the page shows the record the SDK gives
// it, its out-of-context controls load a banner that comes back to it marked out of context, and
// its Close button ends the opening.
#include "InspectorTest.h"
#include "PageRoadSupport.h"
#include "ProcessServer.h"

namespace {

using namespace inspectortest;
using platform::Value;

class InspectorPageEndToEnd : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        pageroad::pointAtDevserver();
        setSettings({{"inspector_url_string", Value(devservertest::processServer().baseURL() + "/")}});
    }
    std::string text(const std::string& selector) const {
        return evaluate("(function () { const node = document.querySelector(" + Value(selector).toJSON() +
                        "); return node ? node.textContent : null; })()")
            .stringValue();
    }
    // The texts of `selector` inside the page's section of one ad unit, joined by "|".
    std::string inAdUnit(const std::string& adUnit, const std::string& selector) const {
        return evaluate("(function () { const unit = Array.from(document.querySelectorAll('.ad-unit'))"
                        ".find(function (node) { return node.querySelector('h3').textContent === " +
                        Value(adUnit).toJSON() + "; }); return unit ? Array.from(unit.querySelectorAll(" +
                        Value(selector).toJSON() + ")).map(function (node) { return node.textContent; }).join('|')"
                        " : ''; })()")
            .stringValue();
    }
    void click(const std::string& selector) const {
        evaluate("document.querySelector(" + Value(selector).toJSON() + ").click(); true");
    }
    void type(const std::string& selector, const std::string& value) const {
        evaluate("(function () { const node = document.querySelector(" + Value(selector).toJSON() +
                 "); node.value = " + Value(value).toJSON() + "; node.dispatchEvent(new Event('input'));"
                 " node.dispatchEvent(new Event('change')); return true; })()");
    }
};

TEST_F(InspectorPageEndToEnd, ThePageShowsTheRecordLoadsOutOfContextAndCloses) {
    auto opening = open(window->rootViewController(), std::nullopt);
    settle();
    ASSERT_TRUE(pageroad::waitFor([&] { return text("[data-field=sdkVersion]") == "vira-sdk-i-v12.1.0"; }));
    EXPECT_EQ(text("[data-field=platform]"), "IOS");
    EXPECT_EQ(text("[data-field=openAction]"), "UNKNOWN");
    EXPECT_EQ(text("[data-field=gesture]"), "NONE");
    EXPECT_EQ(text("[data-field=serverData]"), "{}");

    type("#ooc-ad-unit", "insp-page-banner");
    type("#ooc-format", "BANNER");
    click("#ooc-load");
    ASSERT_TRUE(pageroad::waitFor([&] {
        return inAdUnit("insp-page-banner", ".transaction .badge") == "AD_LOADED|Out of context";
    })) << text("#adUnits");
    EXPECT_EQ(inAdUnit("insp-page-banner", ".transaction [data-field=format]"), "banner");

    click("#close");
    ASSERT_TRUE(pageroad::waitFor([&] {
        settle();
        return opening->calls == 1;
    }));
    EXPECT_FALSE(opening->error) << opening->error->localizedDescription();
    EXPECT_FALSE(inspector->isOpen());
}

}  // namespace
