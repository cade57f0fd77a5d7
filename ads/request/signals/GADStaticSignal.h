#pragma once
// A signal of a fixed dictionary. It deep-merges into the target: where both sides hold a
// dictionary under one key the two are merged, otherwise its value replaces the target's.

#include <memory>

#include "ads/request/signals/GADSignal.h"

class GADStaticSignal : public GADSignal {
public:
    static std::shared_ptr<GADStaticSignal> make(platform::Value::Dictionary dictionary);
    explicit GADStaticSignal(platform::Value::Dictionary dictionary);

    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

private:
    const platform::Value::Dictionary dictionary_;
};
