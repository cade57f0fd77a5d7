#pragma once
// How the devserver's consent service answers a POST to "/a/consent".
//
// The geography comes from the request's debug parameters (2 EEA, 3 outside the EEA, 5 a
// regulated US state, 6 elsewhere), else from the region of `language_code` (EEA countries, or
// elsewhere); a service started to treat every request as from the EEA answers them all as
// from there (so that the form can be tried anywhere). In the EEA consent is required until the stored TC string is one that the form
// wrote (then the answer is that choice's signal); the answer carries the form, asks for the
// privacy-options entry and writes "IABTCF_gdprApplies". Outside it consent is not required and
// the IAB keys are cleared. Answers that carry a form begin with the guard prefix ")]}'\n".
//
// The application identifier picks misbehaviour: one ending in "/misconfigured" gets the
// publisher-misconfiguration signal, one ending in "/error" the error signal, each with an
// error message. A body that is not a JSON object gets a 400.
// Pure; safe from any thread.

#include <string>

namespace devserver::consent {

struct ServiceAnswer {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

inline constexpr const char* kGuardPrefix = ")]}'\n";
inline constexpr const char* kMisconfiguredSuffix = "/misconfigured";
inline constexpr const char* kErrorSuffix = "/error";
inline constexpr const char* kMisconfigurationMessage = "This application is not linked to a consent configuration.";
inline constexpr const char* kErrorMessage = "The consent service cannot answer for this application.";

// `formTemplate` is the form page with "{{ACCEPT_KEYS}}" and "{{DECLINE_KEYS}}" where the
// choices' user-defaults values go; `formBaseURL` is where its relative links point.
ServiceAnswer answerConsentRequest(const std::string& requestBody, const std::string& formTemplate,
                                   const std::string& formBaseURL, bool everyRequestFromEEA = false);

// The form page with the choices' values filled in.
std::string renderConsentForm(const std::string& formTemplate);

}  // namespace devserver::consent
