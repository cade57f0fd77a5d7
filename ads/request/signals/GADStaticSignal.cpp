/*
 * Keeps a dictionary fixed at construction and merges it into whatever target it is given, never
 * changing its own copy, so one instance can serve several requests.
 */
#include "ads/request/signals/GADStaticSignal.h"

#include "ads/core/util/GADCollectionHelpers.h"

std::shared_ptr<GADStaticSignal> GADStaticSignal::make(platform::Value::Dictionary dictionary) {
    return std::make_shared<GADStaticSignal>(std::move(dictionary));
}

GADStaticSignal::GADStaticSignal(platform::Value::Dictionary dictionary) : dictionary_(std::move(dictionary)) {}

void GADStaticSignal::addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const {
    GADDictionaryDeepMerge(dictionary, dictionary_);
}
