/*
 * Creates the one shared audio state on first use and never destroys it.
 */
#include "ads/request/signals/GADApplicationAudio.h"

GADApplicationAudio& GADApplicationAudio::sharedInstance() {
    static auto* instance = new GADApplicationAudio();
    return *instance;
}
