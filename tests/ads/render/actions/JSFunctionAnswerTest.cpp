// What a page's answer to a script function means.

#include <gtest/gtest.h>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/web/GADJSFunction.h"
#include "platform/web/WKError.h"

using platform::Value;

namespace {

// Checks how a page's reply to a script function turns into either a result dictionary or an error
// with code 3. Replies come by two routes: as the parameters of a "result" action, whose result is
// a JSON text, or as the value or error of a direct call. Both treat a false "success" entry as
// failure. The last test follows a "result" action through GADJSFunctionMonitor, which posts it
// again under a name made from the call's id, so that the waiting function receives it.
struct AnswerCase {
    const char* name;
    Value::Dictionary parameters;
    std::optional<Value::Dictionary> result;
    std::optional<std::string> errorText;  // code 3 when set
};

class Page : public platform::Object {};

// Compares the two sides of an answer, where std::nullopt stands for an absent side. Callers in a
// loop set SCOPED_TRACE, as a failure is reported at a line in here and not at the case.
void expectAnswer(const GADJSFunctionAnswer& answer, const std::optional<Value::Dictionary>& result,
                  const std::optional<std::string>& errorText) {
    EXPECT_EQ(answer.result, result);
    // Leaves this helper on a mismatch, so the error is never dereferenced when it is missing. The
    // calling test goes on with its next case.
    ASSERT_EQ(answer.error.has_value(), errorText.has_value());
    if (errorText) {
        EXPECT_EQ(answer.error->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(answer.error->code(), 3);
        EXPECT_EQ(answer.error->localizedDescription(), *errorText);
    }
}

}  // namespace

// A parsed object is handed on whole: {"success":true,"v":1} yields both entries, and an object
// without "success" counts as a success. The number 0 counts as false just like the boolean. A
// failure takes its text from "error" inside the object or from "fail_reason" beside it, and the
// general sentence is used when there is neither.
TEST(JSFunctionAnswer, ResultActionParameters) {
    const AnswerCase cases[] = {
        {"result object", {{"id", Value("1")}, {"result", Value(R"({"url":"https://a.example","n":2})")}},
         Value::Dictionary{{"url", Value("https://a.example")}, {"n", Value(2)}}, std::nullopt},
        {"success true", {{"result", Value(R"({"success":true,"v":1})")}},
         Value::Dictionary{{"success", Value(true)}, {"v", Value(1)}}, std::nullopt},
        {"success false with error", {{"result", Value(R"({"success":false,"error":"bad signals"})")}}, std::nullopt,
         "bad signals"},
        {"success 0 with error", {{"result", Value(R"({"success":0,"error":"zero"})")}}, std::nullopt, "zero"},
        // A false "success" without a reason is a failure all the same.
        {"success false without error", {{"result", Value(R"({"success":false})")}}, std::nullopt,
         "JavaScript function completed but failed."},
        {"success false with empty error", {{"result", Value(R"({"success":false,"error":""})")}}, std::nullopt,
         "JavaScript function completed but failed."},
        {"fail reason", {{"fail_reason", Value("no fill")}}, std::nullopt, "no fill"},
        {"neither", {{"id", Value("1")}}, std::nullopt, "JavaScript function completed but failed."},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectAnswer(GADJSFunctionAnswerFromResultParameters(c.parameters), c.result, c.errorText);
    }
}

// Parsing alone is not enough, the text has to hold an object: [1,2] and "text" are well-formed
// JSON but fail with the same kind of error as "not json".
TEST(JSFunctionAnswer, UnparsableResultTextsFailWithTheParseError) {
    for (const char* text : {"not json", "[1,2]", "\"text\"", ""}) {
        SCOPED_TRACE(text);
        GADJSFunctionAnswer answer = GADJSFunctionAnswerFromResultParameters({{"result", Value(text)}});
        EXPECT_FALSE(answer.result);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code(), 3);
        // rfind with position 0 tests for a prefix. What follows it is the parser's own wording,
        // which is left open.
        EXPECT_EQ(answer.error->localizedDescription().rfind("Failed to deserialize result JSON string: ", 0), 0u);
    }
}

// A direct call hands over a value rather than JSON text, so there is no parsing step, but only a
// dictionary is accepted. The error names the function, as in "Function: VIRA_f" for a returned
// text.
TEST(JSFunctionAnswer, DirectCallValues) {
    expectAnswer(GADJSFunctionAnswerFromCallResult("f", Value(Value::Dictionary{{"a", Value("b")}}), std::nullopt),
                 Value::Dictionary{{"a", Value("b")}}, std::nullopt);
    expectAnswer(GADJSFunctionAnswerFromCallResult("VIRA_f", Value("text"), std::nullopt), std::nullopt,
                 "JS function returned an invalid type. Function: VIRA_f");
    // An empty Value is an answer of the wrong type. It is not the same as std::nullopt, which the
    // calls further down pass together with an error.
    expectAnswer(GADJSFunctionAnswerFromCallResult("VIRA_f", Value(), std::nullopt), std::nullopt,
                 "JS function returned an invalid type. Function: VIRA_f");
    expectAnswer(GADJSFunctionAnswerFromCallResult(
                     "f", Value(Value::Dictionary{{"success", Value(false)}, {"error", Value("denied")}}), std::nullopt),
                 std::nullopt, "denied");
    expectAnswer(GADJSFunctionAnswerFromCallResult("f", Value(Value::Dictionary{{"success", Value(false)}}), std::nullopt),
                 std::nullopt, "JavaScript function completed but failed.");

    platform::Error thrown(platform::kWKErrorDomain, 4,
                           {{platform::kWKJavaScriptExceptionMessageErrorKey, Value("Error: page broke")}});
    // The leading "Error: " is cut from the exception's message, leaving "page broke". "TypeError:
    // " in the next case stays, so the prefix is matched from the start of the text and not
    // searched for within it.
    expectAnswer(GADJSFunctionAnswerFromCallResult("f", std::nullopt, thrown), std::nullopt, "page broke");
    platform::Error typeError(platform::kWKErrorDomain, 4,
                              {{platform::kWKJavaScriptExceptionMessageErrorKey, Value("TypeError: x is undefined")}});
    expectAnswer(GADJSFunctionAnswerFromCallResult("f", std::nullopt, typeError), std::nullopt,
                 "TypeError: x is undefined");
}

// A page's answer may be megabytes: the monitor passes a "result" action on to its waiting
// function under the call's name with the same user info, not a copy.
TEST(JSFunctionAnswer, TheMonitorPassesTheResultOnWithoutACopy) {
    // Called for its effect: the monitor has to exist before the post, as it is what turns the
    // first notification into the second.
    GADJSFunctionMonitor::sharedInstance();
    auto page = std::make_shared<Page>();
    // These pointers serve only to compare addresses. They are not read through after the post,
    // when the dictionary may be gone.
    const Value::Dictionary* received = nullptr;
    const Value::Dictionary* passedOn = nullptr;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.action.received.result", page, nullptr,
                                 [&](const GADNotification& n) { received = &n.userInfo.dictionary(); });
    // The name is the action's own name, a plus sign and the "id" parameter, here call-1. That is
    // how one answer reaches one waiting call.
    observers.addObserverForName("com.zivire.ad.action.received.result+call-1", page, nullptr,
                                 [&](const GADNotification& n) { passedOn = &n.userInfo.dictionary(); });
    GADPostNotification("com.zivire.ad.action.received.result", page,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"id", Value("call-1")},
                                                                                 {"result", Value("{}")}})}});
    // Without this, two null pointers would compare equal and the test would pass with nothing
    // delivered.
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(passedOn, received);
}
