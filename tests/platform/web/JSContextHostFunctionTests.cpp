// Host functions that keep script functions and call them later, script values that keep their
// identity, and contexts used from threads other than the one that made them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>

#include "platform/core/DispatchQueue.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace {

using platform::DispatchQueue;
using platform::JSContext;
using platform::JSValue;
using platform::Value;

using Arguments = std::vector<std::shared_ptr<JSValue>>;

TEST(JSContextHostFunctionTest, ACallbackKeptByAHostFunctionIsCalledLaterFromAnotherThread) {
    auto context = JSContext::make();
    std::vector<std::shared_ptr<JSValue>> timers;
    // The host function only stores the script function and answers with the count after the push,
    // so the first registration gets the id 1. It captures `timers` by reference, which must
    // outlive every script that calls it.
    context->setHostFunction("later", [&](JSContext& c, const Arguments& args) {
        if (!args.empty() && args[0]->isFunction()) timers.push_back(args[0]);
        return JSValue::valueWithObject(Value(static_cast<int64_t>(timers.size())), c.shared_from_this());
    });
    auto id = context->evaluateScript(
        "var log = []; var box = {calls: 0};"
        "later(function(x) { box.calls += 1; log.push(x.word); return box; })");
    EXPECT_EQ(id->toValue().value(), Value(1));
    ASSERT_EQ(timers.size(), 1u);
    // An empty log here shows that registering did not run the callback.
    EXPECT_EQ(context->evaluateScript("log.length")->toValue().value(), Value(0));

    // The context moves to a worker thread, as a serial queue's blocks do, and back.
    auto queue = DispatchQueue::makeSerial("test.script");
    std::thread::id callerThread;
    std::shared_ptr<JSValue> returned;
    std::promise<void> done;
    // The block uses the test's locals by reference. That holds because the test waits on the
    // promise before it goes on, and setting the promise last also makes `callerThread` and
    // `returned` visible to this thread without a lock.
    queue->async([&] {
        callerThread = std::this_thread::get_id();
        auto argument = context->evaluateScript("({word: 'tick'})");
        returned = timers[0]->callWithValues({argument});
        done.set_value();
    });
    done.get_future().wait();
    EXPECT_NE(callerThread, std::this_thread::get_id());
    ASSERT_TRUE(returned->isObject());
    // The callback returned `box` itself, so this compares identity and not content: a converted
    // copy of the object would fail.
    EXPECT_TRUE(returned->isEqualToObject(*context->objectForKeyedSubscript("box")));
    EXPECT_EQ(context->evaluateScript("log.join(',') + ' ' + box.calls")->toString(), "tick 1");
    EXPECT_FALSE(context->exception().has_value());
    timers.clear();  // the callbacks hold the context
}

TEST(JSContextHostFunctionTest, ScriptObjectsKeepTheirIdentity) {
    auto context = JSContext::make();
    std::shared_ptr<JSValue> kept;
    context->setHostFunction("keep", [&](JSContext&, const Arguments& args) {
        // With no argument the function answers a null pointer, which the script sees as a false
        // value and not as a crash.
        kept = args.empty() ? nullptr : args[0];
        return kept;
    });
    context->setHostFunction("give", [&](JSContext&, const Arguments&) { return kept; });
    // `keep(o)` must hand back the very object it was given, and `give()` must do so again in a
    // later call, since `===` on objects compares identity.
    EXPECT_TRUE(context->evaluateScript("var o = {n: 1}; keep(o) === o && give() === o")->toBool());
    context->setObject(kept, "again");
    EXPECT_TRUE(context->evaluateScript("again === o")->toBool());
    EXPECT_TRUE(kept->isEqualToObject(*context->objectForKeyedSubscript("o")));

    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    // The expected results follow script `===`: strings and numbers compare by content, objects by
    // identity. So `({n: 1})` differs from `o` although both have the same content, and null
    // differs from undefined.
    const Case cases[] = {
        {"'word'", "'wo' + 'rd'", true}, {"7", "3 + 4", true}, {"({})", "({})", false},
        {"o", "({n: 1})", false},        {"null", "undefined", false},
    };
    for (const auto& c : cases) {
        auto left = context->evaluateScript(c.left);
        auto right = context->evaluateScript(c.right);
        EXPECT_EQ(left->isEqualToObject(*right), c.equal) << c.left << " === " << c.right;
    }
    EXPECT_FALSE(context->evaluateScript("keep()")->toBool());  // no argument: undefined
    kept.reset();
}

TEST(JSContextHostFunctionTest, AHostFunctionsAnswerOfAnotherContextIsUndefined) {
    auto context = JSContext::make();
    auto other = JSContext::make();
    // An object belongs to the context that made it. As a host function's answer it is not carried
    // over to the calling context, unlike a value passed to setObject, which arrives by content.
    auto foreign = other->evaluateScript("({})");
    context->setHostFunction("foreign", [&](JSContext&, const Arguments&) { return foreign; });
    EXPECT_EQ(context->evaluateScript("typeof foreign()")->toString(), "undefined");
}

TEST(JSContextHostFunctionTest, ContextsMadeOnOneThreadRunOnTwoThreadsAtOnce) {
    // Each script waits inside a host function for the other script to arrive in its own: both
    // arrive only when the two contexts really run at the same time.
    std::mutex mutex;
    std::condition_variable arrived;
    int arrivals = 0;
    // Both contexts get a copy of this lambda, but the copies refer to the same mutex, condition
    // and counter, which is what lets the two scripts meet.
    auto meet = [&](JSContext& context, const Arguments&) {
        std::unique_lock lock(mutex);
        ++arrivals;
        arrived.notify_all();
        // Waiting releases the mutex, so the other thread can enter and raise the count to 2. The
        // time limit turns a serialised run into a failure instead of a hang: the first script
        // would wait ten seconds alone with the count at 1 and report "first met: false".
        const bool met = arrived.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals == 2; });
        return JSValue::valueWithObject(Value(met), context.shared_from_this());
    };
    auto first = JSContext::make();
    auto second = JSContext::make();
    first->setHostFunction("meet", meet);
    second->setHostFunction("meet", meet);
    std::string a, b;
    // Each thread writes only its own string, and both are joined before the strings are read, so
    // these need no lock.
    std::thread one([&] { a = first->evaluateScript("'first met: ' + meet()")->toString(); });
    std::thread two([&] { b = second->evaluateScript("'second met: ' + meet()")->toString(); });
    one.join();
    two.join();
    EXPECT_EQ(a, "first met: true");
    EXPECT_EQ(b, "second met: true");
}

}  // namespace
