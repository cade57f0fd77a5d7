/*
 * Keeps network extras by class name and copies and compares requests. Each copy override creates
 * an object of its own class and fills it through the shared copyFieldsTo, so a new field has to
 * be added there and to the base comparison, or copies lose it and unequal requests pass as equal.
 */
#include "ads/request/load/GADRequest.h"

#include "ads/core/logging/GADLogger.h"
#include "platform/ui/kit/UIScene.h"

std::shared_ptr<GADRequest> GADRequest::request() { return std::make_shared<GADRequest>(); }

void GADRequest::registerAdNetworkExtras(const std::shared_ptr<GADAdNetworkExtras>& extras) {
    if (!extras) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Extras cannot be nil.");
        return;
    }
    // The key is read from the object itself, so the null check has to stay ahead of this line.
    networkExtrasMap_[extras->className()] = extras;
}

std::shared_ptr<GADAdNetworkExtras> GADRequest::adNetworkExtrasFor(const std::string& className) const {
    // A lookup with find leaves the map unchanged, and an unknown name gives null.
    auto found = networkExtrasMap_.find(className);
    return found == networkExtrasMap_.end() ? nullptr : found->second;
}

void GADRequest::removeAdNetworkExtrasFor(const std::string& className) { networkExtrasMap_.erase(className); }

void GADRequest::copyFieldsTo(GADRequest& target) const {
    // Registering or removing extras on the copy leaves the source alone, but a change inside a
    // shared extras object shows in both.
    target.networkExtrasMap_ = networkExtrasMap_;
    target.adTypes_ = adTypes_;
    target.adString_ = adString_;
    target.adOptions_ = adOptions_;
    target.scene_ = scene_;
    target.keywords_ = keywords_;
    target.contentURL_ = contentURL_;
    target.neighboringContentURLStrings_ = neighboringContentURLStrings_;
    target.requestAgent_ = requestAgent_;
    target.customTargeting_ = customTargeting_;
    target.requestOrigin_ = requestOrigin_;
    target.publisherProvidedID_ = publisherProvidedID_;
    target.categoryExclusions_ = categoryExclusions_;
}

std::shared_ptr<GADRequest> GADRequest::copy() const {
    auto request = std::make_shared<GADRequest>();
    copyFieldsTo(*request);
    return request;
}

bool GADRequest::isEqualToRequest(const std::shared_ptr<const GADRequest>& other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    // Lists compare in order, so keywords {a, b} and {b, a} differ. The scenes are locked first,
    // so two expired ones both read as null and count as equal.
    return keywords_ == other->keywords_ && contentURL_ == other->contentURL_ &&
           neighboringContentURLStrings_ == other->neighboringContentURLStrings_ &&
           customTargeting_ == other->customTargeting_ && publisherProvidedID_ == other->publisherProvidedID_ &&
           categoryExclusions_ == other->categoryExclusions_ && requestAgent_ == other->requestAgent_ &&
           scene() == other->scene() && adString_ == other->adString_ && adOptions_ == other->adOptions_ &&
           networkExtrasMap_ == other->networkExtrasMap_ && adTypes_ == other->adTypes_ &&
           requestOrigin_ == other->requestOrigin_;
}

std::shared_ptr<VUZRequest> VUZRequest::request() { return std::make_shared<VUZRequest>(); }

std::shared_ptr<GADRequest> VUZRequest::copy() const {
    auto request = std::make_shared<VUZRequest>();
    copyFieldsTo(*request);
    return request;
}

bool VUZRequest::isEqualToRequest(const std::shared_ptr<const GADRequest>& other) const {
    // The base call has to come first: it returns false for null, and && then stops before other
    // is dereferenced.
    return GADRequest::isEqualToRequest(other) && categoryExclusions() == other->categoryExclusions() &&
           publisherProvidedID() == other->publisherProvidedID();
}
