#pragma once
// Names the analytics screen while a full-screen ad is shown: "<previous screen>/<ad screen
// name>", the previous screen being the name (else the class) the framework had just before the
// presentation. Set once per reporter and not restored afterwards.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"

class GADScreenNameReporter {
public:
    // initWithPresenter:adScreenName:
    static std::shared_ptr<GADScreenNameReporter> make(const std::shared_ptr<platform::Object>& presenter,
                                                       std::string adScreenName);

    void setScreenName();

private:
    explicit GADScreenNameReporter(std::string adScreenName) : adScreenName_(std::move(adScreenName)) {}
    void rememberPreviousScreen();

    GADObserverCollection observers_;
    bool hasSetScreenName_ = false;
    const std::string adScreenName_;
    std::optional<std::string> previousScreenName_;
    std::optional<std::string> previousScreenClass_;
};
