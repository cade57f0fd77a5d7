#pragma once
// The response information of a finished load. A renderer that loaded through another ad
// source hands that load's response information as an override, which then stands for the
// whole answer, with this load's network entries; otherwise it is read from the response's
// "common" block and the request.

#include <memory>
#include <optional>

#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADResponseInfo.h"

std::shared_ptr<GADResponseInfo> GADResponseInfoForLoad(const GADServerTransaction& transaction,
                                                        const std::optional<GADAds>& ads,
                                                        const GADAdRenderingMetadata& metadata,
                                                        std::shared_ptr<GADAdNetworkResponseInfo> fillingNetwork,
                                                        GADResponseInfo::NetworkInfos networks);
