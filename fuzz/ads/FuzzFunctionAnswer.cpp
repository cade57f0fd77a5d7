// A page's answer to a script function, as the "result" text of a result action. Every answer is
// either a result or an error of code 3, and a result never says its call failed.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/render/web/GADJSFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"result", "fail_reason"}) {
        GADJSFunctionAnswer answer = GADJSFunctionAnswerFromResultParameters({{key, platform::Value(text)}});
        if (answer.result.has_value() == answer.error.has_value()) std::abort();
        if (answer.error && (answer.error->code() != 3 || answer.error->localizedDescription().empty())) std::abort();
        if (answer.result) {
            auto success = answer.result->find("success");
            if (success != answer.result->end() && success->second.isNumber() && !success->second.boolValue()) {
                std::abort();
            }
        }
    }
    return 0;
}
