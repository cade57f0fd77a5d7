#pragma once
// The loader options that a mediated native ad's configuration asks for, rebuilt as option
// objects for the adapter.

#include <memory>
#include <optional>
#include <vector>

#include "ads/request/load/GADAdLoaderOptions.h"

// From C."options"."native" (image, AdChoices and multiple-ads options, in that order) and
// C."options"."video" (video options); none when the configuration has neither dictionary.
std::optional<std::vector<std::shared_ptr<GADAdLoaderOptions>>> GADAdLoaderOptionsFromMediationDictionary(
    const platform::Value::Dictionary& adConfiguration);
