#pragma once
// How the test network's adapter answers, as the server configures it through the adapter's
// credentials: "<prefix>behaviour" is one of "ok" (default), "fail", "never", "late" (after
// "<prefix>delay" seconds, default 2), "twice", "other_thread" or "throw"; anything else is
// "fail". Tests use it to show how the SDK copes with each.

#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace testnetwork {

enum class Behaviour { Ok, Fail, Never, Late, Twice, OtherThread, Throw };

struct AnswerPlan {
    Behaviour behaviour = Behaviour::Ok;
    double delay = 2;
};

AnswerPlan answerPlanFrom(const platform::Value::Dictionary& settings, const std::string& prefix);

// Runs `answer` or `fail` as the plan says (throws for Throw).
void deliver(const AnswerPlan& plan, const std::function<void()>& answer, const std::function<void()>& fail);

}  // namespace testnetwork
