#pragma once
// An action that the consent form page sends by navigating to a "consent://" URL: the query
// item `action` names it and `args` holds a JSON object text with its arguments. Query items are
// percent-decoded; a later item of the same name replaces an earlier one.
// Pure functions; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

struct UMPPageAction {
    std::string name;  // empty when the URL names no action
    // The parsed `args` when it is a JSON object; nullopt otherwise.
    std::optional<platform::Value::Dictionary> arguments;

    // nullopt when `urlText` does not begin with "consent://".
    static std::optional<UMPPageAction> fromURLString(std::string_view urlText);
};

// The `status` argument of "load_complete" and "dismiss": nullopt (no error) for a status that is
// non-empty and does not begin with "error" (any letter case); error 5 "No information." for an
// empty or missing status; error 5 with the status as its text for an error status.
struct UMPStatusOutcome {
    std::optional<std::string> errorText;
    bool isError() const { return errorText.has_value(); }
    static UMPStatusOutcome fromStatus(const std::optional<std::string>& status);
};
