#pragma once
// The one thread that runs every URL session transfer, around a libcurl multi handle. Created
// on first use and kept for the life of the process.
//
// Contract: post() runs blocks on the network thread in submission order. add(), remove() and
// recycleEasy() must be called on the network thread; takeEasy() on any thread. A transfer's
// transferDone() is called once, on the network thread, after its handle has left the multi
// handle; tick() is called with the real monotonic time, for time-outs, once that time reaches
// the earliest nextTick() of the transfers (and on some passes of the loop before). The thread
// sleeps until then when it has nothing else to do, so a transfer that waits on nothing but its
// socket costs no wake-ups of its own.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class NetworkThread {
public:
    class Transfer {
    public:
        virtual ~Transfer() = default;
        virtual void transferDone(int curlCode) = 0;
        virtual void tick(double monotonicNow) = 0;
        // The real monotonic time by which tick() must run; infinity for never.
        virtual double nextTick() const = 0;
    };

    static NetworkThread& shared();

    void post(std::function<void()> block);
    bool isCurrent() const;

    // `easy` is a CURL easy handle.
    void add(void* easy, std::shared_ptr<Transfer> transfer);
    void remove(void* easy);

    // A CURL easy handle with every option at its default: a used one when there is one, else a
    // new one. Building a handle for each request costs more than the request on a kept
    // connection.
    void* takeEasy();
    // Takes the handle out of the multi handle if it is there, resets it so that nothing of its
    // last request (method, body, headers, callbacks, limits) reaches the next, and keeps it for
    // takeEasy().
    void recycleEasy(void* easy);

    // Real monotonic seconds.
    static double now();

private:
    NetworkThread();
    void run();
    // Each returns whether it did anything.
    bool runPosted();
    bool performTransfers();
    void tickTransfers(double monotonicNow);
    double earliestTick() const;
    void awaitWork(double lastWork, double nextTick);

    void* multi_ = nullptr;
    std::thread thread_;
    std::thread::id id_;
    std::mutex mutex_;
    std::atomic<bool> hasPending_{false};
    std::atomic<bool> sleeping_{false};
    std::vector<std::function<void()>> pending_;
    std::unordered_map<void*, std::shared_ptr<Transfer>> transfers_;
    std::mutex spareMutex_;
    std::vector<void*> spareEasies_;  // guarded by spareMutex_
};

}  // namespace platform
