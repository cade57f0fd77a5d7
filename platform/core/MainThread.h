#pragma once
// Which thread is the main thread: the first one to touch the main run loop or the main queue.
// Internal to platform_core.

namespace platform {

// Makes the calling thread the main thread unless one was already chosen or the caller is a
// dispatch worker.
void claimMainThread();
void markWorkerThread();
bool onMainThread();

}  // namespace platform
