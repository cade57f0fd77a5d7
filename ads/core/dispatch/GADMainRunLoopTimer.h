#pragma once
// A block timer on the main run loop. The caller owns the timer and invalidates it on the main
// thread.
//
// A repeating timer with an interval below kGADMinimumRepeatingInterval (a server setting of 0,
// for instance) would spin the main run loop; its period is raised to that minimum and the
// change is logged.

#include <functional>
#include <memory>

#include "platform/core/RunLoop.h"

inline constexpr double kGADMinimumRepeatingInterval = 0.01;

std::shared_ptr<platform::Timer> GADMainRunLoopTimer(bool repeats, std::function<void(platform::Timer&)> block,
                                                     double interval, double tolerance);
