#pragma once
// Decorates a click URL with the click signals of the ad view's touches. The signals collector
// of the request pipeline installs the decorator; until one is installed, URLs leave unchanged.

#include <functional>
#include <memory>

#include "platform/net/URL.h"

class GADAdContent;
namespace platform {
class UIView;
}

using GADClickSignalsDecorator = std::function<platform::URL(
    const platform::URL& url, const std::shared_ptr<platform::UIView>& view, const std::shared_ptr<GADAdContent>& ad)>;

void GADSetClickSignalsDecorator(GADClickSignalsDecorator decorator);
platform::URL GADURLWithClickSignals(const platform::URL& url, const std::shared_ptr<platform::UIView>& view,
                                     const std::shared_ptr<GADAdContent>& ad);
