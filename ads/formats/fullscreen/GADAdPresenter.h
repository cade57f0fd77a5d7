#pragma once
// Presents a first-party full-screen ad: asks its presenter whether it can, then presents it
// from the ad's view controller source.
// Main thread only.

#include <memory>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "platform/foundation/Object.h"

class GADAdContent;

class GADAdPresenter : public platform::Object, public GADAdPresenting {
public:
    explicit GADAdPresenter(std::shared_ptr<GADPresenting> presenter);

    void setAd(const std::shared_ptr<GADAdContent>& ad) { ad_ = ad; }
    std::shared_ptr<GADAdContent> ad() const { return ad_.lock(); }
    const std::shared_ptr<GADPresenting>& presenter() const { return presenter_; }

    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    void present() override;

private:
    std::weak_ptr<GADAdContent> ad_;
    std::shared_ptr<GADPresenting> presenter_;
};
