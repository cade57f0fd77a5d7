#pragma once
// Finding the class that serves a mediation configuration, by name in platform::ClassRegistry:
// the adapter class among the configuration's "adapters" and the custom-event class named by
// "data" / "class_name". Failures become public error 8 with a message for the developer, also
// written to the console, only when the caller wants the error; the renderer choice asks
// silently. Thread-safe.
//
// An adapter class may answer the class method "mainAdapterClass" (GADMAdNetworkAdapter.h): the
// name of the class that really serves the format.

#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// A protocol and the instance selector the format needs of it.
struct GADAdapterRequirement {
    std::string protocol;
    std::string selector;
};

// The first class named in "adapters" that conforms to the protocol and whose instances answer
// the selector (following "mainAdapterClass" when the named class does not answer it).
std::optional<std::string> GADAdapterClassForConfiguration(const platform::Value::Dictionary& adConfiguration,
                                                           std::optional<platform::Error>* error,
                                                           const GADAdapterRequirement& requirement);

// The class's name when there is one, else the first name of "adapters".
std::optional<std::string> GADAdapterClassNameForConfiguration(const std::optional<std::string>& adapterClass,
                                                               const platform::Value::Dictionary& adConfiguration);

// The custom-event class of "data" / "class_name" when it exists and conforms to the protocol.
std::optional<std::string> GADCustomEventClassFromDictionary(const platform::Value::Dictionary& adConfiguration,
                                                             const std::string& protocol,
                                                             std::optional<platform::Error>* error);
