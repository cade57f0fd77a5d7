// Scripts outside web pages: values both ways, exceptions with their messages, native functions.

#include <gtest/gtest.h>

#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/gtk/JavaScriptLiteral.h"

namespace {

using platform::JSContext;
using platform::JSValue;
using platform::Value;

TEST(JSContextTest, ScriptValuesBecomeValues) {
    auto context = JSContext::make();
    struct Case {
        const char* script;
        Value expected;
    };
    // Null and undefined both become the empty Value. Whole numbers become integers where they
    // fit, as 2 ** 60 does, while 1e300 stays a double. Dates go from milliseconds to seconds, so
    // 1500 gives 1.5. Properties holding undefined or a function are left out of the dictionary,
    // which is why only `a` and `b` remain of the four.
    const Case cases[] = {
        {"undefined", Value()},
        {"null", Value()},
        {"true", Value(true)},
        {"6 * 7", Value(42)},
        {"-0.5", Value(-0.5)},
        {"2 ** 60", Value(static_cast<int64_t>(1) << 60)},
        {"1e300", Value(1e300)},
        {"'h\\u00e9llo \\ud83d\\ude00'", Value("h\u00e9llo \U0001F600")},
        {"[1, 'a', null, [false]]", Value::array({Value(1), Value("a"), Value(), Value::array({Value(false)})})},
        {"({b: {c: 'd'}, a: [], u: undefined, f: function() {}})",
         Value::dictionary({{"a", Value::array()}, {"b", Value::dictionary({{"c", Value("d")}})}})},
        {"new Date(1500)", Value::date(1.5)},
    };
    for (const auto& c : cases) {
        auto result = context->evaluateScript(c.script)->toValue();
        // The error text is streamed only when the assertion fails, which is the only case in
        // which the result holds an error to read.
        ASSERT_TRUE(result.ok()) << c.script << ": " << result.error().localizedDescription();
        EXPECT_EQ(result.value(), c.expected) << c.script << " gave " << result.value().description();
    }
    EXPECT_FALSE(context->exception().has_value());
}

TEST(JSContextTest, ValuesThatCannotBeRepresentedAreRefused) {
    auto context = JSContext::make();
    // The last script builds an object that contains itself, which has no finite Value. A function
    // is refused here because it is the whole result; as an object's property it is merely left
    // out.
    for (const char* script : {"(function() {})", "Symbol('s')", "new Uint8Array(2)", "10n",
                               "(() => { const o = {}; o.self = o; return o; })()"}) {
        auto result = context->evaluateScript(script)->toValue();
        ASSERT_FALSE(result.ok()) << script;
        // All refusals share one domain and code, so a caller cannot tell from these which kind of
        // value was refused.
        EXPECT_EQ(result.error().domain(), "WKErrorDomain") << script;
        EXPECT_EQ(result.error().code(), 5) << script;
    }
}

TEST(JSContextTest, ValuesSurviveTheTripIntoScriptsAndBack) {
    auto context = JSContext::make();
    // The string gathers characters that need care inside a quoted script literal, and the
    // dictionary key puts both kinds of quote where a property name goes. The date's half second
    // is 1700000000500 whole milliseconds, so a script Date holds it without rounding.
    const Value values[] = {
        Value(),
        Value(true),
        Value(-12),
        Value(0.25),
        Value("quote \" backslash \\ newline \n line separator \u2028 end"),
        Value::array({Value(1), Value::dictionary({{"k", Value("v")}})}),
        Value::dictionary({{"weird key \"'", Value(1)}, {"nested", Value::array({Value(), Value(false)})}}),
        Value::date(1700000000.5),
    };
    for (const auto& value : values) {
        // Through a script value object.
        auto roundTrip = JSValue::valueWithObject(value, context)->toValue();
        ASSERT_TRUE(roundTrip.ok());
        EXPECT_EQ(roundTrip.value(), value) << value.description();
        // Through the literal text handed to pages.
        auto literal = platform::web::javaScriptLiteral(value);
        ASSERT_TRUE(literal.has_value());
        // The parentheses make a literal that starts with `{` parse as an object; at the start of
        // a statement it would be read as a block.
        auto evaluated = context->evaluateScript("(" + *literal + ")")->toValue();
        ASSERT_TRUE(evaluated.ok()) << *literal;
        EXPECT_EQ(evaluated.value(), value) << *literal;
    }
    // Bytes have no literal form, and a Uint8Array is refused on the way back, so they are tested
    // apart from the round trips above and only in the direction of the script.
    EXPECT_FALSE(platform::web::javaScriptLiteral(Value::data({1, 2})).has_value());
    auto bytes = JSValue::valueWithObject(Value::data({1, 2, 255}), context);
    context->setObject(bytes, "bytes");
    // `&&` gives the joined text only if the type test holds; otherwise the string would be
    // "false".
    EXPECT_EQ(context->evaluateScript("bytes instanceof Uint8Array && bytes.join(',')")->toString(), "1,2,255");

    // A value made in another context arrives by content.
    auto other = JSContext::make();
    context->setObject(other->evaluateScript("({from: 'other', n: [1]})"), "visitor");
    EXPECT_EQ(context->evaluateScript("JSON.stringify(visitor)")->toString(), "{\"from\":\"other\",\"n\":[1]}");
}

TEST(JSContextTest, ExceptionsAreReportedWithTheirMessages) {
    auto context = JSContext::make();
    struct Case {
        const char* script;
        const char* name;
        const char* message;
    };
    // An empty message means that only the exception's name is compared for that case.
    const Case cases[] = {
        {"missing.property", "ReferenceError", "Can't find variable: missing"},
        {"throw new TypeError('bad type')", "TypeError", "bad type"},
        {"throw new Error('plain')", "Error", "plain"},
        {"(", "SyntaxError", ""},
    };
    for (const auto& c : cases) {
        auto result = context->evaluateScript(c.script, "test://source.js");
        // A failed script still gives a value object that can be asked questions, and it answers
        // as undefined.
        EXPECT_TRUE(result->isUndefined()) << c.script;
        ASSERT_TRUE(context->exception().has_value()) << c.script;
        EXPECT_EQ(context->exception()->name, c.name) << c.script;
        if (*c.message) EXPECT_EQ(context->exception()->message, c.message) << c.script;
        // The exception stays until cleared, so without this the next case could pass the
        // has_value check on the exception left by this one.
        context->clearException();
    }
    // The script continues to work after an exception, and a later success keeps the last one
    // until cleared.
    context->evaluateScript("throw new Error('first')");
    EXPECT_EQ(context->evaluateScript("1 + 1")->toDouble(), 2);
    ASSERT_TRUE(context->exception().has_value());
    EXPECT_EQ(context->exception()->toString(), "Error: first");

    std::vector<std::string> handled;
    // While a handler is set it receives the exception and the context does not keep it, which the
    // empty `exception()` at the end checks.
    context->setExceptionHandler([&](JSContext&, const platform::JSException& e) { handled.push_back(e.toString()); });
    // The exception from 'first' is still stored and must go, or the last check would find it and
    // say nothing about `null.x`.
    context->clearException();
    context->evaluateScript("null.x");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_NE(handled[0].find("TypeError"), std::string::npos);
    EXPECT_FALSE(context->exception().has_value());
}

TEST(JSContextTest, NativeFunctionsReceiveArgumentsAndAnswerOrThrow) {
    auto context = JSContext::make();
    std::vector<std::vector<Value>> calls;
    // The return type is spelled out because the body returns an Error on one path and a Value on
    // the other, so it could not be deduced.
    context->setFunction("native", [&](const std::vector<Value>& args) -> platform::Result<Value> {
        calls.push_back(args);
        // An error returned from native code is thrown in the script as an exception whose
        // `message` is the description.
        if (args.empty()) return platform::Error::withDescription("Test", 1, "needs an argument");
        return Value::dictionary({{"count", Value(static_cast<int64_t>(args.size()))}, {"first", args[0]}});
    });
    auto answer = context->evaluateScript("native('x', 2, {k: [1]}, function() {})");
    ASSERT_TRUE(answer->toValue().ok());
    // The count is 4 because the function argument still takes its place in the list, as an empty
    // Value, so later arguments would not shift.
    EXPECT_EQ(answer->toValue().value(), Value::dictionary({{"count", Value(4)}, {"first", Value("x")}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][2], Value::dictionary({{"k", Value::array({Value(1)})}}));
    EXPECT_TRUE(calls[0][3].isNull());  // a function has no value form

    auto caught = context->evaluateScript("try { native(); 'no throw' } catch (e) { e.message }");
    EXPECT_EQ(caught->toString(), "needs an argument");
    // The script caught the exception itself, so none reaches the context.
    EXPECT_FALSE(context->exception().has_value());
}

TEST(JSContextTest, GlobalsPropertiesAndCalls) {
    auto context = JSContext::make();
    // A plain Value is converted to a script object on the way in, so its entries can be read as
    // properties.
    context->setObject(Value::dictionary({{"name", Value("box")}}), "config");
    EXPECT_EQ(context->evaluateScript("config.name")->toString(), "box");
    context->evaluateScript("function add(a, b) { return a + b; } var obj = { twice(x) { return 2 * x; } };");
    auto add = context->objectForKeyedSubscript("add");
    ASSERT_TRUE(add->isFunction());
    EXPECT_EQ(add->callWithArguments({Value(2), Value(3)})->toDouble(), 5);
    auto obj = context->objectForKeyedSubscript("obj");
    EXPECT_EQ(obj->invokeMethod("twice", {Value(21)})->toDouble(), 42);
    // The write goes to the live script object, not to a copy: both the script and
    // valueForProperty see the new field.
    obj->setValue(Value("set"), "field");
    EXPECT_EQ(context->evaluateScript("obj.field")->toString(), "set");
    EXPECT_EQ(obj->valueForProperty("field")->toString(), "set");
    EXPECT_TRUE(obj->valueForProperty("absent")->isUndefined());
    // Calling what is not a function gives undefined and no crash.
    EXPECT_TRUE(obj->callWithArguments({})->isUndefined());
    auto thrower = context->evaluateScript("(function() { throw new RangeError('range'); })");
    // A throw inside a call behaves like one in an evaluated script: the call gives undefined and
    // the exception is left on the context.
    EXPECT_TRUE(thrower->callWithArguments({})->isUndefined());
    ASSERT_TRUE(context->exception().has_value());
    EXPECT_EQ(context->exception()->name, "RangeError");
}

}  // namespace
