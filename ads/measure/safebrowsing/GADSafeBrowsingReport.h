#pragma once
// The picture of everything one ad loaded and everything its clicks led to: a tree of resources
// (the ad's own request at index 0, every URL transaction made for the ad, every click-through
// and every blocked auto-click attempt), linked by referrer, with request and response summaries
// and the remote address of each host. An ad with an auto-click attempt is malicious.
//
// Every field lives on the serial queue "com.zivire.vorov.n.rind-report": additions are queued,
// reads wait for it, and the dictionary is assembled there, so it holds every change queued
// before it was asked for.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/core/net/GADNetworkLogRecords.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

class GADURLSessionTransaction;
namespace platform {
class DispatchQueue;
}

inline constexpr int64_t kGADSafeBrowsingReportType = 11;

class GADSafeBrowsingReport : public std::enable_shared_from_this<GADSafeBrowsingReport> {
public:
    // `configuration`: the ad's "safe_browsing" dictionary ("click_string", "header_to_scrub").
    static std::shared_ptr<GADSafeBrowsingReport> make(std::shared_ptr<GADURLSessionTransaction> rootTransaction,
                                                       const platform::Value::Dictionary& configuration);

    bool malicious();
    std::optional<platform::URL> mainDocumentURL();
    void setMainDocumentURL(std::optional<platform::URL> url);
    void addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction);
    // A response of a transaction in the report: when it redirects, the request sent to its
    // target takes that transaction as parent.
    void addResponseOfTransaction(std::shared_ptr<GADURLSessionTransaction> transaction);
    void addAutoClickAttempt(platform::URLRequest request);
    void addClickThrough(platform::URL url);
    // The completion runs on a global queue.
    void createDictionaryWithCompletionHandler(std::function<void(platform::Value::Dictionary)> completion);

private:
    GADSafeBrowsingReport();
    // Lock queue only.
    void addTransaction(std::shared_ptr<GADURLSessionTransaction> transaction, std::optional<size_t> parentIndex);
    void addPlaceholderTransactionForRequest(platform::URLRequest request);
    void recordRedirectOfTransaction(const std::shared_ptr<GADURLSessionTransaction>& transaction);
    std::optional<size_t> redirectSourceForRequest(const platform::URLRequest& request);
    std::optional<size_t> referringResourceForRequest(const platform::URLRequest& request) const;
    std::optional<size_t> parentIndexForRequest(const platform::URLRequest& request);
    platform::Value::Dictionary dictionaryForResourceAtIndex(size_t index, int64_t bodyCap) const;
    void resolveAddressOfResource(size_t index);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::vector<std::shared_ptr<GADURLSessionTransaction>> resources_;
    std::optional<size_t> lastPreClickResourceIndex_;
    std::map<std::string, size_t> resourceIndexForCanonicalURL_;
    // Canonical redirect target → the resources redirected to it, oldest first.
    std::map<std::string, std::vector<size_t>> requestIndicesForRedirectToURL_;
    std::map<size_t, size_t> parentTransactionForTransaction_;
    std::map<size_t, std::vector<size_t>> childTransactionsForTransaction_;
    std::map<size_t, std::string> requestIPAddresses_;
    std::set<size_t> autoClickResources_;
    std::optional<std::string> clickString_;
    GADExcludedHeaderNames excludedHeaders_;
    std::optional<platform::URL> landingPageURL_;
    std::optional<platform::URL> mainDocumentURL_;
};
