#include "ads/measure/omid/GADOMIDCommand.h"

std::string GADOMIDCommand::commandWithName(std::string_view name,
                                            const std::vector<std::optional<std::string>>& arguments) {
    std::string statement = "(function(){if(this.omidBridge!==undefined){this.omidBridge.";
    statement += name;
    statement += '(';
    statement += stringFromArguments(arguments);
    statement += ")}})()";
    return statement;
}

std::string GADOMIDCommand::stringFromArguments(const std::vector<std::optional<std::string>>& arguments) {
    std::string joined;
    bool first = true;
    for (const auto& argument : arguments) {
        if (!argument) break;
        if (!first) joined += ',';
        joined += *argument;
        first = false;
    }
    return joined;
}

std::string GADOMIDCommand::stringWithQuotesFromString(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    quoted += '\'';
    return quoted;
}

std::string GADOMIDCommand::escapedString(std::string_view text) {
    std::string escaped = "'";
    escaped.reserve(text.size() + 2);
    for (char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '"': escaped += "\\\""; break;
            case '\'': escaped += "\\'"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    escaped += '\'';
    return escaped;
}

std::string GADOMIDCommand::errorCommand(GADOMIDErrorType type, std::string_view message, std::string_view adSessionId) {
    return commandWithName("error", {stringWithQuotesFromString(getStringError(type)), escapedString(message),
                                     stringWithQuotesFromString(adSessionId)});
}

const char* GADOMIDCommand::getStringError(GADOMIDErrorType type) {
    return type == GADOMIDErrorType::Video ? "video" : "generic";
}
