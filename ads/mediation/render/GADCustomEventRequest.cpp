/*
 * Copies what a custom event may read out of the request's targeting once, at construction.
 */
#include "ads/mediation/render/GADCustomEventRequest.h"

#include "ads/core/app/GADApplication.h"
#include "ads/mediation/render/GADCustomEventExtras.h"
#include "ads/request/load/GADTargeting.h"

GADCustomEventRequest::GADCustomEventRequest(const std::shared_ptr<GADTargeting>& targeting,
                                             const std::optional<std::string>& extrasLabel)
    : isTesting_(GADApplication::sharedInstance()->testMode().testModeEnabled) {
    // Without targeting only the test mode is set; the keywords stay empty and the extras absent.
    if (!targeting) return;
    if (targeting->keywords()) userKeywords_.assign(targeting->keywords()->begin(), targeting->keywords()->end());
    // The cast gives null for extras of another class, which then count as none.
    auto extras = std::dynamic_pointer_cast<GADCustomEventExtras>(targeting->networkExtrasForClass("GADCustomEventExtras"));
    if (extras && extrasLabel) additionalParameters_ = extras->extrasForLabel(*extrasLabel);
}
