#pragma once
// What a renderer returns beside its ads: the class of the network that actually rendered, and
// for renderers that load through another ad source, that load's response information, which
// then stands for their own entry in the outer load's response information.

#include <memory>
#include <optional>
#include <string>

class GADResponseInfo;

struct GADAdRenderingMetadata {
    std::optional<std::string> adNetworkClassName;
    std::shared_ptr<const GADResponseInfo> responseInfoOverride;
};
