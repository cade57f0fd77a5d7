#pragma once
// Renderers of the tests' own, registered by class name under rows of the renderer table, so
// that configurations reach them through their "renderers" lists:
//   "CustomEventRendererBanner"             fill: one ad at once, rendered by the network
//                                           "TestFillNetwork" (adapter version 7.8.9)
//   "CustomEventRendererInterstitial"       no fill: an empty list of ads, no error
//   "CustomEventRendererNative"             error: no ads, the adapter's error 5
//   "ThirdPartyUnifiedRendererBanner"       never answers (and can be cancelled)
//   "ThirdPartyUnifiedRendererInterstitial" held: answers when the test says, by "allocation_id"
// Every render records the configuration's "allocation_id" when it starts.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/request/render/GADAdRendering.h"

namespace rendertest {

inline constexpr const char* kFill = "CustomEventRendererBanner";
inline constexpr const char* kNoFill = "CustomEventRendererInterstitial";
inline constexpr const char* kError = "CustomEventRendererNative";
inline constexpr const char* kNeverAnswers = "ThirdPartyUnifiedRendererBanner";
inline constexpr const char* kHeld = "ThirdPartyUnifiedRendererInterstitial";

inline const platform::Error kAdapterError5("com.test.network", 5);

// An ad with a context of its own, as loaded ads have.
class TestAd : public platform::Object, public GADEventContextSource {
public:
    std::shared_ptr<GADEventContext> context() const override { return context_; }

private:
    const std::shared_ptr<GADEventContext> context_ = GADEventContext::make(GADEventContext::rootContext(), "ad");
};

// What the test renderers saw, for the life of one test.
class RenderLog {
public:
    static RenderLog& shared();

    void reset();
    std::vector<std::string> started() const;
    int cancels() const;
    // Answers the held render of that allocation: with one ad, or with an empty list.
    void answerHeld(const std::string& allocationID, bool fill);
    bool isHeld(const std::string& allocationID) const;

    void recordStart(const std::string& allocationID);
    void recordCancel();
    void hold(const std::string& allocationID, GADRenderCompletion completion);

private:
    mutable std::mutex lock_;
    std::vector<std::string> started_;
    int cancels_ = 0;
    std::map<std::string, GADRenderCompletion> held_;
};

}  // namespace rendertest
