/*
 * Sits between an application and the engine of a full-screen ad, as a base for concrete wrappers.
 * Construction takes two steps: the protected constructor stores the engine and class name, then
 * wrap() registers the finished wrapper with the engine, without which no event would arrive. From
 * then on events travel from the engine to the wrapper and on to the application's delegate, if it
 * is still alive.
 */
#pragma once
// The part every application-facing full-screen ad shares: it owns one engine, answers for it,
// and is the engine's delegate, passing each event on to the application's delegate as itself.
// The class name heads the public-API reports ("-[GADInterstitialAd ...]").

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "platform/foundation/Object.h"

class GADFullScreenPublicAd : public platform::Object,
                              public GADFullScreenPresentingAd,
                              public GADFullScreenContentDelegate,
                              public GADFullScreenAppEventDelegate,
                              public GADFullScreenAdMetadataDelegate {
public:
    const std::shared_ptr<GADFullScreenAd>& fullScreenAd() const { return fullScreenAd_; }
    const std::optional<std::string>& adUnitID() const { return fullScreenAd_->adUnitID(); }
    std::shared_ptr<const GADResponseInfo> responseInfo() const;
    std::shared_ptr<GADFullScreenContentDelegate> fullScreenContentDelegate() const { return contentDelegate_.lock(); }
    // Held weakly, so the application must keep its delegate alive; once it is gone,
    // fullScreenContentDelegate() answers null and events stop being passed on.
    void setFullScreenContentDelegate(const std::shared_ptr<GADFullScreenContentDelegate>& delegate) {
        contentDelegate_ = delegate;
    }
    GADFullScreenAd::PaidEventHandler paidEventHandler() const { return fullScreenAd_->paidEventHandler(); }
    void setPaidEventHandler(GADFullScreenAd::PaidEventHandler handler);
    bool canPresentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController,
                                          platform::Error* error);

    void adWillPresentFullScreenContent(GADFullScreenPresentingAd&) override;
    void adWillDismissFullScreenContent(GADFullScreenPresentingAd&) override;
    void adDidDismissFullScreenContent(GADFullScreenPresentingAd&) override;
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&, const platform::Error& error) override;
    void adDidRecordImpression(GADFullScreenPresentingAd&) override;
    void adDidRecordClick(GADFullScreenPresentingAd&) override;
    bool implementsAdDidPresentFullScreenContent() const override;
    // App events and metadata changes end here unless a subclass overrides these two; the
    // interfaces declare them pure, so the empty bodies are needed to keep the class concrete.
    void didReceiveAppEvent(GADFullScreenPresentingAd&, const std::optional<std::string>&,
                            const std::optional<std::string>&) override {}
    void adMetadataDidChange(GADFullScreenPresentingAd&) override {}

protected:
    GADFullScreenPublicAd(std::shared_ptr<GADFullScreenAd> fullScreenAd, std::string className);
    // Makes the wrapper the engine's delegate.
    template <typename Wrapper>
    static std::shared_ptr<Wrapper> wrap(std::shared_ptr<Wrapper> wrapper) {
        // Cannot move into the constructor, where no shared_ptr to the wrapper exists yet.
        wrapper->fullScreenAd_->setFullScreenContentDelegate(wrapper);
        return wrapper;
    }
    void reportCall(const std::string& selector) const;
    // Calls the application's delegate, reported, when there is one.
    void forward(const char* selector, const std::function<void(GADFullScreenContentDelegate&)>& call);

    // The pointer is fixed for the wrapper's life and is used without a null check, so a subclass
    // must pass in a real engine.
    const std::shared_ptr<GADFullScreenAd> fullScreenAd_;
    const std::string className_;

private:
    std::weak_ptr<GADFullScreenContentDelegate> contentDelegate_;
};
