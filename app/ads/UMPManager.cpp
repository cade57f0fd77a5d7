/*
 * Runs the consent flow as a chain of completions and decides when ads may start.
 * requestConsentIfNeeded() either finishes at once or asks for an update; consentInfoUpdated()
 * then goes on to the form or ends, and consentFormLoaded() and consentFormDismissed() handle the
 * form's later steps. Status is read afresh from consentInformation where a step needs it, not
 * passed along. Branches that allow ads end in startAds(), except a failed update, which only
 * opens the gate.
 */
#include "app/ads/UMPManager.h"

#include "ads/core/start/GADMobileAds.h"
#include "app/ads/AdConfig.h"
#include "app/ads/AdRequestGate.h"
#include "app/config/ConsoleLine.h"
#include "app/screens/RootViewController.h"
#include "consent/UMPConsentForm.h"
#include "consent/UMPConsentInformation.h"
#include "consent/UMPRequestParameters.h"
#include "platform/core/DispatchQueue.h"

namespace app {

namespace {

// Accepts both status enums, so the console line shows their numeric values.
std::string decimal(auto status) { return std::to_string(static_cast<int64_t>(status)); }

}  // namespace

UMPManager::UMPManager() : consentInformation(UMPConsentInformation::sharedInstance()) {}

// Callers get a reference, but a shared_ptr must own the instance: without one, weak_from_this()
// would be empty and the completions would silently do nothing.
UMPManager& UMPManager::shared() {
    // Never released: completions of the flow may still arrive while the process ends.
    static const auto* instance = new std::shared_ptr<UMPManager>(new UMPManager());
    return **instance;
}

// The flow can start off the main queue, so the gate is opened by a block sent there; it may still
// be closed when this returns.
void UMPManager::allowAdLoads() {
    platform::DispatchQueue::main()->async([] { AdRequestGate::open(); });
}

// No completion is passed, so the gate opens without waiting for the SDK to finish starting.
void UMPManager::startAds() {
    GADMobileAds::sharedInstance().startWithCompletionHandler(nullptr);
    allowAdLoads();
}

void UMPManager::requestConsentIfNeeded() {
    // Two cases meet here: with ads disabled only the line is printed, while with ads enabled and
    // the consent flow off the ads start without any consent request.
    if (!isUMPEnabled || !AdConfig::adsEnabled()) {
        printConsoleLine(kUMPDisabledLine);
        // The deployment asks for no consent: ads may load.
        if (AdConfig::adsEnabled()) startAds();
        return;
    }
    if (consentInformation->consentStatus() == UMPConsentStatus::Obtained) {
        printConsoleLine(kUMPAlreadyObtainedLine);
        startAds();
        return;
    }
    printConsoleLine(kUMPStartingUpdateLine);
    auto parameters = UMPRequestParameters::make();
    parameters->setTagForUnderAgeOfConsent(false);
    consentInformation->requestConsentInfoUpdateWithParameters(
        parameters, [weak = weak_from_this()](std::optional<platform::Error> error) {
            if (auto self = weak.lock()) self->consentInfoUpdated(error);
        });
}

void UMPManager::consentInfoUpdated(const std::optional<platform::Error>& error) {
    if (error) {
        printConsoleLine(kUMPUpdateErrorPrefix + error->localizedDescription());
        // The SDK is already running from the launch's start; ads load only when what the
        // person consented to before still allows them.
        if (consentInformation->canRequestAds()) allowAdLoads();
        return;
    }
    const auto formStatus = consentInformation->formStatus();
    const auto consentStatus = consentInformation->consentStatus();
    printConsoleLine(kUMPFormStatusPrefix + decimal(formStatus) + kUMPConsentStatusInfix + decimal(consentStatus));
    // Both conditions matter: an available form is not shown again to someone whose consent is
    // already obtained; that case falls through to canRequestAds().
    if (formStatus == UMPFormStatus::Available && consentStatus != UMPConsentStatus::Obtained) {
        loadAndPresentConsentForm();
        return;
    }
    if (consentInformation->canRequestAds()) startAds();
}

void UMPManager::loadAndPresentConsentForm() {
    printConsoleLine(kUMPAttemptingFormLine);
    // Checked here too because the method is public and can be entered without
    // consentInfoUpdated() having tested the status first.
    if (consentInformation->formStatus() == UMPFormStatus::Available &&
        consentInformation->consentStatus() != UMPConsentStatus::Obtained) {
        UMPConsentForm::loadWithCompletionHandler(
            [weak = weak_from_this()](std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error> error) {
                if (auto self = weak.lock()) self->consentFormLoaded(form, error);
            });
        return;
    }
    if (consentInformation->canRequestAds()) {
        printConsoleLine(kUMPNotRequiredLine);
        startAds();
    }
}

void UMPManager::consentFormLoaded(const std::shared_ptr<UMPConsentForm>& form,
                                   const std::optional<platform::Error>& error) {
    if (error) {
        printConsoleLine(kUMPFormLoadErrorPrefix + error->localizedDescription());
        return;
    }
    // A null form or a missing root controller ends the flow without a console line.
    if (!form) return;
    auto root = rootViewController();
    if (!root) return;
    form->presentFromViewController(root, [weak = weak_from_this()](std::optional<platform::Error> error) {
        if (auto self = weak.lock()) self->consentFormDismissed(error);
    });
}

void UMPManager::consentFormDismissed(const std::optional<platform::Error>& error) {
    if (error) {
        printConsoleLine(kUMPFormPresentErrorPrefix + error->localizedDescription());
        return;
    }
    printConsoleLine(kUMPFormPresentedLine);
    // Asked only after the form has closed, since the person's choice there can change the result.
    if (consentInformation->canRequestAds()) startAds();
}

}  // namespace app
