// The SDK Core normaliser's answer, read into the first response configuration and the action
// list, and the response's "common" block and ad configurations. Whatever is read, written back
// in the normaliser's own shape, must read back the same; a configuration list keeps one entry
// per server entry.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/request/render/GADNormalizedAnswer.h"
#include "ads/request/render/GADServerResponse.h"
#include "platform/foundation/Error.h"

namespace {

platform::Value written(const GADNormalizedAnswer& answer) {
    platform::Value::Array responses;
    if (answer.firstResponse) responses.push_back(platform::Value(*answer.firstResponse));
    platform::Value::Array actions;
    for (const GADServerResponseAction& action : answer.actions) {
        actions.push_back(platform::Value::dictionary({{"name", action.name}, {"info", action.info}}));
    }
    return platform::Value::dictionary({{"responses", responses}, {"actions", actions}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Result<platform::Value> parsed =
        platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const GADNormalizedAnswer answer = GADNormalizedAnswerFromValue(parsed.value());
    const GADNormalizedAnswer again = GADNormalizedAnswerFromValue(written(answer));
    if (again.firstResponse != answer.firstResponse || again.actions != answer.actions) std::abort();
    if (!answer.firstResponse) return 0;

    const GADServerResponse response(*answer.firstResponse, nullptr, {data, data + size});
    response.common();
    const platform::Value* list = parsed.value().find("responses")->asArray()->front().find("ad_configs");
    const size_t expected = list && list->isArray() ? list->asArray()->size() : 0;
    if (response.adConfigurations().size() != expected) std::abort();
    return 0;
}
