#pragma once
// Walks the view trees of the screen five times a second while sessions run, on the main run
// loop, into one view-state tree per container (the application, or each window scene), which
// goes to the state publisher. The walk prunes early: hidden and transparent subtrees, the first
// two nearly transparent views, everything before the first ad that holds no ad; it stops at ad
// views.

#include <cstdint>
#include <memory>
#include <vector>

#include "ads/measure/omid/GADOMIDViewProcessor.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Value.h"

class GADOMIDAdSession;
class GADOMIDAdSessionRegistry;
class GADOMIDAdViewCache;
class GADOMIDScreenProcessor;
class GADOMIDStatePublisher;

namespace platform {
class Object;
class UIView;
}  // namespace platform

class GADOMIDTreeWalker : public std::enable_shared_from_this<GADOMIDTreeWalker> {
public:
    static constexpr double kWalkInterval = 0.2;
    // Views at most this transparent cover nothing, yet the first two of a walk are skipped.
    static constexpr double kNearlyTransparentAlpha = 0.01;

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

    // Views visited by the last walk.
    uint64_t processedViewCount() const { return count_; }

private:
    void doWalk();
    // The session playing in picture-in-picture, as a list of at most one.
    static std::vector<std::shared_ptr<GADOMIDAdSession>> findPipSessions(
        const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions);
    void doWalkWithAdSessions(const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions,
                              const std::shared_ptr<platform::Object>& container);
    void walkView(const std::shared_ptr<platform::UIView>& view, const GADOMIDViewProcessor& processor,
                  platform::Value& parentState, GADOMIDAdViewCache& cache);

    uint64_t count_ = 0;
    uint64_t nonZeroAlphaObstructionCount_ = 0;
    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    std::shared_ptr<GADOMIDScreenProcessor> screenProcessor_;
    GADOMIDViewProcessor viewProcessor_;
    GADOMIDWindowProcessor windowProcessor_{viewProcessor_};
    std::shared_ptr<GADOMIDStatePublisher> statePublisher_;
    std::shared_ptr<platform::Timer> timer_;
};
