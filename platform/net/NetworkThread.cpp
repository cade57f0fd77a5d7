#include "platform/net/NetworkThread.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Enough for a burst of concurrent requests; beyond it handles are freed.
constexpr size_t kMaxSpareEasies = 256;
constexpr long kMaxCachedConnections = 256;
// How long the loop keeps polling without sleeping after its last work.
constexpr double kSpinSeconds = 200e-6;
// Each look polls every socket, so beyond a few transfers at once the looks cost more than the
// sleep they save (and take the processor from the threads the answers come from).
constexpr size_t kMostTransfersToSpinFor = 4;
// The longest sleep when no transfer needs a tick: posts and sockets wake the thread anyway.
constexpr double kLongestSleepSeconds = 60;

}  // namespace

NetworkThread& NetworkThread::shared() {
    static NetworkThread* instance = new NetworkThread();
    return *instance;
}

NetworkThread::NetworkThread() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // curl sizes its connection cache from the handles in the multi handle at the moment, so
    // as a burst of requests ends it would close nearly every connection the burst opened.
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    thread_ = std::thread([this] { run(); });
    // A detached thread has no id any more.
    id_ = thread_.get_id();
    thread_.detach();
}

double NetworkThread::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NetworkThread::post(std::function<void()> block) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(block));
        hasPending_.store(true);
    }
    // A thread that is awake takes the block on its next pass. The thread marks itself asleep
    // before its last look at hasPending_, and this reads the mark after setting it, so one of
    // the two always sees the other.
    if (sleeping_.load()) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == id_; }

void NetworkThread::add(void* easy, std::shared_ptr<Transfer> transfer) {
    transfers_[easy] = std::move(transfer);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
}

void NetworkThread::remove(void* easy) {
    if (transfers_.erase(easy) > 0) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
    }
}

void* NetworkThread::takeEasy() {
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spareEasies_.empty()) return curl_easy_init();
    void* easy = spareEasies_.back();
    spareEasies_.pop_back();
    return easy;
}

void NetworkThread::recycleEasy(void* easy) {
    remove(easy);
    // Reset here rather than when taken: what the reset frees was mostly allocated on this
    // thread, and freeing it from the caller's thread contends for this thread's allocator lock.
    // Keeps only what curl keeps across a reset: its DNS and TLS session caches (connections
    // live in the multi handle's cache either way).
    curl_easy_reset(static_cast<CURL*>(easy));
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (spareEasies_.size() < kMaxSpareEasies) {
            spareEasies_.push_back(easy);
            return;
        }
    }
    curl_easy_cleanup(static_cast<CURL*>(easy));
}

bool NetworkThread::runPosted() {
    if (!hasPending_.load()) return false;
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks.swap(pending_);
        hasPending_.store(false);
    }
    for (auto& block : blocks) block();
    return !blocks.empty();
}

bool NetworkThread::performTransfers() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    bool ended = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const int code = message->data.result;
        auto it = transfers_.find(easy);
        if (it == transfers_.end()) continue;
        auto transfer = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(multi, easy);
        transfer->transferDone(code);
        ended = true;
    }
    return ended;
}

void NetworkThread::tickTransfers(double monotonicNow) {
    std::vector<std::shared_ptr<Transfer>> all;
    all.reserve(transfers_.size());
    for (auto& [easy, transfer] : transfers_) all.push_back(transfer);
    for (auto& transfer : all) transfer->tick(monotonicNow);
}

double NetworkThread::earliestTick() const {
    double earliest = std::numeric_limits<double>::infinity();
    for (const auto& [easy, transfer] : transfers_) earliest = std::min(earliest, transfer->nextTick());
    return earliest;
}

// Requests come in runs: the answer to one, then the caller's next request. For a moment after
// its last work the thread looks at its sockets and posts without sleeping, because waking a
// sleeping thread costs more than a whole small exchange on a kept connection.
void NetworkThread::awaitWork(double lastWork, double nextTick) {
    CURLM* multi = static_cast<CURLM*>(multi_);
    while (transfers_.size() <= kMostTransfersToSpinFor && now() - lastWork < kSpinSeconds) {
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, 0, &ready);
        long curlTimeout = -1;
        curl_multi_timeout(multi, &curlTimeout);
        // curl also has steps that wait on no socket, only to be called again.
        if (ready > 0 || curlTimeout == 0 || hasPending_.load()) return;
        // Lets the threads this one waits for (the caller, the delegate queue) run first on a
        // busy machine.
        std::this_thread::yield();
    }
    // Whole milliseconds, rounded up so that a tick is not run early, and at least one, so that a
    // tick due now but not yet past is not polled for in a loop.
    const double seconds = std::clamp(nextTick - now(), 0.001, kLongestSleepSeconds);
    sleeping_.store(true);
    if (!hasPending_.load()) curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::ceil(seconds * 1000)), nullptr);
    sleeping_.store(false);
}

void NetworkThread::run() {
    pthread_setname_np(pthread_self(), "network");
    double lastWork = 0;
    while (true) {
        const bool ran = runPosted();
        const bool ended = performTransfers();
        const double t = now();
        if (ran || ended) lastWork = t;
        double nextTick = earliestTick();
        if (t >= nextTick) {
            tickTransfers(t);
            nextTick = earliestTick();
        }
        awaitWork(lastWork, nextTick);
    }
}

}  // namespace platform
