#pragma once
// Observes one key of one object for the controller's own life: destruction cancels the
// observation exactly once.

#include <functional>
#include <memory>
#include <string>

#include "ads/core/dispatch/GADKeyValueObserver.h"

class GADKeyValueObserverController {
public:
    GADKeyValueObserverController(std::shared_ptr<platform::Object> object, std::string key,
                                  std::function<void()> block);
    ~GADKeyValueObserverController();
    GADKeyValueObserverController(const GADKeyValueObserverController&) = delete;
    GADKeyValueObserverController& operator=(const GADKeyValueObserverController&) = delete;

private:
    std::shared_ptr<GADKeyValueObserver> observer_;
};
