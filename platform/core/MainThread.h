#pragma once
// Which thread is the main thread: the first one to touch the main run loop or the main queue.
// Internal to platform_core.

namespace platform {

// Makes the calling thread the main thread unless one was already chosen.
void claimMainThread();
bool onMainThread();

}  // namespace platform
