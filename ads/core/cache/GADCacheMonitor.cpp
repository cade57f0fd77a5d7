/*
 * Answers a web page's requests to check, download and remove cached files and to empty their
 * folder. Requests arrive as bus notifications and run on the main queue. A download gets a
 * resource buffer, filed by cache ID together with its observers; the buffer's notifications then
 * drive the reports until completion takes both entries out again. Reports to the page go through
 * notify, which adds file size and disk figures and evaluates one script call. The two maps are
 * the shared state: an ID present in them means a download is in progress, so they must be filled
 * and emptied together.
 */
#include "ads/core/cache/GADCacheMonitor.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADDiskSpaceSignals.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URLRequest.h"

using platform::Value;

namespace {

// Joined with an action name to form the notification name, so "cacheResource" is heard as
// "com.zivire.ad.action.received.cacheResource".
constexpr const char* kActionPrefix = "com.zivire.ad.action.received.";
constexpr const char* kParametersKey = "parameters";

// A missing key and a value of another type look the same to the caller; an empty string still
// counts as present.
std::optional<std::string> textParameter(const Value::Dictionary& parameters, const char* key) {
    auto it = parameters.find(key);
    if (it == parameters.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

// A whole number given as a number or as its text.
std::optional<int64_t> integerParameter(const Value::Dictionary& parameters, const char* key) {
    auto it = parameters.find(key);
    if (it == parameters.end() || !(it->second.isNumber() || it->second.isString())) return std::nullopt;
    return it->second.integerValue();
}

// Missing or mistyped parameters become an empty dictionary, so the handlers need just their own
// checks for required keys.
Value::Dictionary actionParameters(const GADNotification& notification) {
    auto it = notification.userInfo.find(kParametersKey);
    if (it == notification.userInfo.end() || !it->second.isDictionary()) return {};
    return *it->second.asDictionary();
}

// A page-given file name must stay a name: no folder steps, no way out of the folder.
bool isPlainFileName(const std::string& name) {
    // The test for ".." looks anywhere in the name, so a harmless-looking "a..b.mp4" is refused as
    // well.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// Whether a value comes back at all is what marks a failure: an "error" entry without a
// description gives an empty string, not nullopt, and handleResourceBuffer still treats the
// download as failed.
std::optional<std::string> errorDescription(const Value::Dictionary& userInfo) {
    auto it = userInfo.find("error");
    if (it == userInfo.end()) return std::nullopt;
    const Value* description = it->second.find("description");
    return description ? description->stringValue() : std::string();
}

// The bus carries values only: the buffer travels as its identifier (see
// GADResourceBuffer::bufferWithIdentifier).
Value::Dictionary bufferInfo(const GADResourceBuffer& buffer, const std::optional<std::string>& cacheID) {
    // The cache ID is left out when the caller has none to give, as for the start notification, so
    // listeners must not count on finding it there.
    Value::Dictionary info{{kGADCacheMonitorResourceBufferKey, Value(buffer.identifier())}};
    if (cacheID) info["cacheID"] = Value(*cacheID);
    return info;
}

}  // namespace

// Gives null when the key is absent or not a string, so callers must check the result before using
// the buffer.
std::shared_ptr<GADResourceBuffer> GADCacheMonitorNotifiedBuffer(const GADNotification& notification) {
    auto it = notification.userInfo.find(kGADCacheMonitorResourceBufferKey);
    if (it == notification.userInfo.end() || !it->second.isString()) return nullptr;
    return GADResourceBuffer::bufferWithIdentifier(*it->second.asString());
}

// The same ID has to give the same name on every run, because the name is how an earlier
// download's file is found or replaced. Changing the constants or the format would orphan files
// already on disk.
std::string GADCacheMonitorFileName(const std::string& cacheID) {
    // FNV-1a: stable across processes and builds.
    uint64_t hash = 1469598103934665603ull;
    // Taking bytes as unsigned keeps values above 127 from being sign-extended, which would give
    // different names on platforms with signed char. The multiplication is meant to wrap modulo
    // 2^64.
    for (unsigned char c : cacheID) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // The longest result is 16 hexadecimal digits, 6 characters of ".cache" and the terminator, 23
    // in all, so 32 is enough.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIx64 ".cache", hash);
    return text;
}

std::shared_ptr<GADCacheMonitor> GADCacheMonitor::make(const std::shared_ptr<platform::Object>& messageSource,
                                                       const std::shared_ptr<GADJavascriptEvaluating>& reporter) {
    // The constructor is private, so std::make_shared could not reach it. The shared owner is
    // needed before the handlers are registered, since they refer back to it weakly.
    auto monitor = std::shared_ptr<GADCacheMonitor>(new GADCacheMonitor());
    monitor->reporter_ = reporter;
    std::weak_ptr<GADCacheMonitor> weakMonitor = monitor;
    const auto& main = platform::OperationQueue::mainQueue();
    // Registers one action for messages from the given source. The monitor owns observers_, which
    // owns these closures, so a strong capture would form a cycle and the monitor would never be
    // freed. The handler is copied into the inner closure because it must outlive this call.
    auto on = [&](const char* action, std::function<void(GADCacheMonitor&, const Value::Dictionary&)> handler) {
        monitor->observers_.addObserverForName(std::string(kActionPrefix) + action, messageSource, main,
                                               [weakMonitor, handler](const GADNotification& notification) {
                                                   if (auto self = weakMonitor.lock()) {
                                                       handler(*self, actionParameters(notification));
                                                   }
                                               });
    };
    on("resourceStatusCheck", [](GADCacheMonitor& m, const Value::Dictionary& p) { m.handleCachedResourceStatusCheckAction(p); });
    on("cacheResource", [](GADCacheMonitor& m, const Value::Dictionary& p) { m.handleCacheResourceAction(p); });
    on("cleanupCacheDirectory", [](GADCacheMonitor& m, const Value::Dictionary&) { m.handleCleanupCacheDirectoryAction(); });
    on("removeResource", [](GADCacheMonitor& m, const Value::Dictionary& p) { m.handleRemoveResourceAction(p); });
    return monitor;
}

// Reports one of three states: "running" while a download is on record for the cache ID,
// "not_running" when there is none but the file exists, and "failed" otherwise. All three
// parameters must be present and the URL must parse; if not, the request is logged and the page
// gets no report.
void GADCacheMonitor::handleCachedResourceStatusCheckAction(const Value::Dictionary& parameters) {
    auto requestID = textParameter(parameters, "request_id");
    auto fileURLText = textParameter(parameters, "fileurl");
    auto cacheID = textParameter(parameters, "cache_id");
    auto fileURL = fileURLText ? platform::URL::fromString(*fileURLText) : std::nullopt;
    if (!requestID || !cacheID || !fileURL) {
        GADLogErrorEventWithFormat(nullptr, "Failed to check status. Dictionary doesn't contain enough parameters. %@",
                                   parameters);
        return;
    }
    std::string status = "failed";
    // The map is asked before the disk because a download puts an empty file in place at its
    // start. Testing for the file first would present a half-written one as finished.
    if (cacheIDResourceBuffers_.count(*cacheID)) {
        status = "running";
    } else if (fileURL->isFileURL() && std::filesystem::exists(fileURL->path())) {
        status = "not_running";
    }
    notify(*cacheID, std::nullopt, fileURL, status, std::nullopt);
}

// Checks the whole request first, then puts an empty file in place, files the buffer and starts
// it. Nothing on disk or in the maps changes until the parameters have passed, so an early return
// needs no undoing.
void GADCacheMonitor::handleCacheResourceAction(const Value::Dictionary& parameters) {
    auto requestID = textParameter(parameters, "request_id");
    auto cacheID = textParameter(parameters, "cache_id");
    if (!requestID || !cacheID) {
        GADLogErrorEventWithFormat(
            nullptr, "Failed to start request for caching resource with empty request ID or cache ID. Parameters %@",
            parameters);
        return;
    }
    // One download per cache ID: a second would overwrite the first one's map entries and write to
    // its file. The running download goes on untouched, though the page receives a "failed" report
    // carrying the same ID.
    if (cacheIDResourceBuffers_.count(*cacheID)) {
        const auto error = GADInternalErrorWithCode(
            GADInternalErrorRequestInProgress,
            GADStringWithFormat("Resource caching for cache ID %@ is already in progress.", *cacheID));
        notify(*cacheID, std::nullopt, std::nullopt, "failed", error.localizedDescription());
        return;
    }
    auto urlText = textParameter(parameters, "url");
    auto url = urlText ? platform::URL::fromString(*urlText) : std::nullopt;
    // A missing or unparsable URL is logged without a report to the page, unlike the refusals that
    // follow.
    if (!url) {
        GADLogErrorEventWithFormat(nullptr, "Attempted to cache a resource with a nil URL");
        return;
    }
    auto fileName = textParameter(parameters, "filename");
    if (fileName && !isPlainFileName(*fileName)) {
        const auto error =
            GADInternalErrorWithCode(8, GADStringWithFormat("Invalid cache file name. File name: %@", *fileName));
        notify(*cacheID, std::nullopt, std::nullopt, "failed", error.localizedDescription());
        return;
    }
    platform::HTTPHeaderFields headers;
    // The headers come as JSON text inside the parameters. Text that does not parse refuses the
    // whole download rather than sending the request without them.
    if (auto headersText = textParameter(parameters, "headers")) {
        platform::Error error;
        auto dictionary = GADJSONDictionaryFromString(*headersText, &error);
        if (!dictionary) {
            notify(*cacheID, std::nullopt, std::nullopt, "failed", error.localizedDescription());
            return;
        }
        // Strings and numbers are sent as text, so 5 becomes "5"; values of other types are
        // dropped without a report.
        for (const auto& [name, value] : *dictionary) {
            if (value.isString() || value.isNumber()) headers[name] = value.stringValue();
        }
    }
    platform::URLRequest request(*url);
    request.setAllHTTPHeaderFields(headers);

    platform::Error directoryError;
    auto directory = GADSDKCacheDirectoryURL(std::string(kGADCacheMonitorDirectoryName), &directoryError);
    if (!directory) {
        notify(*cacheID, std::nullopt, std::nullopt, "failed", directoryError.localizedDescription());
        return;
    }
    // A name from the page has already passed isPlainFileName; otherwise the name is derived from
    // the cache ID, so a repeated download lands on the same file.
    const std::string name = fileName ? *fileName : GADCacheMonitorFileName(*cacheID);
    const std::filesystem::path path = std::filesystem::path(directory->path()) / name;
    {
        // Empty and in place at once: written beside it, then renamed over any old file.
        const std::filesystem::path temporary = path.string() + ".part";
        // The stream is a temporary that closes at the end of this statement, so the empty file is
        // complete before the rename. For "a.mp4" the intermediate name is "a.mp4.part".
        std::ofstream(temporary, std::ios::trunc | std::ios::binary);
        std::error_code code;
        std::filesystem::rename(temporary, path, code);
    }
    auto fileURL = platform::URL::fileURLWithPath(path.string());
    auto buffer = GADResourceBuffer::make(std::move(request), *fileURL, GADResourceBuffer::FileRemoval::Keep);
    // Must come before start(), or a notification sent while starting could go unheard and the
    // download would run without being on record.
    observeResourceBuffer(buffer, *cacheID, *requestID);
    buffer->start();

    // The setting governs just the metrics below; the download has already started and goes on
    // either way.
    if (!GADSettings::sharedInstance()->boolForKey("enable_video_metrics_csi")) return;
    buffer->context()->setUserInfoObject(Value(textParameter(parameters, "zid_query_id").value_or("")), "zid");
    // A missing or unusable interval becomes -1 and fails the test for at least 1, so no periodic
    // reports start. The page gives milliseconds and the buffer takes seconds: 250 becomes 0.25.
    const int64_t interval = integerParameter(parameters, "periodic_report_interval_ms").value_or(-1);
    if (GADEventLogger::sharedInstance()->isNotificationLogged(kGADCacheMonitorPeriodicReportNotification) &&
        interval >= 1) {
        buffer->startPeriodicReportsWithTimeInterval(static_cast<double>(interval) / 1000.0);
    }
}

// Puts the download on record in both maps and routes the buffer's notifications to
// handleResourceBuffer. The map holds the observer collection, so erasing its entry is how
// observation ends.
void GADCacheMonitor::observeResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer, const std::string& cacheID,
                                            const std::string&) {
    auto collection = std::make_shared<GADObserverCollection>();
    cacheIDResourceBuffers_[cacheID] = buffer;
    cacheIDResourceBufferObservers_[cacheID] = collection;
    // shared_from_this needs a monitor already owned by a shared_ptr, which make() provides. Weak
    // captures leave the maps in charge of lifetime: an observer keeps neither the monitor nor the
    // buffer alive.
    std::weak_ptr<GADCacheMonitor> weakSelf = std::static_pointer_cast<GADCacheMonitor>(shared_from_this());
    std::weak_ptr<GADResourceBuffer> weakBuffer = buffer;
    collection->addObserverForName("", buffer, platform::OperationQueue::mainQueue(),
                                   [weakSelf, weakBuffer, cacheID](const GADNotification& notification) {
                                       auto self = weakSelf.lock();
                                       auto buffer = weakBuffer.lock();
                                       if (self && buffer) self->handleResourceBuffer(buffer, notification, cacheID);
                                   });
}

// Turns a buffer notification into a status for the page. Start and completion are also announced
// on the bus, before the page is told. A name that is none of the three known ones is still
// reported, as "unknown".
void GADCacheMonitor::handleResourceBuffer(const std::shared_ptr<GADResourceBuffer>& buffer,
                                           const GADNotification& notification, const std::string& cacheID) {
    if (buffer->fileURL().absoluteString().empty()) {
        GADLogger::sharedInstance().logFeature("0", "error",
                                               "Invalid notification received from a resource buffer. File URL is empty.");
        return;
    }
    auto self = shared_from_this();
    const auto error = errorDescription(notification.userInfo);
    std::string status = "unknown";
    if (notification.name == kGADResourceBufferStartedNotification) {
        status = "running";
        GADPostNotification(kGADCacheMonitorCachingStartedNotification, self, bufferInfo(*buffer, std::nullopt));
    } else if (notification.name == kGADResourceBufferResponseHeadersNotification) {
        status = "running";
    } else if (notification.name == kGADResourceBufferCompletedNotification) {
        // Completion covers both outcomes; the presence of an error tells them apart.
        status = error ? "failed" : "succeed";
        // A failed download leaves a partial file. Were it kept, a later status check would find
        // it and answer "not_running", as for a finished one.
        if (error) {
            platform::Error removalError;
            if (!GADRemoveCacheFile(buffer->fileURL(), &removalError)) {
                GADLogger::sharedInstance().logFeature("0", "error", "Failed to remove cached file. File path %@, error %@",
                                                       buffer->fileURL().path(), removalError);
            }
        }
        // The entries go before the announcement, so whoever reacts to it finds the download over
        // and can request the same cache ID again. The caller's strong reference keeps the buffer
        // usable after the map lets go of it.
        cacheIDResourceBufferObservers_.erase(cacheID);
        cacheIDResourceBuffers_.erase(cacheID);
        GADPostNotification(kGADCacheMonitorCachingCompletedNotification, self,
                            bufferInfo(*buffer, cacheID));
    }
    notify(cacheID, buffer->responseHeaders(), buffer->fileURL(), status, error);
}

// Cancels a running download of the file before deleting it, so the buffer is told to stop writing
// first. A missing or unparsable URL is ignored without a report.
void GADCacheMonitor::handleRemoveResourceAction(const Value::Dictionary& parameters) {
    auto fileURLText = textParameter(parameters, "fileurl");
    auto fileURL = fileURLText ? platform::URL::fromString(*fileURLText) : std::nullopt;
    if (!fileURL) return;
    std::shared_ptr<GADResourceBuffer> match;
    for (const auto& [cacheID, buffer] : cacheIDResourceBuffers_) {
        // The URLs are compared as text, so the page must spell the file URL as the reports gave
        // it. The match is cancelled after the loop because handling a completion erases from the
        // map being walked.
        if (buffer->fileURL().absoluteString() == fileURL->absoluteString()) match = buffer;
    }
    if (match) match->cancelWithError(GADInternalErrorWithCode(12));
    // The page may only remove what the monitor wrote.
    if (isInsideCacheFolder(*fileURL)) GADRemoveCacheFile(*fileURL);
}

// Stops the running downloads and then deletes the folder. The observer collections go first, so
// the cancellations are not handled as ordinary completions with a file removal and a report for
// each.
void GADCacheMonitor::handleCleanupCacheDirectoryAction() {
    cacheIDResourceBufferObservers_.clear();
    // The buffers move to a local map, so nothing that happens during a cancellation can change
    // the map being walked. A moved-from map has unspecified contents, hence the clear() that
    // follows.
    auto buffers = std::move(cacheIDResourceBuffers_);
    cacheIDResourceBuffers_.clear();
    for (const auto& [cacheID, buffer] : buffers) buffer->cancelWithError(GADInternalErrorWithCode(12));

    platform::Error error;
    auto directory = GADSDKCacheDirectoryURL(std::string(kGADCacheMonitorDirectoryName), &error);
    if (!directory) {
        GADLogger::sharedInstance().logFeature("0", "error", "Cache directory cleanup failed. Error %@.", error);
        return;
    }
    std::error_code code;
    // Removes the folder itself along with its contents. The error_code form reports failure
    // without throwing, and a folder that does not exist is not an error.
    std::filesystem::remove_all(directory->path(), code);
    if (code) {
        GADLogger::sharedInstance().logFeature("0", "error", "Cache directory cleanup failed. URL: %@ Error %@.",
                                               directory->absoluteString(), code.message());
    }
}

// Any doubt counts as outside: a URL that is not a file, an unavailable folder or a path that
// cannot be resolved gives false, and the caller then deletes nothing.
bool GADCacheMonitor::isInsideCacheFolder(const platform::URL& fileURL) {
    if (!fileURL.isFileURL()) return false;
    auto directory = GADSDKCacheDirectoryURL(std::string(kGADCacheMonitorDirectoryName));
    if (!directory) return false;
    std::error_code code;
    // Resolved, so that neither ".." nor a link leads out of the folder.
    const auto folder = std::filesystem::weakly_canonical(directory->path(), code);
    if (code) return false;
    // The weak form accepts a path whose last parts do not exist, so a file already gone can still
    // be judged.
    const auto file = std::filesystem::weakly_canonical(fileURL.path(), code);
    if (code) return false;
    // With folder /c/M, the file /c/M/a.mp4 gives "a.mp4" and passes, while /c/M2/a.mp4 gives
    // "../M2/a.mp4" and is refused, which a plain prefix comparison would miss. The folder itself
    // gives "." and is refused too.
    const auto relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Builds one report with "cache", "file" and "environment", plus "error" when there is one.
// Missing file or disk details leave their sections empty rather than holding the report back,
// since the status is what the page waits for.
void GADCacheMonitor::notify(const std::string& cacheID, const std::optional<Value::Dictionary>& responseHeaders,
                             const std::optional<platform::URL>& fileURL, const std::string& status,
                             const std::optional<std::string>& errorDescription) {
    Value::Dictionary cache{{"cache_id", Value(cacheID)}, {"status", Value(status)}};
    if (responseHeaders) cache["headers"] = Value(*responseHeaders);
    Value::Dictionary file;
    if (fileURL && fileURL->isFileURL()) {
        std::error_code code;
        // Measured at the time of the report, so a running download shows the bytes written so
        // far. If the size cannot be read, "file" stays empty and carries no URL either.
        const auto size = std::filesystem::file_size(fileURL->path(), code);
        if (!code) file = {{"fileurl", Value(fileURL->absoluteString())}, {"size", Value(static_cast<unsigned long long>(size))}};
    }
    platform::Error diskError;
    auto disk = GADDiskSpaceSignals(&diskError);
    if (!disk) GADLogger::sharedInstance().logFeature("0", "error", "Could not obtain disk usage statistics. Error %@", diskError);
    Value::Dictionary report{{"cache", Value(std::move(cache))},
                             {"file", Value(std::move(file))},
                             {"environment", Value(disk.value_or(Value::Dictionary{}))}};
    if (errorDescription) report["error"] = Value(*errorDescription);
    // The reporter is held weakly, so it may be gone by now; the report is then dropped.
    auto reporter = reporter_.lock();
    if (!reporter) return;
    // The JSON text stands in the script as an object literal, so the page's function receives an
    // object and has nothing to parse.
    reporter->evaluateScript("VIRA_resourceCache(" + Value(std::move(report)).toJSON() + ")");
}
