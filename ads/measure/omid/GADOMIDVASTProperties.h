#pragma once
// What a video ad's loaded event tells the scripts: skippable (with its offset), auto-play, and
// where the ad sits in the content.

#include "platform/foundation/Value.h"

enum class GADOMIDPosition : unsigned { Preroll = 0, Midroll = 1, Postroll = 2, Standalone = 3 };

// "preroll", "midroll", "postroll", "standalone"; nullptr for another number.
const char* GADOMIDPositionString(GADOMIDPosition position);

struct GADOMIDVASTProperties {
    bool skippable = false;
    double skipOffset = 0;  // seconds; 0 when not skippable
    bool autoPlay = false;
    GADOMIDPosition position = GADOMIDPosition::Standalone;

    static GADOMIDVASTProperties skippableAfter(double skipOffset, bool autoPlay, GADOMIDPosition position);
    static GADOMIDVASTProperties notSkippable(bool autoPlay, GADOMIDPosition position);

    // {"skippable", "skipOffset" (skippable only), "autoPlay", "position"}; a position without
    // a text leaves "position" out.
    platform::Value toJSON() const;
};
