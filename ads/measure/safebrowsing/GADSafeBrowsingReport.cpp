/*
 * Records an ad's requests, clicks and auto-click attempts as a growing list and turns it into a
 * dictionary on demand. A resource's position in resources_ is its identity: the maps and sets
 * refer to it by index, and entries are never removed or reordered, so an index stays valid for
 * the report's life. Public additions queue a block on lockQueue_, where the parent is looked up
 * first, by redirect and then by referrer, before the resource is appended. Host addresses arrive
 * later from a global queue and are written back through the same queue.
 */
#include "ads/measure/safebrowsing/GADSafeBrowsingReport.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/safebrowsing/GADHostResolution.h"
#include "platform/util/TextCase.h"

namespace {

constexpr int64_t kResourceTypeAd = 1;
constexpr int64_t kResourceTypeAfterClick = 2;
constexpr int64_t kResourceTypeAutoClick = 3;

// URLs are compared in canonical form, so every map key and every lookup has to go through this
// function to match. No URL, or one that has no canonical form, gives no key.
std::optional<std::string> canonicalKey(const std::optional<platform::URL>& url) {
    std::optional<platform::URL> canonical = GADCanonicalURLString(url);
    if (!canonical) return std::nullopt;
    return canonical->absoluteString();
}

// On a shared key the value from the second dictionary wins.
void merge(platform::Value::Dictionary& into, const platform::Value::Dictionary& from) {
    for (const auto& [key, value] : from) into[key] = value;
}

}  // namespace

std::shared_ptr<GADSafeBrowsingReport> GADSafeBrowsingReport::make(std::shared_ptr<GADURLSessionTransaction> rootTransaction,
                                                                   const platform::Value::Dictionary& configuration) {
    // The shared pointer has to exist before addTransaction, which calls shared_from_this. The
    // configuration fields are written directly, without the queue, because no block has been
    // queued yet.
    std::shared_ptr<GADSafeBrowsingReport> report(new GADSafeBrowsingReport());
    if (auto found = configuration.find("click_string"); found != configuration.end() && found->second.isString()) {
        report->clickString_ = *found->second.asString();
    }
    if (auto found = configuration.find("header_to_scrub"); found != configuration.end() && found->second.isArray()) {
        for (const platform::Value& name : *found->second.asArray()) {
            // Header names are matched without regard to case.
            if (name.isString()) report->excludedHeaders_.insert(platform::lowercaseString(*name.asString()));
        }
    }
    if (rootTransaction) report->addTransaction(std::move(rootTransaction));
    return report;
}

GADSafeBrowsingReport::GADSafeBrowsingReport()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.rind-report", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

// Waits for the additions queued so far. Calling it from a block on lockQueue_ would deadlock, as
// with mainDocumentURL.
bool GADSafeBrowsingReport::malicious() {
    bool result = false;
    lockQueue_->sync([&] { result = !autoClickResources_.empty(); });
    return result;
}

std::optional<platform::URL> GADSafeBrowsingReport::mainDocumentURL() {
    std::optional<platform::URL> url;
    lockQueue_->sync([&] { url = mainDocumentURL_; });
    return url;
}

void GADSafeBrowsingReport::setMainDocumentURL(std::optional<platform::URL> url) {
    auto self = shared_from_this();
    lockQueue_->async([self, url = std::move(url)] { self->mainDocumentURL_ = url; });
}

void GADSafeBrowsingReport::addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction) {
    if (!transaction) return;
    auto self = shared_from_this();
    lockQueue_->async([self, transaction = std::move(transaction)] {
        // The parent is looked up before the resource is registered, so a request that names its
        // own URL as referrer cannot find itself through the URL map.
        std::optional<size_t> parent = self->parentIndexForRequest(transaction->request());
        self->addTransaction(transaction, parent);
    });
}

void GADSafeBrowsingReport::addResponseOfTransaction(std::shared_ptr<GADURLSessionTransaction> transaction) {
    if (!transaction) return;
    auto self = shared_from_this();
    lockQueue_->async([self, transaction = std::move(transaction)] { self->recordRedirectOfTransaction(transaction); });
}

void GADSafeBrowsingReport::addAutoClickAttempt(platform::URLRequest request) {
    auto self = shared_from_this();
    lockQueue_->async([self, request = std::move(request)] {
        // The current size is the index the placeholder is about to take, so this has to come
        // before the append: with 4 resources the attempt is marked as index 4 and then stored
        // there.
        self->autoClickResources_.insert(self->resources_.size());
        self->addPlaceholderTransactionForRequest(request);
    });
}

void GADSafeBrowsingReport::addClickThrough(platform::URL url) {
    auto self = shared_from_this();
    lockQueue_->async([self, url = std::move(url)] {
        // Only the first click sets the marker; later clicks leave it alone. With 3 resources
        // loaded the marker becomes 2, and the click's placeholder, at index 3, is the first
        // resource counted as after the click. It has to be taken before the placeholder is
        // appended.
        if (!self->lastPreClickResourceIndex_ && !self->resources_.empty()) {
            self->lastPreClickResourceIndex_ = self->resources_.size() - 1;
        }
        // Each click replaces the landing page, so the report's "click_url" is that of the latest
        // click.
        self->landingPageURL_ = url;
        self->addPlaceholderTransactionForRequest(platform::URLRequest(url));
    });
}

// Appends a resource under a parent that the caller has already looked up, and keeps the parent
// and child maps in step. It does not search for the parent itself, because that search can use up
// a redirect entry.
void GADSafeBrowsingReport::addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction,
                                           std::optional<size_t> parentIndex) {
    size_t index = resources_.size();
    resources_.push_back(transaction);
    if (std::optional<std::string> canonical = canonicalKey(transaction->request().url())) {
        // try_emplace keeps the first resource seen for a URL, so a repeated load does not take
        // over the children referred by it.
        resourceIndexForCanonicalURL_.try_emplace(*canonical, index);
    }
    childTransactionsForTransaction_[index];
    if (parentIndex) {
        childTransactionsForTransaction_[*parentIndex].push_back(index);
        parentTransactionForTransaction_[index] = *parentIndex;
    }
    resolveAddressOfResource(index);
}

// Starts a lookup for each resource that has a host. A failed or unfinished lookup leaves no
// entry, and the dictionary then has no "remote_ip" for that resource.
void GADSafeBrowsingReport::resolveAddressOfResource(size_t index) {
    const std::optional<platform::URL>& url = resources_[index]->request().url();
    std::optional<std::string> host = url ? url->host() : std::nullopt;
    if (!host || host->empty()) return;
    // Held weakly so that a slow lookup does not keep the report alive.
    std::weak_ptr<GADSafeBrowsingReport> weak = weak_from_this();
    GADResolveIPAddressesOfHostAsync(*host, [weak, index](std::optional<std::string> address, std::optional<platform::Error>) {
        auto self = weak.lock();
        if (!self || !address) return;
        // The completion runs on a global queue, so the write goes back to lockQueue_, which
        // guards the map.
        self->lockQueue_->async([weak, index, address = *address] {
            if (auto report = weak.lock()) report->requestIPAddresses_[index] = address;
        });
    });
}

// Adds a resource for a click or an attempt that has no transaction of its own in hand. It borrows
// the event context of its parent, or of the root when no parent is found, and none when the
// report is empty.
void GADSafeBrowsingReport::addPlaceholderTransactionForRequest(platform::URLRequest request) {
    std::optional<size_t> parent = parentIndexForRequest(request);
    size_t contextIndex = parent.value_or(0);
    std::shared_ptr<GADEventContext> context =
        contextIndex < resources_.size() ? resources_[contextIndex]->context() : nullptr;
    addTransaction(GADURLSessionTransaction::make(std::move(request), context, 0, nullptr), parent);
}

void GADSafeBrowsingReport::recordRedirectOfTransaction(const std::shared_ptr<GADURLSessionTransaction>& transaction) {
    std::shared_ptr<const platform::HTTPURLResponse> response = transaction->response();
    if (!response || response->statusCode() < 300 || response->statusCode() > 399) return;
    std::optional<std::string> location = response->valueForHTTPHeaderField("Location");
    if (!location) return;
    // A relative Location is resolved against the response's URL: "/b" answered by "/a" becomes
    // "/b" on the same host.
    std::optional<std::string> target = canonicalKey(platform::URL::fromString(*location, response->url()));
    if (!target) return;
    // The redirecting transaction is usually the latest resource.
    for (size_t index = resources_.size(); index-- > 0;) {
        // Matched by identity, so a redirect of a transaction that was not added to the report is
        // ignored.
        if (resources_[index] != transaction) continue;
        requestIndicesForRedirectToURL_[*target].push_back(index);
        return;
    }
}

std::optional<size_t> GADSafeBrowsingReport::redirectSourceForRequest(const platform::URLRequest& request) {
    std::optional<std::string> canonical = canonicalKey(request.url());
    if (!canonical) return std::nullopt;
    auto found = requestIndicesForRedirectToURL_.find(*canonical);
    if (found == requestIndicesForRedirectToURL_.end() || found->second.empty()) return std::nullopt;
    // Each redirect accounts for one request and is used up by it, oldest first. If resources 2
    // and 5 both redirected to a URL, the first request for it gets parent 2, the second gets 5,
    // and a third falls back to its referrer.
    size_t index = found->second.front();
    found->second.erase(found->second.begin());
    return index;
}

// The Referer header is preferred; the request's main document URL is used only when the header is
// absent or gives no key.
std::optional<size_t> GADSafeBrowsingReport::referringResourceForRequest(const platform::URLRequest& request) const {
    std::optional<std::string> referrer;
    if (std::optional<std::string> header = request.valueForHTTPHeaderField("Referer")) {
        referrer = canonicalKey(platform::URL::fromString(*header));
    }
    if (!referrer) referrer = canonicalKey(request.mainDocumentURL());
    if (!referrer) return std::nullopt;
    if (auto found = resourceIndexForCanonicalURL_.find(*referrer); found != resourceIndexForCanonicalURL_.end()) {
        return found->second;
    }
    // The ad's own document is not necessarily a resource in the list, so requests referred by it
    // belong to the root. This comes after the map lookup, so a resource recorded under the same
    // URL takes precedence.
    if (referrer == canonicalKey(mainDocumentURL_)) return 0;
    return std::nullopt;
}

// Changes state through redirectSourceForRequest, so call it once for each added request.
std::optional<size_t> GADSafeBrowsingReport::parentIndexForRequest(const platform::URLRequest& request) {
    if (std::optional<size_t> source = redirectSourceForRequest(request)) return source;
    return referringResourceForRequest(request);
}

platform::Value::Dictionary GADSafeBrowsingReport::dictionaryForResourceAtIndex(size_t index, int64_t bodyCap) const {
    const std::shared_ptr<GADURLSessionTransaction>& transaction = resources_[index];
    platform::Value::Dictionary resource{{"id", platform::Value(static_cast<int64_t>(index))}};
    const platform::URLRequest& request = transaction->request();
    if (request.url()) {
        resource["url"] = platform::Value(request.url()->absoluteString());
        resource["request"] = platform::Value(GADNetworkLogRequestDictionary(request, excludedHeaders_));
    }
    platform::Value::Dictionary response;
    if (auto http = transaction->response()) merge(response, GADNetworkLogResponseDictionary(*http, excludedHeaders_));
    std::optional<std::vector<uint8_t>> body = transaction->responseBody();
    std::optional<std::vector<uint8_t>> digest = transaction->responseDigest();
    int64_t policy = transaction->notificationPolicy();
    // The whole body is included only under the loggable-body policy and up to the cap, inclusive:
    // with a cap of 1000, a body of 1000 bytes is included and one of 1001 is reduced to its
    // digest and length. Without a digest, or under the policy None, nothing about the body is
    // added.
    if (body && policy == GADURLTransactionNotificationPolicyLoggableBody && transaction->responseLength() <= bodyCap) {
        merge(response, GADNetworkLogBodyDictionary(*body));
    } else if (digest && policy != GADURLTransactionNotificationPolicyNone) {
        merge(response, GADNetworkLogBodySummaryDictionary(*digest, transaction->responseLength()));
    }
    if (auto address = requestIPAddresses_.find(index); address != requestIPAddresses_.end()) {
        response["remote_ip"] = platform::Value(address->second);
    }
    if (!response.empty()) resource["response"] = platform::Value(std::move(response));
    if (auto parent = parentTransactionForTransaction_.find(index); parent != parentTransactionForTransaction_.end()) {
        resource["parent_id"] = platform::Value(static_cast<int64_t>(parent->second));
    }
    platform::Value::Array children;
    if (auto found = childTransactionsForTransaction_.find(index); found != childTransactionsForTransaction_.end()) {
        for (size_t child : found->second) children.emplace_back(static_cast<int64_t>(child));
    }
    resource["child_ids"] = platform::Value(std::move(children));
    int64_t type = kResourceTypeAd;
    // An auto-click attempt keeps its type even after a real click. With the marker at 2, resource
    // 2 is an ad resource, 3 is after the click, and 4 is an auto-click if it was recorded as one.
    if (autoClickResources_.count(index)) {
        type = kResourceTypeAutoClick;
    } else if (lastPreClickResourceIndex_ && index > *lastPreClickResourceIndex_) {
        type = kResourceTypeAfterClick;
    }
    resource["ad_resource_type"] = platform::Value(type);
    return resource;
}

void GADSafeBrowsingReport::createDictionaryWithCompletionHandler(std::function<void(platform::Value::Dictionary)> completion) {
    const std::optional<std::string>& bundleIdentifier = GADApplication::sharedInstance()->mainBundleIdentifier();
    platform::Value::Dictionary dictionary{{"type", platform::Value(kGADSafeBrowsingReportType)},
                                           {"page_url", platform::Value("mobileapp::" + bundleIdentifier.value_or(""))}};
    int64_t bodyCap = GADSettings::sharedInstance()->integerForKey("sb_resource_body_cap");
    auto self = shared_from_this();
    // The block owns the report, so assembly finishes even if the caller has released its last
    // reference, as the monitor's destructor does.
    lockQueue_->async([self, dictionary = std::move(dictionary), bodyCap, completion = std::move(completion)]() mutable {
        if (self->mainDocumentURL_) dictionary["url"] = platform::Value(self->mainDocumentURL_->absoluteString());
        if (self->clickString_) {
            dictionary["creative_properties"] = platform::Value(
                platform::Value::Dictionary{{"click_string", platform::Value(*self->clickString_)}});
        }
        if (!self->resources_.empty()) {
            platform::Value::Array resources;
            for (size_t index = 0; index < self->resources_.size(); ++index) {
                resources.emplace_back(self->dictionaryForResourceAtIndex(index, bodyCap));
            }
            dictionary["resources"] = platform::Value(std::move(resources));
        }
        if (self->landingPageURL_) dictionary["click_url"] = platform::Value(self->landingPageURL_->absoluteString());
        // The completion is moved off lockQueue_, so it can call the waiting reads of this report
        // without a deadlock and does not hold up further additions.
        platform::DispatchQueue::global()->async(
            [completion = std::move(completion), dictionary = std::move(dictionary)]() mutable { completion(std::move(dictionary)); });
    });
}
