#pragma once
// Host functions placed on a named global object of a script context (the context itself can
// only place them on the global object).

#include <memory>
#include <string_view>
#include <vector>

#include "platform/web/JSContext.h"

void GADOMIDInstallHostFunction(platform::JSContext& context, std::string_view objectName, std::string_view functionName,
                                platform::JSContext::HostFunction function);

// The script's argument at `index`, or nullptr when the call had fewer.
std::shared_ptr<platform::JSValue> GADOMIDHostArgument(const std::vector<std::shared_ptr<platform::JSValue>>& arguments,
                                                       size_t index);
