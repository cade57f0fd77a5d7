// Any URL the form page may navigate to: parsing never crashes, only "consent://" URLs become
// actions, and statuses always give a definite outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consent/UMPPageAction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto action = UMPPageAction::fromURLString(text);
    if (action && text.rfind("consent://", 0) != 0) std::abort();
    if (action && action->arguments) (void)platform::Value(*action->arguments).toJSON();
    const UMPStatusOutcome outcome = UMPStatusOutcome::fromStatus(text);
    if (text.empty() != (outcome.errorText == std::string("No information."))) {
        if (text.empty() || text != "No information.") std::abort();
    }
    return 0;
}
