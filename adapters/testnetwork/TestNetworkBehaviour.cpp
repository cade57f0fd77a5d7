/*
 * Turns configured text into a plan and carries that plan out on a caller's pair of callbacks.
 * Depending on the plan, a callback runs before deliver returns, later on a global queue, or on a
 * thread of its own.
 */
#include "adapters/testnetwork/TestNetworkBehaviour.h"

#include <map>
#include <stdexcept>
#include <thread>

#include "platform/core/DispatchQueue.h"

namespace testnetwork {

AnswerPlan answerPlanFrom(const platform::Value::Dictionary& settings, const std::string& prefix) {
    static const std::map<std::string, Behaviour> kNames{
        {"ok", Behaviour::Ok},       {"fail", Behaviour::Fail},   {"never", Behaviour::Never},
        {"late", Behaviour::Late},   {"twice", Behaviour::Twice}, {"other_thread", Behaviour::OtherThread},
        {"throw", Behaviour::Throw},
    };
    AnswerPlan plan;
    // With the prefix "setup_" the key is "setup_behaviour". A missing key keeps Ok, but a value
    // that is not text becomes Fail, like an unknown name.
    if (auto it = settings.find(prefix + "behaviour"); it != settings.end()) {
        auto known = it->second.isString() ? kNames.find(*it->second.asString()) : kNames.end();
        plan.behaviour = known != kNames.end() ? known->second : Behaviour::Fail;
    }
    // Read for every behaviour, though only Late uses it.
    if (auto it = settings.find(prefix + "delay"); it != settings.end() && it->second.isNumber()) {
        plan.delay = it->second.doubleValue();
    }
    return plan;
}

void deliver(const AnswerPlan& plan, const std::function<void()>& answer, const std::function<void()>& fail) {
    switch (plan.behaviour) {
        case Behaviour::Ok: answer(); break;
        case Behaviour::Fail: fail(); break;
        case Behaviour::Never: break;
        case Behaviour::Late: platform::DispatchQueue::global()->after(plan.delay, answer); break;
        case Behaviour::Twice:
            answer();
            answer();
            break;
        // The thread works on its own copy of the callback, so it may outlive the caller's.
        case Behaviour::OtherThread: std::thread(answer).detach(); break;
        case Behaviour::Throw: throw std::runtime_error("the test network refused the call");
    }
}

}  // namespace testnetwork
