#pragma once
// Keeps one interstitial ready, counts the user's taps on menu items, and presents the
// interstitial before a tapped item opens when the menu's tap rule asks for it. Every tap adds
// one and prints "📱 Menu click count: <n>"; a dismissal reloads and resets the count.
//
// Loads wait for AdRequestGate (ads allowed by this launch's consent flow); with ads disabled
// nothing is ever loaded. The main screen owns one manager for its whole life; load
// completions and presentation retries hold it weakly.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "ads/formats/fullscreen/GADFullScreenContentDelegate.h"
#include "platform/ui/declarative/State.h"

class GADInterstitialAd;

namespace app {

inline constexpr const char* kMenuClickCountPrefix = "📱 Menu click count: ";
inline constexpr const char* kInterstitialLoadedLine = "✅ Interstitial ad loaded successfully";
inline constexpr const char* kInterstitialLoadFailedPrefix = "❌ Failed to load interstitial ad: ";
inline constexpr const char* kNoInterstitialLine = "⚠️ No interstitial ad available, loading a new one";
inline constexpr const char* kNoRootViewControllerLine = "❌ Error: No root view controller available";
inline constexpr const char* kAlreadyPresentingLine =
    "⚠️ Cannot present ad: Another view controller is already being presented";
inline constexpr const char* kAdDismissedLine = "✅ Ad dismissed, reloading a new one";
inline constexpr const char* kResetClickCountLine = "🔄 Reset click count";
inline constexpr const char* kPresentFailedPrefix = "❌ Ad failed to present: ";
// Seconds between attempts while something else is presented.
inline constexpr double kPresentRetrySeconds = 1.0;

class InterstitialAdManager : public platform::declarative::ObservableObject, public GADFullScreenContentDelegate {
public:
    // Loads the first interstitial when ads are enabled.
    static std::shared_ptr<InterstitialAdManager> make();

    const std::shared_ptr<GADInterstitialAd>& interstitialAd() const { return interstitialAd_.get(); }
    int clickCount() const { return clickCount_.get(); }
    platform::declarative::Published<int>& clickCountPublisher() { return clickCount_; }
    const std::string& adUnitID() const { return adUnitID_; }

    void loadAd();
    void incrementClickCount();
    // Presents the interstitial and runs `completion` once it is dismissed, or runs it at once
    // when there is no ad or nothing to present from. While something else is presented it
    // tries again every second.
    void showAd(std::function<void()> completion);

    void adDidDismissFullScreenContent(GADFullScreenPresentingAd&) override;
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&, const platform::Error& error) override;

private:
    InterstitialAdManager();
    std::shared_ptr<InterstitialAdManager> self() {
        return std::static_pointer_cast<InterstitialAdManager>(shared_from_this());
    }
    std::weak_ptr<InterstitialAdManager> weakSelf() { return self(); }
    void startLoad();

    platform::declarative::Published<std::shared_ptr<GADInterstitialAd>> interstitialAd_;
    platform::declarative::Published<int> clickCount_;
    const std::string adUnitID_;
    std::function<void()> adCompletionHandler_;
    // A load asked for while the gate is closed; one is enough.
    bool loadWaiting_ = false;
};

}  // namespace app
