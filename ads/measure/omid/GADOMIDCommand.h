#pragma once
// The script statements that drive a verification script's "omidBridge": one statement per
// command, calling the named function when the object exists and doing nothing otherwise.
// Arguments arrive as script literals already: quoted strings, JSON texts or null.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class GADOMIDErrorType : unsigned { Generic = 1, Video = 2 };

class GADOMIDCommand {
public:
    // The statement for `name` with the arguments up to the first missing one.
    static std::string commandWithName(std::string_view name, const std::vector<std::optional<std::string>>& arguments);
    // The arguments joined by "," without spaces, up to the first missing one.
    static std::string stringFromArguments(const std::vector<std::optional<std::string>>& arguments);
    // The text inside single quotes, as it is. Only for texts the library makes itself
    // (identifiers, fixed names): anything else goes through escapedString.
    static std::string stringWithQuotesFromString(std::string_view text);
    // The text inside single quotes with backslashes, both quotes, line feeds and carriage
    // returns escaped.
    static std::string escapedString(std::string_view text);
    // "error" with the type's name, the escaped message and the quoted session identifier.
    static std::string errorCommand(GADOMIDErrorType type, std::string_view message, std::string_view adSessionId);
    // "video" for 2, "generic" for anything else.
    static const char* getStringError(GADOMIDErrorType type);
};
