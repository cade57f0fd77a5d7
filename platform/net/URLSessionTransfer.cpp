/*
 * Runs one task's HTTP exchange over curl, hop by hop, to a single completion. prepareHop()
 * configures a curl handle and beginHop() puts it to work on the network thread, where curl's
 * callbacks feed onHeader() and onWrite() and transferDone() chooses between finishing, waiting
 * and following a redirect. Delegate calls go out through the session's deliver(), and their
 * answers are posted back, so mode_ and the pause flags change on the network thread. Every ending
 * passes through finish(), which acts once.
 */
#include "platform/net/URLSessionTransfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/core/Clock.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/TrustStore.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

// onWrite() pauses at 1 MiB of undelivered chunks and chunkDelivered() resumes below 256 KiB. The
// gap keeps the transfer from toggling with each chunk. The mark is tested before a chunk is
// added, so the last one may overshoot it.
constexpr size_t kHighWater = 1 << 20;
constexpr size_t kLowWater = 256 << 10;
// Bounds what is stored of a redirect's body, which matters only if the delegate declines the
// redirect.
constexpr size_t kMaxRedirectBody = 1 << 20;
constexpr int64_t kMaxReservedBody = 64 << 20;
constexpr int kMaxRedirects = 16;

// The user pointer is the bare transfer set in prepareHop(), so the transfer must outlive curl's
// use of the handle. A result other than size * count makes curl abort.
size_t headerCallback(char* data, size_t size, size_t count, void* user) {
    return static_cast<URLSessionTransfer*>(user)->onHeader(data, size * count);
}

size_t writeCallback(char* data, size_t size, size_t count, void* user) {
    return static_cast<URLSessionTransfer*>(user)->onWrite(data, size * count);
}

// Zero lets the transfer go on; time-outs are decided in tick(), not here.
int progressCallback(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    static_cast<URLSessionTransfer*>(user)->onProgress(received, sent);
    return 0;
}

CURLcode sslContextCallback(CURL*, void* sslContext, void*) {
    TrustStore::shared().installInto(sslContext);
    return CURLE_OK;
}

// Text made only of blanks gives an empty string, as b then meets e. For example " /next\r\n"
// becomes "/next".
std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return std::string(text.substr(b, e - b));
}

// The length test is needed because strncasecmp looks at five characters only: "httpsx" would
// otherwise match.
bool isSecure(const URLRequest& request) {
    const auto scheme = request.url() ? request.url()->scheme() : std::nullopt;
    return scheme && scheme->size() == 5 && ::strncasecmp(scheme->c_str(), "https", 5) == 0;
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// configuration_ is read through session_, so session_ must be non-null and declared before
// configuration_ in the class.
URLSessionTransfer::URLSessionTransfer(std::shared_ptr<URLSession> session,
                                       URLSession::DataCompletion completion, bool sessionInvalidated)
    : session_(std::move(session)),
      configuration_(session_->configuration_),
      completion_(std::move(completion)),
      sessionInvalidated_(sessionInvalidated) {}

// finish() normally has returned the handle already; this covers a transfer destroyed while it
// still holds one. The header list goes after the handle that refers to it.
URLSessionTransfer::~URLSessionTransfer() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

// The first hop is prepared on the caller's thread, which keeps that work off the network thread.
// Everything that touches the transfer's running state waits for the posted block.
void URLSessionTransfer::start(std::shared_ptr<URLSessionDataTask> task) {
    auto self = shared_from_this();
    PreparedHop hop;
    if (!sessionInvalidated_) hop = prepareHop(task->originalRequest());
    NetworkThread::shared().post([self, task, hop = std::move(hop)]() mutable {
        // A cancel() block may have run first and completed the task. The prepared handle was
        // never put to work and has to be given back here.
        if (self->finished_) {
            discardHop(hop);
            return;
        }
        self->task_ = task;
        if (self->sessionInvalidated_) {
            self->finish(makeURLError(URLErrorCancelled, self->failingURL()));
            return;
        }
        const auto& configuration = *self->configuration_;
        const double requested = task->originalRequest().timeoutInterval();
        // A request's own interval counts only if it is positive and differs from the default; a
        // request left at the default takes the session's. With a session value of 30, a request
        // set to 5 waits 5 seconds and an untouched one 30.
        self->idleTimeout_ = requested != URLRequest::kDefaultTimeoutInterval && requested > 0
                                 ? requested
                                 : configuration.timeoutIntervalForRequest;
        if (self->idleTimeout_ <= 0) self->idleTimeout_ = URLRequest::kDefaultTimeoutInterval;
        // Read once, so a limit changed after this point has no effect on the running transfer.
        self->bodyLimit_ = task->maximumBodyLength();
        // suspend() may have followed resume() before this block ran, so the hop can begin already
        // suspended.
        self->suspended_ = task->state() == URLSessionTaskState::Suspended;
        if (!self->completion_) {
            auto delegate = self->session_->delegate();
            self->dataOnNetworkThread_ = delegate && delegate->receivesDataOnNetworkThread();
        }
        // Set once for the task, so redirects and pauses all use up the same allowance. Without a
        // positive setting it is seven days, 604800 seconds.
        self->resourceDeadline_ = NetworkThread::now() + (configuration.timeoutIntervalForResource > 0
                                                              ? configuration.timeoutIntervalForResource
                                                              : 7 * 24 * 3600.0);
        self->beginHop(std::move(hop));
    });
}

void URLSessionTransfer::cancel(std::shared_ptr<URLSessionDataTask> task) {
    auto self = shared_from_this();
    NetworkThread::shared().post([self, task] {
        if (self->finished_) return;
        // The task was never started, or its start block has not run yet. finish() needs the task
        // to mark it Completed and report the error.
        if (!self->task_) self->task_ = task;
        self->finish(makeURLError(URLErrorCancelled, self->failingURL()));
    });
}

void URLSessionTransfer::stateChanged(std::shared_ptr<URLSessionDataTask> task) {
    auto self = shared_from_this();
    NetworkThread::shared().post([self, task] {
        // Before the start block has run task_ is null and the notice is dropped; that block reads
        // the task's state itself.
        if (self->finished_ || self->task_ != task) return;
        self->followTaskState();
    });
}

// Reads the task's state rather than trusting the order of the posted blocks, so that racing
// suspend() and resume() calls leave the transfer as the last one left the task.
void URLSessionTransfer::followTaskState() {
    const bool suspended = task_->state() == URLSessionTaskState::Suspended;
    // A quick suspend() and resume() may leave both notices seeing Running; neither then touches
    // curl.
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (suspended) {
        pauseReceiving();
        return;
    }
    // The time spent suspended must not count towards the idle time-out.
    lastActivity_ = NetworkThread::now();
    continueReceivingUnlessPaused();
}

void URLSessionTransfer::pauseReceiving() {
    if (!easy_ || receivePaused_) return;
    // Before the connection exists curl refuses; the first body byte then pauses it (onWrite).
    if (curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_RECV) == CURLE_OK) receivePaused_ = true;
}

void URLSessionTransfer::continueReceivingUnlessPaused() {
    // The reasons to pause are independent, and curl continues only when none is left. If a
    // suspended task's backlog drains, chunkDelivered() clears its own flag, but reading waits for
    // resume().
    if (!easy_ || !receivePaused_ || pausedForDisposition_ || pausedForBackpressure_ || suspended_) return;
    // Cleared first: continuing may hand over held data at once, and onWrite may pause again.
    receivePaused_ = false;
    curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
}

// No limit means nothing exceeds it, and an unknown length of -1 passes any limit of zero or more.
// The limit itself is allowed: with 100, a length of 100 passes and 101 does not.
bool URLSessionTransfer::exceedsBodyLimit(int64_t length) const { return bodyLimit_ && length > *bodyLimit_; }

// Requires a limit to be set, as it dereferences bodyLimit_; callers come here only after
// exceedsBodyLimit() was true.
Error URLSessionTransfer::bodyLimitError() const {
    return makeURLError(URLErrorDataLengthExceedsMaximum, failingURL(),
                        "the body is larger than the task's limit of " + std::to_string(*bodyLimit_) + " bytes");
}

// Prefers the current hop, so an error after a redirect names the redirected address. The original
// request serves until the first beginHop() has filled request_.
std::string URLSessionTransfer::failingURL() const {
    if (request_.url()) return request_.url()->absoluteString();
    if (task_ && task_->originalRequest().url()) return task_->originalRequest().url()->absoluteString();
    return {};
}

// Returns either a configured handle with its header list or an error with neither. The URL checks
// come before takeEasy(), so the error paths have no handle to return.
URLSessionTransfer::PreparedHop URLSessionTransfer::prepareHop(URLRequest request) {
    PreparedHop hop;
    hop.request = std::move(request);
    if (!hop.request.url()) {
        hop.error = makeURLError(URLErrorBadURL, {});
        return hop;
    }
    const URL& url = *hop.request.url();
    if (!url.hasHTTPScheme()) {
        hop.error = makeURLError(URLErrorUnsupportedURL, url.absoluteString());
        return hop;
    }
    if (!url.host() || url.host()->empty()) {
        hop.error = makeURLError(URLErrorBadURL, url.absoluteString());
        return hop;
    }

    CURL* easy = static_cast<CURL*>(NetworkThread::shared().takeEasy());
    hop.easy = easy;
    std::string target = url.absoluteString();
    if (auto hash = target.find('#'); hash != std::string::npos) target.erase(hash);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by transferDone() instead, so that each hop's cookies are stored and
    // the delegate can change or decline the next request.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // curl writes into this member for as long as the handle is in use; beginHop() empties it for
    // each hop.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Without this curl never calls progressCallback, and an upload still waiting for its response
    // would look idle.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // The trust store comes whole from TrustStore; curl need not load the system's file, and
    // must not cache the first store it sees (it would outlive a change of bundle).
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A recycled handle keeps its TLS sessions; resuming one would skip checking the server
    // against the trust store of now.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);

    const std::string& method = hop.request.httpMethod();
    const auto& body = hop.request.httpBody();
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Setting post fields turns the request into a POST, and the custom verb then replaces the
        // name. A PUT with a body thus sends it under PUT, while a DELETE without one gets only
        // the verb.
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body || method == "POST") {
            // The size must be set before the copy, because curl copies that many bytes. Otherwise
            // it would measure the body as a C string and cut it at the first zero byte.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body ? body->size() : 0));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS,
                             body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : "");
        }
    }

    const auto& configuration = *configuration_;
    HTTPHeaderFields fields = configuration.httpAdditionalHeaders;
    for (const auto& [name, value] : hop.request.allHTTPHeaderFields()) {
        // The request's value replaces the session's; without the erase the session's entry would
        // remain.
        fields.erase(name);
        fields.emplace(name, value);
    }
    HTTPCookieStorage* cookies = configuration.httpCookieStorage;
    // A Cookie field set by the caller or the session wins over the stored cookies.
    if (cookies && configuration.httpShouldSetCookies && hop.request.httpShouldHandleCookies() &&
        !headerValue(fields, "Cookie")) {
        auto matching = cookies->cookiesForURL(url);
        if (!matching.empty()) fields.emplace("Cookie", HTTPCookie::requestHeaderValue(matching));
    }
    if (!headerValue(fields, "Expect")) fields.emplace("Expect", "");
    curl_slist* list = nullptr;
    for (const auto& [name, value] : fields) {
        // Field text from callers must not smuggle extra lines into the request.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        // curl reads "Name:" with nothing after it as an order to drop the header, and "Name;" as
        // a header to send without a value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // curl keeps a pointer to the list and does not copy it, so the hop owns it until beginHop()
    // or discardHop() takes over.
    hop.headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return hop;
}

void URLSessionTransfer::discardHop(PreparedHop& hop) {
    // Never added, so the handle can go back whole; the network thread's own call is the only
    // one that takes a handle out of the multi handle.
    if (hop.easy) NetworkThread::shared().recycleEasy(hop.easy);
    if (hop.headerList) curl_slist_free_all(static_cast<curl_slist*>(hop.headerList));
    hop.easy = hop.headerList = nullptr;
}

void URLSessionTransfer::beginHop(PreparedHop hop) {
    // Set before the error check, so that failingURL() and currentRequest() name this hop even if
    // it cannot start.
    request_ = std::move(hop.request);
    {
        std::lock_guard<std::mutex> lock(task_->mutex_);
        task_->currentRequest_ = request_;
    }
    if (hop.error) {
        finish(std::move(hop.error));
        return;
    }

    // Needed only for https, and done before add() lets curl reach sslContextCallback().
    if (isSecure(request_)) TrustStore::shared().prepare();

    // Clears what belongs to one hop. The redirect count, resource deadline, body limit and
    // suspended_ are left alone because they span the whole task.
    mode_ = Mode::Headers;
    head_.clear();
    body_.clear();
    response_.reset();
    pendingDoneCode_.reset();
    pausedForDisposition_ = false;
    pausedForBackpressure_ = false;
    receivePaused_ = false;
    bodyBytes_ = 0;
    errorBuffer_[0] = '\0';
    lastActivity_ = NetworkThread::now();
    // No real count is -1, so the first progress report always registers as activity.
    lastReceived_ = lastSent_ = -1;

    easy_ = hop.easy;
    if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
    headerList_ = hop.headerList;
    // Passes a shared owner along with the handle, whose callbacks hold only a bare pointer to
    // this transfer.
    NetworkThread::shared().add(easy_, shared_from_this());
}

size_t URLSessionTransfer::onHeader(const char* data, size_t size) {
    lastActivity_ = NetworkThread::now();
    // Lines after the head (trailers of a chunked body) change nothing.
    if (mode_ != Mode::Headers) return size;
    if (head_.feed(std::string_view(data, size)) == HTTPResponseHeadParser::Line::End) {
        headersComplete();
        // Aborts the transfer; transferDone() reports it.
        if (bodyLimitExceeded_) return 0;
    }
    return size;
}

void URLSessionTransfer::headersComplete() {
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
    // An interim response such as 103 is not the answer. The parser is emptied and mode_ stays
    // Headers, so the next head is read as a new one.
    if (status < 200) {
        head_.clear();
        return;
    }
    const URL& url = *request_.url();
    const auto& configuration = *configuration_;
    // Runs for redirect responses too, before the next hop is prepared, so a cookie set along with
    // a 302 can go out with the request that follows it.
    if (configuration.httpCookieStorage && configuration.httpShouldSetCookies &&
        request_.httpShouldHandleCookies()) {
        const double now = Clock::current().now();
        for (const auto& line : head_.setCookieValues()) {
            if (auto cookie = HTTPCookie::parseSetCookie(line, url, now)) {
                configuration.httpCookieStorage->setCookie(*cookie);
            }
        }
    }
    response_ = std::make_shared<HTTPURLResponse>(url, static_cast<int>(status), head_.httpVersion(), head_.takeFields());
    // A redirect status without a usable http or https Location is treated as the final response,
    // and its body is delivered.
    if (isRedirectStatus(status) && redirectRequest()) {
        mode_ = Mode::RedirectBody;
        return;
    }
    finalResponse();
}

// Reached from headersComplete() and from a redirect the delegate declined. On an announced length
// over the limit it only sets bodyLimitExceeded_; the caller has to end the transfer.
void URLSessionTransfer::finalResponse() {
    {
        std::lock_guard<std::mutex> lock(task_->mutex_);
        task_->response_ = response_;
    }
    if (exceedsBodyLimit(response_->expectedContentLength())) {
        bodyLimitExceeded_ = true;
        return;
    }
    if (completion_) {
        mode_ = Mode::Body;
        // One allocation for a body whose length is announced; a lie costs at most the cap.
        const int64_t expected = response_->expectedContentLength();
        if (expected > 0) body_.reserve(static_cast<size_t>(std::min<int64_t>(expected, kMaxReservedBody)));
        return;
    }
    // Set before the delegate is asked, so body bytes that arrive meanwhile are held back by
    // onWrite().
    mode_ = Mode::AwaitingDisposition;
    auto self = shared_from_this();
    auto session = session_;
    auto task = task_;
    auto response = response_;
    auto delegate = session_->delegate();
    session_->deliver([self, session, task, response, delegate] {
        auto answer = [self](URLSessionResponseDisposition disposition) {
            NetworkThread::shared().post([self, disposition] { self->onDisposition(disposition); });
        };
        // Allow only keeps the transfer moving here; after a cancel, the block posted by cancel()
        // is what ends the task.
        if (!delegate || task->cancelRequested_) {
            answer(URLSessionResponseDisposition::Allow);
            return;
        }
        delegate->didReceiveResponse(*session, task, response, answer);
    });
}

void URLSessionTransfer::onDisposition(URLSessionResponseDisposition disposition) {
    // Drops a second answer, and one that arrives after the task has ended.
    if (finished_ || mode_ != Mode::AwaitingDisposition) return;
    if (disposition == URLSessionResponseDisposition::Cancel) {
        finish(makeURLError(URLErrorCancelled, failingURL()));
        return;
    }
    mode_ = Mode::Body;
    lastActivity_ = NetworkThread::now();
    // Only a declined redirect has stored bytes at this point; its body was read before the
    // delegate was asked.
    if (!body_.empty()) deliverChunk(std::move(body_));
    body_.clear();
    // curl finished while the delegate was deciding, as with an empty body. No further callback
    // will come, so the saved result completes the task now.
    if (pendingDoneCode_) {
        finish(errorForCurlCode(*pendingDoneCode_));
        return;
    }
    pausedForDisposition_ = false;
    continueReceivingUnlessPaused();
}

size_t URLSessionTransfer::onWrite(const char* data, size_t size) {
    lastActivity_ = NetworkThread::now();
    switch (mode_) {
        case Mode::Headers:
        case Mode::RedirectBody:
            // All bytes are reported as taken, even those past the cap, so curl reads the response
            // to its end and the connection can be used again.
            if (body_.size() + size <= kMaxRedirectBody) appendToBody(data, size);
            return size;
        case Mode::AwaitingDisposition:
            // curl keeps a refused chunk and offers the same bytes again after the pause. The
            // pausing branches therefore return before anything is stored or counted.
            pausedForDisposition_ = true;
            receivePaused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        case Mode::Body:
            break;
    }
    // The task's own state, not only the posted notice of it: one pass of curl can read a lot.
    if (task_->state() == URLSessionTaskState::Suspended) suspended_ = true;
    if (suspended_) {
        receivePaused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Tested before counting: with a limit of 1000 and 900 bytes received, a chunk of 200 makes
    // 1100 and is dropped whole.
    if (exceedsBodyLimit(bodyBytes_ + static_cast<int64_t>(size))) {
        // Aborts the transfer; transferDone() reports it.
        bodyLimitExceeded_ = true;
        return 0;
    }
    if (completion_) {
        appendToBody(data, size);
    } else {
        if (undelivered_.load() >= kHighWater) {
            pausedForBackpressure_ = true;
            receivePaused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        deliverChunk(std::vector<uint8_t>(bytes, bytes + size));
    }
    bodyBytes_ += static_cast<int64_t>(size);
    // countOfBytesReceived() reads this total from other threads.
    std::lock_guard<std::mutex> lock(task_->mutex_);
    task_->bytesReceived_ += static_cast<int64_t>(size);
    return size;
}

void URLSessionTransfer::appendToBody(const char* data, size_t size) {
    // Same element type on both sides, so the copy is one memmove, not a converting loop.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    body_.insert(body_.end(), bytes, bytes + size);
}

void URLSessionTransfer::onProgress(int64_t received, int64_t sent) {
    // curl also reports when nothing has moved, so only a changed count restarts the idle clock.
    // Sent bytes count as well, which keeps a long upload alive.
    if (received != lastReceived_ || sent != lastSent_) {
        lastReceived_ = received;
        lastSent_ = sent;
        lastActivity_ = NetworkThread::now();
    }
}

void URLSessionTransfer::deliverChunk(std::vector<uint8_t> chunk) {
    const size_t size = chunk.size();
    if (size == 0) return;
    if (dataOnNetworkThread_) {
        // Nothing waits on a queue, so there is nothing to count for back-pressure.
        auto session = session_;
        auto task = task_;
        auto delegate = session->delegate();
        // Runs inside curl's write callback, so a slow delegate holds up the network thread.
        if (delegate && !task->cancelRequested_) delegate->didReceiveData(*session, task, chunk);
        return;
    }
    // Added before the block is queued; a block that finished at once would otherwise subtract
    // first and wrap the unsigned counter.
    undelivered_ += size;
    // Counts the chunk as delivered when its block is gone, whether it ran or its operation was
    // cancelled, so that a paused transfer always resumes.
    struct Delivered {
        Delivered(std::shared_ptr<URLSessionTransfer> t, size_t n) : transfer(std::move(t)), size(n) {}
        Delivered(const Delivered&) = delete;
        Delivered& operator=(const Delivered&) = delete;
        ~Delivered() { transfer->chunkDelivered(size); }
        std::shared_ptr<URLSessionTransfer> transfer;
        size_t size;
    };
    // Held through a shared_ptr so that copies of the block share one counter entry, subtracted
    // once when the last copy goes.
    auto delivered = std::make_shared<Delivered>(shared_from_this(), size);
    auto session = session_;
    auto task = task_;
    auto delegate = session_->delegate();
    session_->deliver([delivered, session, task, delegate, chunk = std::move(chunk)] {
        if (task->cancelRequested_ || !delegate) return;
        delegate->didReceiveData(*session, task, chunk);
    });
}

void URLSessionTransfer::chunkDelivered(size_t size) {
    const size_t before = undelivered_.fetch_sub(size);
    // fetch_sub returns the old value, so only the call that crosses the mark posts. From 300000,
    // a chunk of 50000 leaves 250000, below 262144, and wakes the transfer. The wake-up is not
    // lost: onWrite() pauses only above the mark, so a crossing is still to come, and its block
    // runs after onWrite() returns.
    if (before >= kLowWater && before - size < kLowWater) {
        auto self = shared_from_this();
        NetworkThread::shared().post([self] {
            if (self->finished_ || !self->pausedForBackpressure_) return;
            self->pausedForBackpressure_ = false;
            self->lastActivity_ = NetworkThread::now();
            self->continueReceivingUnlessPaused();
        });
    }
}

// Changes nothing, so headersComplete() can use it as a test and transferDone() can call it again
// for the request itself. A relative Location is resolved against the current hop's URL.
std::optional<URLRequest> URLSessionTransfer::redirectRequest() const {
    if (!response_) return std::nullopt;
    auto location = response_->valueForHTTPHeaderField("Location");
    if (!location) return std::nullopt;
    auto target = URL::fromString(trim(*location), *request_.url());
    if (!target || !target->hasHTTPScheme()) return std::nullopt;
    URLRequest next = request_;
    next.setURL(target->absoluteURL());
    const int status = response_->statusCode();
    const std::string& method = request_.httpMethod();
    // A 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST. A PUT
    // answered with 302 stays a PUT with its body, as do requests answered with 307 or 308.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
        next.setValueForHTTPHeaderField(std::nullopt, "Content-Type");
        next.setValueForHTTPHeaderField(std::nullopt, "Content-Length");
    }
    return next;
}

void URLSessionTransfer::transferDone(int curlCode) {
    if (finished_) return;
    // Must come before the curl code is looked at: the abort reaches here as a curl error, which
    // would hide the real cause.
    if (bodyLimitExceeded_) {
        finish(bodyLimitError());
        return;
    }
    if (mode_ == Mode::AwaitingDisposition) {
        // The result is kept for onDisposition(), and the handle goes back without waiting for the
        // delegate.
        pendingDoneCode_ = curlCode;
        releaseEasy();
        return;
    }
    if (curlCode != CURLE_OK) {
        finish(errorForCurlCode(curlCode));
        return;
    }
    // curl reports success, yet no final response head was completed.
    if (mode_ == Mode::Headers) {
        finish(makeURLError(URLErrorBadServerResponse, failingURL(), "no response"));
        return;
    }
    if (mode_ == Mode::Body) {
        finish(std::nullopt);
        return;
    }
    // A redirect: its body has been read, so the connection can serve the next hop.
    releaseEasy();
    // request_ and response_ are unchanged since headersComplete() accepted this redirect, so the
    // result has a value and can be dereferenced below.
    auto next = redirectRequest();
    // Sixteen redirects are followed; the seventeenth ends the task.
    if (++redirects_ > kMaxRedirects) {
        finish(makeURLError(URLErrorHTTPTooManyRedirects, failingURL()));
        return;
    }
    auto delegate = session_->delegate();
    if (!delegate) {
        followRedirect(*next);
        return;
    }
    auto self = shared_from_this();
    auto session = session_;
    auto task = task_;
    auto response = response_;
    session_->deliver([self, session, task, response, delegate, next = *next] {
        auto answer = [self](std::optional<URLRequest> request) {
            NetworkThread::shared().post([self, request] {
                if (self->finished_) return;
                if (request) {
                    self->followRedirect(*request);
                    return;
                }
                // Not followed: the redirect response is the answer, with the body it had.
                self->finalResponse();
                // The redirect's body was stored without checking the task's limit, so it is
                // measured now that it has become the answer.
                if (self->bodyLimitExceeded_ || self->exceedsBodyLimit(static_cast<int64_t>(self->body_.size()))) {
                    self->finish(self->bodyLimitError());
                } else if (self->mode_ == Mode::Body) {
                    self->finish(std::nullopt);
                } else {
                    // The delegate has yet to allow the response, but the body is already
                    // complete. The answer is posted to this same thread, so onDisposition() runs
                    // after this and finds the code.
                    self->pendingDoneCode_ = CURLE_OK;
                }
            });
        };
        if (task->cancelRequested_) {
            answer(next);
            return;
        }
        delegate->willPerformHTTPRedirection(*session, task, response, next, answer);
    });
}

void URLSessionTransfer::followRedirect(URLRequest next) { beginHop(prepareHop(std::move(next))); }

void URLSessionTransfer::tick(double monotonicNow) {
    if (finished_) return;
    // Checked before the pause test, so a paused or suspended task still ends at its resource
    // deadline.
    if (monotonicNow >= resourceDeadline_) {
        finish(makeURLError(URLErrorTimedOut, failingURL(), "resource time-out"));
        return;
    }
    if (pausedForDisposition_ || pausedForBackpressure_ || suspended_ || mode_ == Mode::AwaitingDisposition) {
        // Moves the idle clock along during a pause, leaving a full interval once reading
        // continues.
        lastActivity_ = monotonicNow;
        return;
    }
    if (monotonicNow - lastActivity_ > idleTimeout_) {
        finish(makeURLError(URLErrorTimedOut, failingURL(), "no data for the time-out interval"));
    }
}

// Gives the earliest time at which tick() may have to act, so its pause test must match the one
// there. With activity at 100, an idle limit of 60 and a deadline of 130, the answer is 130; with
// a deadline of 5000 it is 160.
double URLSessionTransfer::nextTick() const {
    if (finished_) return std::numeric_limits<double>::infinity();
    // A paused transfer has no idle time-out; receiving again restarts its clock.
    if (pausedForDisposition_ || pausedForBackpressure_ || suspended_ || mode_ == Mode::AwaitingDisposition) {
        return resourceDeadline_;
    }
    return std::min(resourceDeadline_, lastActivity_ + idleTimeout_);
}

std::optional<Error> URLSessionTransfer::errorForCurlCode(int code) const {
    if (code == CURLE_OK) return std::nullopt;
    // curl's own message for this transfer is more specific than the general text for the code,
    // but it may be empty.
    std::string reason = errorBuffer_[0] ? std::string(errorBuffer_) : curl_easy_strerror(static_cast<CURLcode>(code));
    const std::string url = failingURL();
    const std::string host = request_.url() ? request_.url()->host().value_or("") : std::string();
    int64_t urlCode = URLErrorUnknown;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL: urlCode = URLErrorUnsupportedURL; break;
        case CURLE_URL_MALFORMAT: urlCode = URLErrorBadURL; break;
        case CURLE_COULDNT_RESOLVE_HOST: urlCode = URLErrorCannotFindHost; break;
        case CURLE_COULDNT_CONNECT: {
            long osErrno = 0;
            // If the handle has already been released, osErrno stays 0 and the error is reported
            // as a host that cannot be reached.
            if (easy_) curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_OS_ERRNO, &osErrno);
            urlCode = osErrno == ENETUNREACH ? URLErrorNotConnectedToInternet : URLErrorCannotConnectToHost;
            break;
        }
        case CURLE_OPERATION_TIMEDOUT: urlCode = URLErrorTimedOut; break;
        case CURLE_PEER_FAILED_VERIFICATION: urlCode = URLErrorServerCertificateUntrusted; break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED: urlCode = URLErrorSecureConnectionFailed; break;
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: urlCode = URLErrorNetworkConnectionLost; break;
        case CURLE_WEIRD_SERVER_REPLY: urlCode = URLErrorCannotParseResponse; break;
        case CURLE_BAD_CONTENT_ENCODING: urlCode = URLErrorCannotDecodeContentData; break;
        case CURLE_TOO_MANY_REDIRECTS: urlCode = URLErrorHTTPTooManyRedirects; break;
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_HTTP_RETURNED_ERROR: urlCode = URLErrorBadServerResponse; break;
        default: break;
    }
    return makeURLError(urlCode, url, reason, host);
}

// The handle is returned before the list it points to is freed. Clearing easy_ makes a repeated
// call do nothing.
void URLSessionTransfer::releaseEasy() {
    if (!easy_) return;
    NetworkThread::shared().recycleEasy(easy_);
    easy_ = nullptr;
    if (headerList_) {
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
        headerList_ = nullptr;
    }
}

void URLSessionTransfer::finish(std::optional<Error> error) {
    if (finished_) return;
    finished_ = true;
    // The task and its transfer own each other; moving the pointers out breaks that cycle. Callers
    // must build their error first, since failingURL() may read task_.
    auto task = std::move(task_);
    auto session = std::move(session_);
    auto completion = std::move(completion_);
    if (!task || !session) {
        releaseEasy();
        return;
    }
    {
        // Published before the callback is queued, so the callback sees a Completed task and its
        // error. The lock must be gone before task->response() below, which takes it again.
        std::lock_guard<std::mutex> lock(task->mutex_);
        task->state_ = URLSessionTaskState::Completed;
        task->error_ = error;
    }
    std::optional<std::vector<uint8_t>> data;
    if (!error && completion) data = std::move(body_);
    // Passes on only a response that was published to the task. If the task fails while a redirect
    // is being followed, response_ may hold that redirect, and the caller gets null instead.
    auto response = response_ && response_ == task->response() ? response_ : nullptr;
    auto delegate = session->delegate();
    session->deliver([session, task, delegate, completion = std::move(completion), data = std::move(data), response,
                      error]() mutable {
        // The completion handler takes the delegate's place: with one set, didCompleteWithError()
        // is not called.
        if (completion) {
            completion(std::move(data), std::move(response), std::move(error));
        } else if (delegate) {
            delegate->didCompleteWithError(*session, task, error);
        }
    });
    // Once the answer is on its way: the handle's reset is no part of its wait. Nothing but this
    // thread touches the handle.
    releaseEasy();
    // After the completion's block is queued, so that invalidation is reported after it.
    session->taskEnded(task);
}

}  // namespace platform
