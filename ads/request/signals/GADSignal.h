#pragma once
// A signal made for one request: it writes its entries into the request's one flat signal
// dictionary. Signals of one collection write one after another, never at the same time.

#include "platform/foundation/Value.h"

class GADSignal {
public:
    virtual ~GADSignal() = default;
    virtual void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const = 0;
};
