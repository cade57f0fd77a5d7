/*
 * Validates the choices that describe a measured ad and translates them into the texts the scripts
 * receive. The creative and impression string functions serve both purposes: make treats a null
 * text as proof that the number is unknown, so the switch statements define the valid range.
 */
#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"

#include "ads/measure/omid/GADOMIDError.h"

const char* GADOMIDCreativeTypeString(GADOMIDCreativeType type) {
    switch (type) {
        case GADOMIDCreativeType::DefinedByJavaScript: return "definedByJavaScript";
        case GADOMIDCreativeType::HTMLDisplay: return "htmlDisplay";
        case GADOMIDCreativeType::NativeDisplay: return "nativeDisplay";
        case GADOMIDCreativeType::Video: return "video";
        case GADOMIDCreativeType::Audio: return "audio";
    }
    // Reached for a number outside the enumerators, since the enum can hold any unsigned value: 6
    // ends here and make reports InvalidCreativeType. A new creative type therefore needs a case
    // above before make will accept it.
    return nullptr;
}

const char* GADOMIDImpressionTypeString(GADOMIDImpressionType type) {
    switch (type) {
        case GADOMIDImpressionType::DefinedByJavaScript: return "definedByJavaScript";
        case GADOMIDImpressionType::Unspecified: return "unspecified";
        case GADOMIDImpressionType::Loaded: return "loaded";
        case GADOMIDImpressionType::BeginToRender: return "beginToRender";
        case GADOMIDImpressionType::OnePixel: return "onePixel";
        case GADOMIDImpressionType::Viewable: return "viewable";
        case GADOMIDImpressionType::Audible: return "audible";
        case GADOMIDImpressionType::Other: return "other";
    }
    return nullptr;
}

const char* GADOMIDOwnerString(GADOMIDOwner owner) {
    switch (owner) {
        case GADOMIDOwner::JavaScript: return "javascript";
        case GADOMIDOwner::Native: return "native";
        // Takes in both None (3) and the unset value 0, so unlike the two functions above this one
        // has no null result to test for.
        default: return "none";
    }
}

platform::Result<std::shared_ptr<GADOMIDAdSessionConfiguration>> GADOMIDAdSessionConfiguration::make(
    GADOMIDCreativeType creativeType, GADOMIDImpressionType impressionType, GADOMIDOwner impressionOwner,
    GADOMIDOwner mediaEventsOwner, bool isolateVerificationScripts) {
    if (!GADOMIDCreativeTypeString(creativeType)) return GADOMIDError::make(GADOMIDErrorCode::InvalidCreativeType);
    if (!GADOMIDImpressionTypeString(impressionType)) return GADOMIDError::make(GADOMIDErrorCode::InvalidImpressionType);
    if (impressionOwner == GADOMIDOwner::None || static_cast<unsigned>(impressionOwner) == 0)
        return GADOMIDError::make(GADOMIDErrorCode::ImpressionOwnerNone);
    // One script-defined half is enough: a Video creative with impression type DefinedByJavaScript
    // and a Native owner is refused, while the same pair with a JavaScript owner passes.
    const bool definedByScripts = creativeType == GADOMIDCreativeType::DefinedByJavaScript ||
                                  impressionType == GADOMIDImpressionType::DefinedByJavaScript;
    if (definedByScripts && impressionOwner == GADOMIDOwner::Native)
        return GADOMIDError::make(GADOMIDErrorCode::DefinedByJavaScriptNeedsJavaScriptOwner);
    // Nothing is allocated until the checks have passed, so a caller gets either an error or a
    // fully filled configuration.
    auto configuration = std::make_shared<GADOMIDAdSessionConfiguration>();
    configuration->creativeType_ = creativeType;
    configuration->impressionType_ = impressionType;
    configuration->impressionOwner_ = impressionOwner;
    // Zero is folded into None here, so mediaEventsOwner() gives one value for both ways of saying
    // that nobody reports media events.
    configuration->mediaEventsOwner_ = static_cast<unsigned>(mediaEventsOwner) == 0 ? GADOMIDOwner::None : mediaEventsOwner;
    configuration->isolateVerificationScripts_ = isolateVerificationScripts;
    return configuration;
}
