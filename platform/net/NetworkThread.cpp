#include "platform/net/NetworkThread.h"

#include <curl/curl.h>

#include <chrono>

namespace platform {
namespace {

// Enough for a burst of concurrent requests; beyond it handles are freed.
constexpr size_t kMaxSpareEasies = 256;
constexpr long kMaxCachedConnections = 256;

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
    thread_.detach();
}

double NetworkThread::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NetworkThread::post(std::function<void()> block) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wasEmpty = pending_.empty();
        pending_.push_back(std::move(block));
    }
    // Blocks already waiting have woken the thread, which takes every waiting block at once.
    if (wasEmpty) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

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
    if (spareEasies_.empty()) return curl_easy_init();
    void* easy = spareEasies_.back();
    spareEasies_.pop_back();
    return easy;
}

void NetworkThread::recycleEasy(void* easy) {
    remove(easy);
    if (spareEasies_.size() >= kMaxSpareEasies) {
        curl_easy_cleanup(static_cast<CURL*>(easy));
        return;
    }
    // Keeps only what curl keeps across a reset: its DNS and TLS session caches (connections
    // live in the multi handle's cache either way).
    curl_easy_reset(static_cast<CURL*>(easy));
    spareEasies_.push_back(easy);
}

void NetworkThread::run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    double lastTick = 0;
    while (true) {
        std::vector<std::function<void()>> blocks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            blocks.swap(pending_);
        }
        for (auto& block : blocks) block();

        int running = 0;
        curl_multi_perform(multi, &running);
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
        }

        const double t = now();
        if (t - lastTick >= 0.02) {
            lastTick = t;
            std::vector<std::shared_ptr<Transfer>> all;
            all.reserve(transfers_.size());
            for (auto& [easy, transfer] : transfers_) all.push_back(transfer);
            for (auto& transfer : all) transfer->tick(t);
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
}

}  // namespace platform
