/*
 * Holds one network's entry of the response information and renders it as text or as a dictionary.
 * The ad source fields and the unit mapping are fixed by the constructor and their getters take no
 * lock, while the class name, error and latency change during the render and are guarded by lock_.
 * The getters and dictionaryRepresentation report a public call before touching the data; the
 * setters and description do not.
 */
#include "ads/request/render/GADAdNetworkResponseInfo.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/request/render/GADObjectDescription.h"

namespace {

// Keeps an argument for each placeholder of the format, even when the text is absent.
platform::Value textOrNull(const std::optional<std::string>& text) {
    return text ? platform::Value(*text) : platform::Value();
}

// An absent text leaves its key out altogether, whereas the text form still prints a line for it.
void setIfPresent(platform::Value::Dictionary& dictionary, const char* key, const std::optional<std::string>& text) {
    if (text) dictionary[key] = platform::Value(*text);
}

}  // namespace

std::string GADErrorDescription(const std::optional<platform::Error>& error) {
    return error ? GADFormatArgument(*error).description() : "(null)";
}

GADAdNetworkResponseInfo::GADAdNetworkResponseInfo(std::optional<std::string> adSourceName,
                                                   std::optional<std::string> adSourceID,
                                                   std::optional<std::string> adSourceInstanceName,
                                                   std::optional<std::string> adSourceInstanceID,
                                                   platform::Value::Dictionary adUnitMapping)
    : adSourceName_(std::move(adSourceName)),
      adSourceID_(std::move(adSourceID)),
      adSourceInstanceName_(std::move(adSourceInstanceName)),
      adSourceInstanceID_(std::move(adSourceInstanceID)),
      adUnitMapping_(std::move(adUnitMapping)) {}

// The call is reported before lock_ is taken, so a setter on another thread does not wait for the
// logging.
std::optional<std::string> GADAdNetworkResponseInfo::adNetworkClassName() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adNetworkClassName]", nullptr);
    std::lock_guard<std::mutex> guard(lock_);
    return adNetworkClassName_;
}

// No lock is needed, since the member is const and set during construction.
std::optional<std::string> GADAdNetworkResponseInfo::adSourceName() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adSourceName]", nullptr);
    return adSourceName_;
}

std::optional<std::string> GADAdNetworkResponseInfo::adSourceID() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adSourceID]", nullptr);
    return adSourceID_;
}

std::optional<std::string> GADAdNetworkResponseInfo::adSourceInstanceName() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adSourceInstanceName]", nullptr);
    return adSourceInstanceName_;
}

std::optional<std::string> GADAdNetworkResponseInfo::adSourceInstanceID() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adSourceInstanceID]", nullptr);
    return adSourceInstanceID_;
}

platform::Value::Dictionary GADAdNetworkResponseInfo::adUnitMapping() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo adUnitMapping]", nullptr);
    return adUnitMapping_;
}

std::optional<platform::Error> GADAdNetworkResponseInfo::error() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo error]", nullptr);
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

double GADAdNetworkResponseInfo::latency() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo latency]", nullptr);
    std::lock_guard<std::mutex> guard(lock_);
    return latency_;
}

void GADAdNetworkResponseInfo::setAdNetworkClassName(std::optional<std::string> name) {
    std::lock_guard<std::mutex> guard(lock_);
    adNetworkClassName_ = std::move(name);
}

// An absent error replaces an earlier one, so a render that ends well leaves none behind.
void GADAdNetworkResponseInfo::setError(std::optional<platform::Error> error) {
    std::lock_guard<std::mutex> guard(lock_);
    error_ = std::move(error);
}

void GADAdNetworkResponseInfo::setLatency(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    latency_ = seconds;
}

// Reads the members directly, because the getters would take lock_ a second time and report public
// calls that the application did not make. A latency of 0.5 prints as "0.500".
std::string GADAdNetworkResponseInfo::description() const {
    std::lock_guard<std::mutex> guard(lock_);
    return GADStringWithFormat(
        "    Network: %@\n    Ad Source Name:%@\n    Ad Source ID:%@\n    Ad Source Instance Name:%@\n"
        "    Ad Source Instance ID:%@\n    AdUnitMapping:\n%@\n    Error: %@\n    Latency: %.3f",
        textOrNull(adNetworkClassName_), textOrNull(adSourceName_), textOrNull(adSourceID_),
        textOrNull(adSourceInstanceName_), textOrNull(adSourceInstanceID_),
        GADObjectDescription(platform::Value(adUnitMapping_)), GADErrorDescription(error_), latency_);
}

platform::Value::Dictionary GADAdNetworkResponseInfo::dictionaryRepresentation() const {
    GADLogPublicAPICall("-[GADAdNetworkResponseInfo dictionaryRepresentation]", nullptr);
    // One hold covers name, error and latency, but each has its own setter, so a reader during the
    // render can see a new latency beside an error that is not set yet.
    std::lock_guard<std::mutex> guard(lock_);
    platform::Value::Dictionary dictionary;
    setIfPresent(dictionary, "Network", adNetworkClassName_);
    setIfPresent(dictionary, "Ad Source Name", adSourceName_);
    setIfPresent(dictionary, "Ad Source ID", adSourceID_);
    setIfPresent(dictionary, "Ad Source Instance Name", adSourceInstanceName_);
    setIfPresent(dictionary, "Ad Source Instance ID", adSourceInstanceID_);
    // Present even when the mapping is empty, as "Latency" is when it is still 0.
    dictionary["AdUnitMapping"] = platform::Value(adUnitMapping_);
    // The check keeps the "(null)" of GADErrorDescription out of the dictionary; a missing key
    // means no error.
    if (error_) dictionary["Error"] = platform::Value(GADErrorDescription(error_));
    dictionary["Latency"] = platform::Value(latency_);
    return dictionary;
}
