// The form page's "consent://" actions and the statuses of "load_complete" and "dismiss".
#include <gtest/gtest.h>

#include "ValuePrinter.h"
#include "consent/UMPPageAction.h"

using platform::Value;

namespace {

// Checks how a page's URL becomes an action and how a reported status becomes an error text.
// fromURLString gives nothing unless the text begins with the lower-case consent scheme. Past that
// point a bad item costs only itself: the action still comes back, with an empty name or without
// arguments.
TEST(PageAction, URLsBecomeActionsWithArguments) {
    struct Case {
        std::string url;
        std::optional<std::string> name;  // nullopt: not a page action
        std::optional<Value> arguments;
    };
    const Case cases[] = {
        {"consent://consent/?action=load_complete&args=%7B%22status%22%3A%22ok%22%7D", "load_complete",
         Value::dictionary({{"status", "ok"}})},
        {"consent://?action=dismiss&args={\"status\":\"x\"}", "dismiss", Value::dictionary({{"status", "x"}})},
        {"consent://x?action=a&action=b", "b", std::nullopt},  // the later item wins
        {"consent://x?args=%5B1%5D&action=write", "write", std::nullopt},  // args not an object
        {"consent://x?action=browser&args=not%20json", "browser", std::nullopt},
        {"consent://x?action=mark_form_void#frag", "mark_form_void", std::nullopt},
        {"consent://x?action=%ZZ&args=%7B%7D", "", Value::dictionary()},  // undecodable name dropped
        {"consent://x", "", std::nullopt},
        {"https://example.test/?action=dismiss", std::nullopt, std::nullopt},
        {"CONSENT://x?action=dismiss", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto action = UMPPageAction::fromURLString(c.url);
        ASSERT_EQ(action.has_value(), c.name.has_value()) << c.url;
        if (!action) continue;
        EXPECT_EQ(action->name, *c.name) << c.url;
        // Absent arguments and an empty dictionary are different results: args of %7B%7D gives an
        // empty dictionary, while a list or broken JSON gives none. Asserting this first also
        // makes the dereference below valid.
        ASSERT_EQ(action->arguments.has_value(), c.arguments.has_value()) << c.url;
        if (c.arguments) EXPECT_EQ(Value(*action->arguments), *c.arguments) << c.url;
    }
}

TEST(PageAction, StatusesBecomeOutcomes) {
    struct Case {
        std::optional<std::string> status;
        std::optional<std::string> errorText;
    };
    // A status is an error when it starts with "error" in any letter case, and the text is then
    // passed on unchanged. "err" is too short and "an error" has the word in the wrong place, so
    // both count as success. Empty and missing statuses share one text.
    const Case cases[] = {
        {"ok", std::nullopt},
        {"CONSENT_SIGNAL_PERSONALIZED_ADS", std::nullopt},
        {"err", std::nullopt},
        {"an error", std::nullopt},
        {"", "No information."},
        {std::nullopt, "No information."},
        {"error", "error"},
        {"Error: the page broke", "Error: the page broke"},
        {"ERROR_LOADING", "ERROR_LOADING"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UMPStatusOutcome::fromStatus(c.status).errorText, c.errorText) << c.status.value_or("<none>");
    }
}

}  // namespace
