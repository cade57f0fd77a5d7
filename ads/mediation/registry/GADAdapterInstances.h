#pragma once
// Turns a class found by name into an instance of one of the adapter interfaces, and guards
// every call into adapter code: an adapter is outside code, and whatever it throws is caught
// here and turned into a text the caller reports.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"

// Runs `call`; nullopt when it returned, else the exception's text ("unknown exception" for
// anything that is not a std::exception).
std::optional<std::string> GADCallAdapter(const std::function<void()>& call);

// A new instance of the named class seen as T; null when the class is missing, has no factory,
// its factory threw or gave nothing, or the instance is no T.
template <typename T>
std::shared_ptr<T> GADCreateAdapterInstance(std::string_view className,
                                            const platform::ClassRegistry& registry = platform::ClassRegistry::shared()) {
    std::shared_ptr<platform::Object> object;
    if (GADCallAdapter([&] { object = registry.create(className); })) return nullptr;
    return std::dynamic_pointer_cast<T>(object);
}
