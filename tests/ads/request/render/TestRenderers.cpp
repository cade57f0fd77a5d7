/*
 * Gives tests renderers with fixed outcomes, plus the process-wide log through which they watch
 * and steer them. A render enters through TestRenderer, which records the allocation ID, and goes
 * on to a subclass that completes at once, drops the completion or parks it in RenderLog. A parked
 * completion waits there until a test calls answerHeld or clears the log. The log outlives each
 * test, so a test that needs it empty must call reset first.
 */
#include "TestRenderers.h"

#include "ads/core/util/GADVersionHelpers.h"
#include "platform/foundation/ClassRegistry.h"

namespace rendertest {

namespace {

// A configuration without the key gives an empty string, so its render is still logged.
std::string allocationOf(const platform::Value::Dictionary& configuration) {
    auto it = configuration.find("allocation_id");
    return it == configuration.end() ? "" : it->second.stringValue();
}

GADAds oneAd() { return {std::make_shared<TestAd>()}; }

class TestRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&,
                                     const platform::Value::Dictionary& configuration,
                                     GADRenderCompletion completion) override {
        // Logged before the subclass runs, so the start is already visible when a completion fires
        // inside render, and also when none ever fires.
        RenderLog::shared().recordStart(allocationOf(configuration));
        render(configuration, std::move(completion));
    }

protected:
    virtual void render(const platform::Value::Dictionary& configuration, GADRenderCompletion completion) = 0;
};

class FillRenderer : public TestRenderer {
    void render(const platform::Value::Dictionary&, GADRenderCompletion completion) override {
        completion(oneAd(), std::nullopt, {"TestFillNetwork", nullptr});
    }
};

class NoFillRenderer : public TestRenderer {
    void render(const platform::Value::Dictionary&, GADRenderCompletion completion) override {
        // The list is present but empty, which is how no fill differs from an error, where the
        // list is absent and errors are given.
        completion(GADAds{}, std::nullopt, {});
    }
};

class ErrorRenderer : public TestRenderer {
    void render(const platform::Value::Dictionary&, GADRenderCompletion completion) override {
        completion(std::nullopt, GADErrors{kAdapterError5}, {});
    }
};

class NeverAnswersRenderer : public TestRenderer {
public:
    bool respondsToInvalidateAndCancel() const override { return true; }
    void invalidateAndCancel() override { RenderLog::shared().recordCancel(); }

private:
    void render(const platform::Value::Dictionary&, GADRenderCompletion) override {}
};

class HeldRenderer : public TestRenderer {
    void render(const platform::Value::Dictionary& configuration, GADRenderCompletion completion) override {
        RenderLog::shared().hold(allocationOf(configuration), std::move(completion));
    }
};

// The network class the fill renderer names: an adapter that reports its version.
const bool kFillNetworkRegistered = [] {
    platform::ClassRegistry::ClassDescription adapter{.name = "TestFillNetwork"};
    adapter.protocols.insert("GADMediationAdapter");
    // Wrapped in std::function explicitly: a std::any gives back a value by its exact type, and a
    // bare lambda would be stored as its own closure type.
    adapter.classMethods["adapterVersion"] = std::function<GADVersionNumber()>([] { return GADVersionNumber{7, 8, 9}; });
    return platform::ClassRegistry::shared().registerClass(adapter);
}();

PLATFORM_REGISTER_CLASS(FillRenderer, "GADCustomEventBannerAdRenderer");
PLATFORM_REGISTER_CLASS(NoFillRenderer, "GADCustomEventInterstitialAdRenderer");
PLATFORM_REGISTER_CLASS(ErrorRenderer, "GADCustomEventNativeAdRenderer");
PLATFORM_REGISTER_CLASS(NeverAnswersRenderer, "GADUnifiedMediationBannerAdRenderer");
PLATFORM_REGISTER_CLASS(HeldRenderer, "GADUnifiedMediationInterstitialAdRenderer");

}  // namespace

RenderLog& RenderLog::shared() {
    static RenderLog* log = new RenderLog();
    return *log;
}

void RenderLog::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    started_.clear();
    cancels_ = 0;
    // Held completions are destroyed here without being called.
    held_.clear();
}

std::vector<std::string> RenderLog::started() const {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
}

int RenderLog::cancels() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cancels_;
}

void RenderLog::answerHeld(const std::string& allocationID, bool fill) {
    GADRenderCompletion completion;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = held_.find(allocationID);
        // An ID that is not held, or was already answered, is ignored, so a test should see isHeld
        // return true first.
        if (it == held_.end()) return;
        completion = std::move(it->second);
        held_.erase(it);
    }
    // Called after the guard's scope ends: a completion that starts another render reaches
    // recordStart, which would deadlock on the non-recursive lock_.
    completion(fill ? oneAd() : GADAds{}, std::nullopt, {});
}

bool RenderLog::isHeld(const std::string& allocationID) const {
    std::lock_guard<std::mutex> guard(lock_);
    return held_.count(allocationID) > 0;
}

void RenderLog::recordStart(const std::string& allocationID) {
    std::lock_guard<std::mutex> guard(lock_);
    started_.push_back(allocationID);
}

void RenderLog::recordCancel() {
    std::lock_guard<std::mutex> guard(lock_);
    ++cancels_;
}

void RenderLog::hold(const std::string& allocationID, GADRenderCompletion completion) {
    std::lock_guard<std::mutex> guard(lock_);
    // A second render with the same ID replaces the first one's completion, which is then never
    // called from here.
    held_[allocationID] = std::move(completion);
}

}  // namespace rendertest
