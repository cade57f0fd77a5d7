/*
 * Runs a call into an adapter behind a catch-all, so that a throw becomes a returned text and does
 * not unwind into the caller.
 */
#include "ads/mediation/registry/GADAdapterInstances.h"

#include <exception>

std::optional<std::string> GADCallAdapter(const std::function<void()>& call) {
    try {
        call();
        return std::nullopt;
    } catch (const std::exception& exception) {
        // An empty what() still gives an engaged optional, so callers must test for presence, not
        // for text.
        return std::string(exception.what());
    } catch (...) {
        return std::string("unknown exception");
    }
}
