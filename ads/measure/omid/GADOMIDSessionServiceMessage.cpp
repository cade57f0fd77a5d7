/*
 * Turns a script message body into a typed start or finish request that carries its session
 * identifier. Parsing is a chain of checks, and the first one that fails gives nullopt, so a
 * caller gets a complete message or none.
 */
#include "ads/measure/omid/GADOMIDSessionServiceMessage.h"

#include "ads/measure/omid/GADOMIDDictionaryUtil.h"

bool GADOMIDSessionServiceMessage::isUsableSessionIdentifier(std::string_view identifier) {
    // A double quote passes this test, so the literal built around the identifier has to use
    // single quotes.
    if (identifier.find_first_of("'\\\r\n") != std::string_view::npos) return false;
    // U+2028 and U+2029 end a line inside a script literal too.
    return identifier.find("\xE2\x80\xA8") == std::string_view::npos &&
           identifier.find("\xE2\x80\xA9") == std::string_view::npos;
}

std::optional<GADOMIDSessionServiceMessage> GADOMIDSessionServiceMessage::parse(const platform::Value& body) {
    const std::string* text = body.asString();
    if (!text) return std::nullopt;
    const auto message = GADOMIDDictionaryUtil::stringToJSON(*text);
    if (!message) return std::nullopt;
    const platform::Value* method = message->find("method");
    const platform::Value* data = message->find("data");
    // Stays null when "data" is missing, so the test below covers a missing object and a missing
    // identifier alike.
    const platform::Value* identifier = data ? data->find("adSessionId") : nullptr;
    if (!method || !method->asString() || !identifier || !identifier->asString()) return std::nullopt;
    if (!isUsableSessionIdentifier(*identifier->asString())) return std::nullopt;
    if (*method->asString() == "startSession") return GADOMIDSessionServiceMessage{Method::StartSession, *identifier->asString()};
    if (*method->asString() == "finishSession") return GADOMIDSessionServiceMessage{Method::FinishSession, *identifier->asString()};
    return std::nullopt;
}
