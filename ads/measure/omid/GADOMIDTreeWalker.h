#pragma once
// Walks the view trees of the screen five times a second while sessions run, on the main run
// loop, and hands each container's view state to the state publisher.

#include <memory>

#include "platform/core/RunLoop.h"

class GADOMIDAdSessionRegistry;
class GADOMIDStatePublisher;

class GADOMIDTreeWalker : public std::enable_shared_from_this<GADOMIDTreeWalker> {
public:
    static constexpr double kWalkInterval = 0.2;

    GADOMIDTreeWalker(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                      std::shared_ptr<GADOMIDStatePublisher> statePublisher);
    ~GADOMIDTreeWalker();

    // One walk at once, then one every 0.2 s; starting again while running only walks once more.
    void start();
    void pause();
    // Pauses and forgets what was published, so that the next start sends every state again.
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    void updateTreeState();

private:
    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    std::shared_ptr<GADOMIDStatePublisher> statePublisher_;
    std::shared_ptr<platform::Timer> timer_;
};
