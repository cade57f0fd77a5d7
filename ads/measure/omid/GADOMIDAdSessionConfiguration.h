#pragma once
// What kind of creative a measurement session watches and who reports its impressions and media
// events: the library itself ("native") or the creative's own scripts ("javascript"). A
// configuration made without `make` holds zero types, which the bridge sends in the older form.

#include <memory>

#include "platform/foundation/Error.h"

// The enumerations carry whatever number a caller passes; validation and the strings below
// decide what a number means.
enum class GADOMIDCreativeType : unsigned {
    DefinedByJavaScript = 1,
    HTMLDisplay = 2,
    NativeDisplay = 3,
    Video = 4,
    Audio = 5,
};

enum class GADOMIDImpressionType : unsigned {
    DefinedByJavaScript = 1,
    Unspecified = 2,
    Loaded = 3,
    BeginToRender = 4,
    OnePixel = 5,
    Viewable = 6,
    Audible = 7,
    Other = 8,
};

enum class GADOMIDOwner : unsigned { JavaScript = 1, Native = 2, None = 3 };

// The texts the scripts receive; nullptr for a number without one.
const char* GADOMIDCreativeTypeString(GADOMIDCreativeType type);
const char* GADOMIDImpressionTypeString(GADOMIDImpressionType type);
// "javascript", "native", and "none" for every other number.
const char* GADOMIDOwnerString(GADOMIDOwner owner);

class GADOMIDAdSessionConfiguration {
public:
    // Checks, in order: creative type 1-5 (1513), impression type 1-8 (1514), an impression owner
    // (1502), scripts owning a script-defined impression (1515); a zero media owner means none.
    static platform::Result<std::shared_ptr<GADOMIDAdSessionConfiguration>> make(
        GADOMIDCreativeType creativeType, GADOMIDImpressionType impressionType, GADOMIDOwner impressionOwner,
        GADOMIDOwner mediaEventsOwner, bool isolateVerificationScripts);

    GADOMIDAdSessionConfiguration() = default;

    bool isolateVerificationScripts() const { return isolateVerificationScripts_; }
    void setIsolateVerificationScripts(bool isolate) { isolateVerificationScripts_ = isolate; }
    GADOMIDCreativeType creativeType() const { return creativeType_; }
    void setCreativeType(GADOMIDCreativeType type) { creativeType_ = type; }
    GADOMIDImpressionType impressionType() const { return impressionType_; }
    void setImpressionType(GADOMIDImpressionType type) { impressionType_ = type; }
    GADOMIDOwner impressionOwner() const { return impressionOwner_; }
    void setImpressionOwner(GADOMIDOwner owner) { impressionOwner_ = owner; }
    GADOMIDOwner mediaEventsOwner() const { return mediaEventsOwner_; }
    void setMediaEventsOwner(GADOMIDOwner owner) { mediaEventsOwner_ = owner; }

private:
    bool isolateVerificationScripts_ = false;
    GADOMIDCreativeType creativeType_ = static_cast<GADOMIDCreativeType>(0);
    GADOMIDImpressionType impressionType_ = static_cast<GADOMIDImpressionType>(0);
    GADOMIDOwner impressionOwner_ = static_cast<GADOMIDOwner>(0);
    GADOMIDOwner mediaEventsOwner_ = static_cast<GADOMIDOwner>(0);
};
