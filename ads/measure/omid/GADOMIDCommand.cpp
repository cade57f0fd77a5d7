/*
 * Assembles script text by plain concatenation. commandWithName wraps a call in a guard for the
 * bridge object and relies on stringFromArguments for the list. The quoting helpers prepare single
 * arguments beforehand, because nothing is quoted or escaped during assembly.
 */
#include "ads/measure/omid/GADOMIDCommand.h"

std::string GADOMIDCommand::commandWithName(std::string_view name,
                                            const std::vector<std::optional<std::string>>& arguments) {
    static constexpr std::string_view kOpening = "(function(){if(this.omidBridge!==undefined){this.omidBridge.";
    // An upper bound that avoids regrowth: the brackets and the closing text take 7 of the 8 extra
    // characters, and each argument has room for a comma.
    size_t length = kOpening.size() + name.size() + 8;
    for (const auto& argument : arguments) length += argument ? argument->size() + 1 : 0;
    std::string statement;
    statement.reserve(length);
    statement += kOpening;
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
        // Stopping, not skipping, keeps later arguments from sliding into the wrong position: 'a',
        // missing, 'b' gives just 'a'.
        if (!argument) break;
        // A flag and not joined.empty(), so an empty first argument still gets its comma.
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
    escaped.reserve(text.size() + 8);
    // Runs without a special character are copied whole.
    size_t start = 0;
    while (true) {
        // The search runs over the source, so added backslashes are never escaped again: it's
        // becomes 'it\'s'.
        const size_t special = text.find_first_of("\\\"'\n\r", start);
        escaped.append(text.substr(start, special == std::string_view::npos ? std::string_view::npos : special - start));
        if (special == std::string_view::npos) break;
        switch (text[special]) {
            case '\\': escaped += "\\\\"; break;
            case '"': escaped += "\\\""; break;
            case '\'': escaped += "\\'"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
        }
        start = special + 1;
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
