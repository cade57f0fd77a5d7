/*
 * Keeps what tests have scripted for the page and plays it back as calls come in, with one mutex
 * over all the state. Tests set behaviours, actions, options and constants; recordCall then logs a
 * call, looks up its mode and drains the queued actions in one locked step. Behaviours are keyed
 * by operation, so a function name goes through operationForFunctionName both when a behaviour is
 * set and when it is looked up.
 */
#include "devserver/sdkcore/SdkCoreControl.h"

#include <array>
#include <utility>

namespace devserver::sdkcore {

using platform::Value;

namespace {

struct FunctionNames {
    const char* operation;
    const char* plain;
    const char* named;
};

// operationForFunctionName accepts any of the three strings of a row and gives back the first,
// which is the key behaviours are stored under. The array size is written out, so it has to change
// together with the rows.
constexpr std::array<FunctionNames, 8> kFunctions{{
    {"normalize", "zivire.vira.response.normalize", "VIRA_normalizeResponse"},
    {"adDictionary", "zivire.vira.request.adDictionary", "VIRA_getAdDictionaryWithErrors"},
    {"patchCSRB", "zivire.vira.request.patchCSRB", "VIRA_PatchCSRB"},
    {"getSignals", "zivire.vira.request.getSignals", "VIRA_getSignals"},
    {"cache", "VIRA_Cache", "VIRA_handleCacheRequest"},
    {"fetchAppSettings", "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped"},
    {"postEvents", "zivire.vira.logging.postEvents", "VIRA_postLoggingEvents"},
    {"getSdkConstants", "zivire.vira.sdkConstants.getSdkConstants", "VIRA_getSdkConstantsUnwrapped"},
}};

}  // namespace

std::optional<std::string> operationForFunctionName(std::string_view name) {
    for (const auto& names : kFunctions) {
        if (name == names.operation || name == names.plain || name == names.named) return std::string(names.operation);
    }
    return std::nullopt;
}

bool SdkCoreControl::isKnownMode(std::string_view mode) {
    for (const char* known : {"answer", "never", "unsuccessful", "fail_reason", "throw", "non_object"}) {
        if (mode == known) return true;
    }
    return false;
}

// The name is resolved before locking, as the table is constant. Setting an operation again
// replaces both its mode and its remaining count; an unknown name changes nothing. The mode is
// stored as given, and applyBehaviourRequest checks it beforehand.
void SdkCoreControl::setBehaviour(const std::string& function, const std::string& mode, int times) {
    const auto operation = operationForFunctionName(function);
    if (!operation) return;
    std::lock_guard<std::mutex> lock(mutex_);
    behaviours_[*operation] = Behaviour{mode, times};
}

void SdkCoreControl::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviours_.clear();
    calls_.clear();
    pendingActions_.clear();
    requestOptions_ = Value(Value::Dictionary{});
    constants_ = Value(Value::Dictionary{});
}

// Takes no lock itself: recordCall already holds mutex_, which is not recursive.
std::string SdkCoreControl::modeForCall(const std::string& function) {
    const auto operation = operationForFunctionName(function);
    if (!operation) return "answer";
    auto it = behaviours_.find(*operation);
    if (it == behaviours_.end()) return "answer";
    // Copied out before the entry may be erased. With times 2, the first call leaves 1, the second
    // reaches 0 and drops the entry, and the third gets "answer". A negative count is not counted
    // down.
    std::string mode = it->second.mode;
    if (it->second.times > 0 && --it->second.times == 0) behaviours_.erase(it);
    return mode;
}

Value SdkCoreControl::recordCall(const Value& call) {
    const Value* function = call.find("function");
    // A call whose function is missing or not a string is still logged below.
    const std::string name = function && function->isString() ? *function->asString() : "";
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    // Swapping in an empty queue under the same lock hands each action to exactly one call.
    Value::Array actions = std::exchange(pendingActions_, {});
    return Value::dictionary({{"mode", Value(modeForCall(name))}, {"actions", Value(std::move(actions))}});
}

Value::Array SdkCoreControl::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void SdkCoreControl::queueAction(Value action) {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingActions_.push_back(std::move(action));
}

void SdkCoreControl::setRequestOptions(Value options) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestOptions_ = std::move(options);
}

Value SdkCoreControl::requestOptions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestOptions_;
}

void SdkCoreControl::setConstants(Value constants) {
    std::lock_guard<std::mutex> lock(mutex_);
    constants_ = std::move(constants);
}

Value SdkCoreControl::constants() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return constants_;
}

// The checks all come before setBehaviour, so a refused body leaves the state as it was.
platform::Result<bool> SdkCoreControl::applyBehaviourRequest(std::string_view body) {
    auto invalid = [](const std::string& reason) {
        return platform::Error("devserver.sdkcore", 1, {{"NSLocalizedDescription", Value(reason)}});
    };
    auto parsed = Value::fromJSON(body);
    if (!parsed || !parsed->isDictionary()) return invalid("body must be a JSON object");
    const Value* function = parsed->find("function");
    const Value* mode = parsed->find("mode");
    if (!function || !function->isString() || !operationForFunctionName(*function->asString())) {
        return invalid("\"function\" must name a page function");
    }
    if (!mode || !mode->isString() || !isKnownMode(*mode->asString())) return invalid("unknown \"mode\"");
    const Value* times = parsed->find("times");
    const int count = times && times->isNumber() ? static_cast<int>(times->integerValue()) : -1;
    // modeForCall counts down only positive values, so a stored 0 would act like -1 and not
    // expire.
    if (count == 0) return invalid("\"times\" must not be 0");
    setBehaviour(*function->asString(), *mode->asString(), count);
    return true;
}

}  // namespace devserver::sdkcore
