/*
 * Builds the properties of a loaded video ad and writes them as a JSON dictionary.
 */
#include "ads/measure/omid/GADOMIDVASTProperties.h"

const char* GADOMIDPositionString(GADOMIDPosition position) {
    switch (position) {
        case GADOMIDPosition::Preroll: return "preroll";
        case GADOMIDPosition::Midroll: return "midroll";
        case GADOMIDPosition::Postroll: return "postroll";
        case GADOMIDPosition::Standalone: return "standalone";
    }
    // Reached only by a number cast to the enum from outside its four values.
    return nullptr;
}

GADOMIDVASTProperties GADOMIDVASTProperties::skippableAfter(double skipOffset, bool autoPlay, GADOMIDPosition position) {
    return GADOMIDVASTProperties{true, skipOffset, autoPlay, position};
}

GADOMIDVASTProperties GADOMIDVASTProperties::notSkippable(bool autoPlay, GADOMIDPosition position) {
    return GADOMIDVASTProperties{false, 0, autoPlay, position};
}

platform::Value GADOMIDVASTProperties::toJSON() const {
    platform::Value json = platform::Value::dictionary({{"skippable", skippable}, {"autoPlay", autoPlay}});
    // skippableAfter(5, true, Preroll) gives skippable true, autoPlay true, skipOffset 5 and
    // position "preroll"; notSkippable() leaves the offset out, so its 0 is not mistaken for a
    // real one.
    if (skippable) json.set("skipOffset", skipOffset);
    if (const char* text = GADOMIDPositionString(position)) json.set("position", text);
    return json;
}
