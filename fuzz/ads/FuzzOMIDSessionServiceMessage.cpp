// Messages creatives post to the measurement library's session service. A message is either
// refused or names a method and an identifier that stays inside the quoted literal of every
// command built with it. Only text is a message: a posted object or number never is.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/measure/omid/GADOMIDCommand.h"
#include "ads/measure/omid/GADOMIDSessionServiceMessage.h"
#include "platform/foundation/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::Value::fromJSON(text);
    if (parsed && GADOMIDSessionServiceMessage::parse(parsed.value())) {
        if (!parsed->isString()) std::abort();
    }
    auto message = GADOMIDSessionServiceMessage::parse(platform::Value(text));
    if (!message) return 0;
    const std::string statement =
        GADOMIDCommand::commandWithName("finishSession", {GADOMIDCommand::stringWithQuotesFromString(message->adSessionId)});
    const std::string expected =
        "(function(){if(this.omidBridge!==undefined){this.omidBridge.finishSession('" + message->adSessionId + "')}})()";
    if (statement != expected) std::abort();
    if (message->adSessionId.find_first_of("'\\\r\n") != std::string::npos) std::abort();
    return 0;
}
