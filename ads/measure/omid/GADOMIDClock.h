#pragma once
// Where the library reads the current date (seconds since 1970); tests give their own.

#include "platform/core/Clock.h"

class GADOMIDClockProtocol {
public:
    virtual ~GADOMIDClockProtocol() = default;
    virtual platform::TimeInterval date() const = 0;
};

class GADOMIDClock : public GADOMIDClockProtocol {
public:
    platform::TimeInterval date() const override { return platform::Clock::current().now(); }
};
