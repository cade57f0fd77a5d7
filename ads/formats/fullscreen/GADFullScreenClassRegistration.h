#pragma once
// Registers a full-screen class by name with its class load method, once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "ads/request/preload/GADPreloadCacheItem.h"

void GADRegisterFullScreenAdClass(const std::string& name, std::type_index type,
                                  std::function<GADFullScreenAdLoadMethod> load);
