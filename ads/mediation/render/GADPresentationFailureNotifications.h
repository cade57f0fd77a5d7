#pragma once
// A mediated full-screen ad that could not be shown: the failure as the full-screen ad hears it
// ("com.zivire.mt.ad.present.fail.did") and as the bidding impression monitor hears it
// ("com.zivire.ad.adapter.present.fail.did"), both carrying the error under "error".

#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

class GADFullScreenAdContent;

// Nothing without content; without an error, presentation error 22 "Presentation Error:
// Mediation adapter failed to present.".
void GADPostPresentationFailureNotifications(const std::shared_ptr<GADFullScreenAdContent>& content,
                                             const std::optional<platform::Error>& error);
