#include "ads/measure/omid/GADOMIDTreeWalker.h"

#include "ads/measure/omid/GADOMIDStatePublisher.h"

GADOMIDTreeWalker::GADOMIDTreeWalker(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                                     std::shared_ptr<GADOMIDStatePublisher> statePublisher)
    : registry_(std::move(registry)), statePublisher_(std::move(statePublisher)) {}

GADOMIDTreeWalker::~GADOMIDTreeWalker() {
    if (timer_) timer_->invalidate();
}

void GADOMIDTreeWalker::start() {
    updateTreeState();
    if (timer_) return;
    timer_ = platform::Timer::scheduled(kWalkInterval, true, [weakSelf = weak_from_this()](platform::Timer&) {
        if (auto self = weakSelf.lock()) self->updateTreeState();
    });
}

void GADOMIDTreeWalker::pause() {
    if (!timer_) return;
    timer_->invalidate();
    timer_ = nullptr;
}

void GADOMIDTreeWalker::stop() {
    pause();
    statePublisher_->cleanupCaches();
}

void GADOMIDTreeWalker::updateTreeState() {}
