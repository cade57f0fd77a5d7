#pragma once
// Keys typed at the terminal, for the application's screen: standard input is put into raw mode
// when it is a terminal (restored by stop() and the destructor) and read on a thread of its
// own; every byte is handed to the handler on the main queue. End of input stops the reading.
//
// Contract: start() and stop() on the main thread; the handler runs on the main queue, never
// after stop() has returned.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace app {

class KeyboardInput {
public:
    using Handler = std::function<void(char key)>;

    explicit KeyboardInput(Handler handler);
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    void start();
    void stop();

private:
    struct Shared {
        std::atomic<bool> running{true};
        Handler handler;
    };
    void readLoop();
    std::shared_ptr<Shared> shared_;
    std::thread reader_;
    bool rawMode_ = false;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace app
