#pragma once
// Calls into an adapter's native ad object, which is outside code: whatever it throws is caught,
// and a getter that throws answers as if the object had nothing to give.

#include <memory>

#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/registry/GADAdapterInstances.h"

template <typename R>
R GADAskMediatedNativeAd(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad,
                         R (GADMediatedUnifiedNativeAd::*getter)() const) {
    R value{};
    if (ad) GADCallAdapter([&] { value = ((*ad).*getter)(); });
    return value;
}
