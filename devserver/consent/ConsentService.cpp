/*
 * Turns a consent request body into a complete HTTP answer without keeping state between calls.
 * The application identifier is looked at first and can end the work with an error signal; after
 * that the geography decides between the consent form and clearing the stored keys. In the EEA
 * branch the stored TC string is compared with the ones this server generates, which is how a
 * returning user's choice is recognised.
 */
#include "devserver/consent/ConsentService.h"

#include <algorithm>
#include <set>

#include "devserver/consent/TCString.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::consent {
namespace {

using platform::Value;

enum class Geography { EEA, NotEEA, RegulatedUSState, Other };

const std::set<std::string>& eeaRegions() {
    // Holds GB and CH as well, so "en-GB" gets the EEA answer.
    static const std::set<std::string> regions = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR",
                                                  "DE", "GR", "HU", "IE", "IT", "LV", "LT", "LU", "MT", "NL",
                                                  "PL", "PT", "RO", "SK", "SI", "ES", "SE", "IS", "LI", "NO",
                                                  "GB", "CH"};
    return regions;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // expanded again. `from` must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

Geography geographyOf(const Value::Dictionary& request) {
    if (auto it = request.find("debug_params"); it != request.end() && it->second.isArray()) {
        // The first recognised code wins and others are skipped: [9, 3, 2] gives NotEEA. With no
        // recognised code, the language tag below decides.
        for (const Value& code : *it->second.asArray()) {
            if (!code.isInteger()) continue;
            switch (code.integerValue()) {
                case 2: return Geography::EEA;
                case 3: return Geography::NotEEA;
                case 5: return Geography::RegulatedUSState;
                case 6: return Geography::Other;
                default: break;
            }
        }
    }
    if (auto it = request.find("language_code"); it != request.end() && it->second.isString()) {
        const std::string& tag = *it->second.asString();
        // The last separator is used, so a script part is passed over: "zh-Hant_TW" gives "TW".
        // "de-at" gives "AT" once upper-cased, and a bare "de" has no region and ends as Other.
        const size_t dash = tag.find_last_of("-_");
        if (dash != std::string::npos) {
            std::string region = tag.substr(dash + 1);
            std::transform(region.begin(), region.end(), region.begin(), ::toupper);
            if (eeaRegions().count(region)) return Geography::EEA;
        }
    }
    return Geography::Other;
}

// Gives an empty text when nothing usable is stored. That cannot equal a generated TC string, so
// the signal stays at collecting consent.
std::string storedTCString(const Value::Dictionary& request) {
    auto it = request.find("stored_infos_map");
    if (it == request.end()) return "";
    const Value* tc = it->second.find("IABTCF_TCString");
    return tc && tc->isString() ? *tc->asString() : "";
}

Value action(const char* type, const Value& arguments) {
    // The arguments are serialised to text within the action, so the receiver has to parse them
    // separately.
    return Value::dictionary({{"action_type", Value(type)}, {"args_json", Value(arguments.toJSON())}});
}

ServiceAnswer json(const Value& body, bool guarded) {
    ServiceAnswer answer;
    // The guard prefix makes the body invalid JSON as it stands; a client has to strip it before
    // parsing.
    answer.body = (guarded ? std::string(kGuardPrefix) : std::string()) + body.toJSON();
    return answer;
}

}  // namespace

std::string renderConsentForm(const std::string& formTemplate) {
    std::string page = formTemplate;
    // The values go in as raw JSON objects, without quoting or escaping for the page around them.
    replaceAll(page, "{{ACCEPT_KEYS}}", Value(writtenKeys(ConsentChoice::Accept)).toJSON());
    replaceAll(page, "{{DECLINE_KEYS}}", Value(writtenKeys(ConsentChoice::Decline)).toJSON());
    return page;
}

ServiceAnswer answerConsentRequest(const std::string& requestBody, const std::string& formTemplate,
                                   const std::string& formBaseURL, bool everyRequestFromEEA) {
    auto parsed = Value::fromJSON(requestBody);
    if (!parsed.ok() || !parsed->isDictionary()) {
        return {400, "text/plain; charset=utf-8", "The request body is not a JSON object."};
    }
    const Value::Dictionary& request = *parsed->asDictionary();
    const Value* appID = parsed->find("vorov_app_id");
    const std::string app = appID && appID->isString() ? *appID->asString() : "";
    if (app.empty()) {
        // This and the next two error signals keep the default status 200; only an unusable body
        // gives a 400.
        return json(Value::dictionary({{"consent_signal", Value("CONSENT_SIGNAL_ERROR")},
                                       {"error_message", Value("The request names no application.")}}),
                    false);
    }
    if (endsWith(app, kMisconfiguredSuffix)) {
        return json(Value::dictionary({{"consent_signal", Value("CONSENT_SIGNAL_PUBLISHER_MISCONFIGURATION")},
                                       {"error_message", Value(kMisconfigurationMessage)}}),
                    false);
    }
    if (endsWith(app, kErrorSuffix)) {
        return json(Value::dictionary({{"consent_signal", Value("CONSENT_SIGNAL_ERROR")},
                                       {"error_message", Value(kErrorMessage)}}),
                    false);
    }

    // The flag overrides the debug codes and the language tag alike.
    const Geography geography = everyRequestFromEEA ? Geography::EEA : geographyOf(request);
    if (geography == Geography::EEA) {
        const std::string stored = storedTCString(request);
        std::string signal = "CONSENT_SIGNAL_COLLECT_CONSENT";
        // Whole strings are compared. This works because tcString uses fixed dates and gives the
        // same text for a choice on every call; a clock-based date there would break it.
        if (stored == tcString(ConsentChoice::Accept)) signal = "CONSENT_SIGNAL_PERSONALIZED_ADS";
        if (stored == tcString(ConsentChoice::Decline)) signal = "CONSENT_SIGNAL_NON_PERSONALIZED_ADS";
        Value body = Value::dictionary(
            {{"consent_signal", Value(signal)},
             {"actions", Value::array({action("WRITE", Value::dictionary({{"IABTCF_gdprApplies", Value(1)}}))})},
             {"request_info_keys",
              Value::array({Value("IABTCF_TCString"), Value("IABGPP_HDR_GppString"), Value("IABGPP_GppSID")})},
             {"consent_form_payload", Value(renderConsentForm(formTemplate))},
             {"consent_form_base_url", Value(formBaseURL)},
             {"privacy_options_required", Value("REQUIRED")}});
        return json(body, true);
    }
    // Reached by the three geographies other than EEA, regulated US states included. These are the
    // five keys that writtenKeys fills in, so a key added there belongs here too.
    Value cleared = Value::dictionary(
        {{"keys", Value::array({Value("IABTCF_TCString"), Value("IABTCF_gdprApplies"), Value("IABTCF_PurposeConsents"),
                                Value("IABGPP_HDR_GppString"), Value("IABGPP_GppSID")})}});
    return json(Value::dictionary({{"consent_signal", Value("CONSENT_SIGNAL_NOT_REQUIRED")},
                                   {"actions", Value::array({action("CLEAR", cleared)})},
                                   {"privacy_options_required", Value("NOT_REQUIRED")}}),
                false);
}

}  // namespace devserver::consent
