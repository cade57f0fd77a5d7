#pragma once
// One run of signal sources: the keys still awaited, the signals gathered so far and the
// completion, all touched only on the collection's own serial write queue. It finishes once:
// when the last awaited source has answered, or when its time limit passes, whichever comes
// first; sources still awaited then are reported and their later answers dropped.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ads/request/signals/GADSignal.h"

namespace platform {
class DispatchQueue;
class DispatchSourceTimer;
}  // namespace platform

class GADSignalCollection : public std::enable_shared_from_this<GADSignalCollection> {
public:
    using Signals = std::map<std::string, std::shared_ptr<const GADSignal>>;
    using Completion = std::function<void(Signals)>;

    static std::shared_ptr<GADSignalCollection> make(Completion completion);

    // Before start: a key whose source will answer.
    void await(const std::string& key);
    // Starts the time limit (seconds above 0); finishes at once when nothing is awaited.
    void start(double timeoutSeconds);
    // From any thread, any number of times: only the first answer of an awaited key counts.
    void sourceDidAnswer(const std::string& key, std::shared_ptr<const GADSignal> signal);

private:
    explicit GADSignalCollection(Completion completion);
    // Write queue only.
    void record(const std::string& key, std::shared_ptr<const GADSignal> signal);
    void timeOut(double timeoutSeconds);
    void finish();

    std::shared_ptr<platform::DispatchQueue> writeQueue_;
    std::set<std::string> awaitedKeys_;
    Signals results_;
    bool finished_ = false;
    std::shared_ptr<platform::DispatchSourceTimer> timer_;
    Completion completion_;
};
