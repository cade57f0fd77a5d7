#include "ads/mediation/render/GADPresentationFailureNotifications.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "ads/mediation/render/GADMediationNotifications.h"

void GADPostPresentationFailureNotifications(const std::shared_ptr<GADFullScreenAdContent>& content,
                                             const std::optional<platform::Error>& error) {
    if (!content) return;
    const platform::Error failure =
        error ? *error : GADPresentationErrorWithCode(22, "Presentation Error: Mediation adapter failed to present.");
    GADPostPresentationFailure(content, failure, false);
    GADPostNotification(kGADAdapterPresentFailNotification, content, {},
                        {{"error", std::make_shared<GADErrorObject>(failure)}});
}
