#pragma once
// What tests tell the SDK Core page through the devserver, and what the page tells back.
//
// The page reports every call it receives (function name, calling form, argument) and is
// answered with how to behave for it: "answer" (the default), "never", "unsuccessful" (a
// result with "success" false), "fail_reason" (plain form: a fail_reason answer; named form: a
// rejected promise), "throw" (an uncaught exception: no answer in the plain form, a rejection
// in the named form) or "non_object" (the number 42). Actions queued for the page go out with
// the answer to its next call. Safe from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::sdkcore {

class SdkCoreControl {
public:
    // The modes a behaviour may name.
    static bool isKnownMode(std::string_view mode);

    // Behaviour for `function` (dotted or global name; both forms of one operation answer to
    // either). `times` < 0: until cleared.
    void setBehaviour(const std::string& function, const std::string& mode, int times = -1);

    // Records a call and answers {"mode", "actions"}.
    platform::Value recordCall(const platform::Value& call);
    platform::Value::Array calls() const;

    // {"name", "parameters"} sent with the answer to the page's next call.
    void queueAction(platform::Value action);

    // The ad request form the page builds: {"form": "post"|"query", "use_compression":
    // true|false|"auto", "cookies_include": bool}; keys left out keep the page's defaults.
    void setRequestOptions(platform::Value options);
    platform::Value requestOptions() const;

    // The flat constants dictionary getSdkConstants answers (empty by default).
    void setConstants(platform::Value constants);
    platform::Value constants() const;

    // Everything back to the defaults: no behaviours, calls, queued actions, options or constants.
    void reset();

    // Parses a control body ({"function", "mode", "times"}) and applies it.
    platform::Result<bool> applyBehaviourRequest(std::string_view body);

private:
    struct Behaviour {
        std::string mode;
        int times = -1;
    };
    std::string modeForCall(const std::string& function);

    mutable std::mutex mutex_;
    std::map<std::string, Behaviour> behaviours_;  // by operation key
    platform::Value::Array calls_;
    platform::Value::Array pendingActions_;
    platform::Value requestOptions_ = platform::Value(platform::Value::Dictionary{});
    platform::Value constants_ = platform::Value(platform::Value::Dictionary{});
};

// The operation key shared by both names of a page function ("VIRA_normalizeResponse" and
// "zivire.vira.response.normalize" give "normalize"); nullopt for a name the page lacks.
std::optional<std::string> operationForFunctionName(std::string_view name);

}  // namespace devserver::sdkcore
