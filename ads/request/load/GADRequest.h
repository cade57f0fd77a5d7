#pragma once
// What the application says about one ad request: targeting fields, network extras by class
// name and loader options. Data only: nothing is sent from here. The ad formats copy a request
// before use and turn the copy into a GADTargeting.
//
// Missing fields are none (std::nullopt), which is not the same as empty: a request with no
// keywords and one with an empty keyword list are not equal. The scene is held weakly. Not
// thread-safe: a request is filled on one thread and then handed over.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/request/load/GADAdNetworkExtras.h"

namespace platform {
class UIWindowScene;
}
class GADAdLoaderOptions;

class GADRequest {
public:
    using Strings = std::vector<std::string>;
    using ExtrasMap = std::map<std::string, std::shared_ptr<GADAdNetworkExtras>>;
    using Options = std::vector<std::shared_ptr<GADAdLoaderOptions>>;

    static std::shared_ptr<GADRequest> request();
    GADRequest() = default;
    virtual ~GADRequest() = default;

    const ExtrasMap& networkExtrasMap() const { return networkExtrasMap_; }
    // Stores the extras under their class name, replacing an earlier entry of that class; null
    // stores nothing and logs "<Zivire> Extras cannot be nil.".
    void registerAdNetworkExtras(const std::shared_ptr<GADAdNetworkExtras>& extras);
    std::shared_ptr<GADAdNetworkExtras> adNetworkExtrasFor(const std::string& className) const;
    void removeAdNetworkExtrasFor(const std::string& className);
    template <typename Extras>
    std::shared_ptr<Extras> adNetworkExtrasFor() const;
    template <typename Extras>
    void removeAdNetworkExtrasFor() {
        removeAdNetworkExtrasFor(platform::classNameForType(typeid(Extras)));
    }

    const std::optional<Strings>& adTypes() const { return adTypes_; }
    void setAdTypes(std::optional<Strings> adTypes) { adTypes_ = std::move(adTypes); }
    const std::optional<std::string>& adString() const { return adString_; }
    void setAdString(std::optional<std::string> adString) { adString_ = std::move(adString); }
    const std::optional<Options>& adOptions() const { return adOptions_; }
    void setAdOptions(std::optional<Options> adOptions) { adOptions_ = std::move(adOptions); }
    std::shared_ptr<platform::UIWindowScene> scene() const { return scene_.lock(); }
    void setScene(const std::shared_ptr<platform::UIWindowScene>& scene) { scene_ = scene; }
    const std::optional<Strings>& keywords() const { return keywords_; }
    void setKeywords(std::optional<Strings> keywords) { keywords_ = std::move(keywords); }
    const std::optional<std::string>& contentURL() const { return contentURL_; }
    void setContentURL(std::optional<std::string> contentURL) { contentURL_ = std::move(contentURL); }
    const std::optional<Strings>& neighboringContentURLStrings() const { return neighboringContentURLStrings_; }
    void setNeighboringContentURLStrings(std::optional<Strings> urls) { neighboringContentURLStrings_ = std::move(urls); }
    const std::optional<std::string>& requestAgent() const { return requestAgent_; }
    void setRequestAgent(std::optional<std::string> requestAgent) { requestAgent_ = std::move(requestAgent); }
    const std::optional<std::map<std::string, std::string>>& customTargeting() const { return customTargeting_; }
    void setCustomTargeting(std::optional<std::map<std::string, std::string>> customTargeting) {
        customTargeting_ = std::move(customTargeting);
    }
    const std::optional<std::string>& requestOrigin() const { return requestOrigin_; }
    void setRequestOrigin(std::optional<std::string> requestOrigin) { requestOrigin_ = std::move(requestOrigin); }
    const std::optional<std::string>& publisherProvidedID() const { return publisherProvidedID_; }
    void setPublisherProvidedID(std::optional<std::string> publisherProvidedID) {
        publisherProvidedID_ = std::move(publisherProvidedID);
    }
    const std::optional<Strings>& categoryExclusions() const { return categoryExclusions_; }
    void setCategoryExclusions(std::optional<Strings> categoryExclusions) {
        categoryExclusions_ = std::move(categoryExclusions);
    }

    // A new request of the receiver's own class with every field copied; the extras map is a new
    // map holding the same extras objects, the scene stays weak.
    virtual std::shared_ptr<GADRequest> copy() const;
    // Fields compared in a fixed order; options and extras compare by identity.
    virtual bool isEqualToRequest(const std::shared_ptr<const GADRequest>& other) const;

protected:
    void copyFieldsTo(GADRequest& target) const;

private:
    ExtrasMap networkExtrasMap_;
    std::optional<Strings> adTypes_;
    std::optional<std::string> adString_;
    std::optional<Options> adOptions_;
    std::weak_ptr<platform::UIWindowScene> scene_;
    std::optional<Strings> keywords_;
    std::optional<std::string> contentURL_;
    std::optional<Strings> neighboringContentURLStrings_;
    std::optional<std::string> requestAgent_;
    std::optional<std::map<std::string, std::string>> customTargeting_;
    std::optional<std::string> requestOrigin_;
    std::optional<std::string> publisherProvidedID_;
    std::optional<Strings> categoryExclusions_;
};

// The ad-manager request: no fields of its own.
class VUZRequest : public GADRequest {
public:
    static std::shared_ptr<VUZRequest> request();
    std::shared_ptr<GADRequest> copy() const override;
    bool isEqualToRequest(const std::shared_ptr<const GADRequest>& other) const override;
};

template <typename Extras>
std::shared_ptr<Extras> GADRequest::adNetworkExtrasFor() const {
    return std::dynamic_pointer_cast<Extras>(adNetworkExtrasFor(platform::classNameForType(typeid(Extras))));
}
