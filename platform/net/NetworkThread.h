#pragma once
// The one thread that runs every URL session transfer, around a libcurl multi handle. Created
// on first use and kept for the life of the process.
//
// Contract: post() runs blocks on the network thread in submission order. add() and remove()
// must be called on the network thread. A transfer's transferDone() is called once, on the
// network thread, after its handle has left the multi handle; tick() is called on every pass of
// the loop (at least every 50 ms) with the real monotonic time, for idle time-outs.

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
    };

    static NetworkThread& shared();

    void post(std::function<void()> block);
    bool isCurrent() const;

    // `easy` is a CURL easy handle.
    void add(void* easy, std::shared_ptr<Transfer> transfer);
    void remove(void* easy);

    // Real monotonic seconds.
    static double now();

private:
    NetworkThread();
    void run();

    void* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::unordered_map<void*, std::shared_ptr<Transfer>> transfers_;
};

}  // namespace platform
