#pragma once
// Counts the user's taps on menu items for the interstitial rule: every tap adds one and prints
// "📱 Menu click count: <n>". The main screen owns one for its whole life.
//
// With ads disabled (this build) the manager never loads or shows an ad; the menu action then
// opens every item at once.
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/declarative/State.h"

namespace app {

inline constexpr const char* kMenuClickCountPrefix = "📱 Menu click count: ";

class InterstitialAdManager : public platform::declarative::ObservableObject {
public:
    static std::shared_ptr<InterstitialAdManager> make();

    int clickCount() const { return clickCount_.get(); }
    platform::declarative::Published<int>& clickCountPublisher() { return clickCount_; }
    const std::string& adUnitID() const { return adUnitID_; }

    void incrementClickCount();

private:
    InterstitialAdManager();
    platform::declarative::Published<int> clickCount_;
    const std::string adUnitID_;
};

}  // namespace app
