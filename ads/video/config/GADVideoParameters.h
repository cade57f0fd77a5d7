#pragma once
// A creative's video parameters under the camel-case names the video code reads. The creative
// writes "playerId" or "maxBufferBytes", while the action bridge lower-cases query names, so each
// name is taken as written, else in lower case (GADMRAIDParameterValue).

#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

platform::Value::Dictionary GADVideoParametersWithNames(const platform::Value::Dictionary& parameters,
                                                        const std::vector<std::string_view>& names);
