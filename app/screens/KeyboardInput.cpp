/*
 * Reads terminal bytes on a background thread and posts each one to the main queue. The running
 * flag and the handler live in a shared block that queued keys hold weakly, so a key still waiting
 * when the object goes is dropped.
 */
#include "app/screens/KeyboardInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/core/DispatchQueue.h"

namespace app {

struct KeyboardInput::Saved {
    termios attributes{};
};

KeyboardInput::KeyboardInput(Handler handler) : shared_(std::make_shared<Shared>()), saved_(std::make_unique<Saved>()) {
    shared_->handler = std::move(handler);
}

KeyboardInput::~KeyboardInput() { stop(); }

void KeyboardInput::start() {
    if (reader_.joinable()) return;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_->attributes) == 0) {
        termios raw = saved_->attributes;
        // Without line buffering each key arrives at once, and without echo it is not printed.
        // Signal keys such as Ctrl-C keep working, as ISIG is left set.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        rawMode_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    shared_->running = true;
    reader_ = std::thread([this] { readLoop(); });
}

void KeyboardInput::stop() {
    shared_->running = false;
    // The flag is cleared before the join, or the reader would never leave its loop.
    if (reader_.joinable()) reader_.join();
    if (rawMode_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->attributes);
    rawMode_ = false;
}

void KeyboardInput::readLoop() {
    std::weak_ptr<Shared> weak = shared_;
    while (shared_->running) {
        pollfd descriptor{STDIN_FILENO, POLLIN, 0};
        // A short wait, so that stop() is noticed soon.
        const int ready = poll(&descriptor, 1, 100);
        if (ready <= 0) continue;
        char buffer[64];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const char key = buffer[i];
            platform::DispatchQueue::main()->async([weak, key] {
                auto shared = weak.lock();
                if (shared && shared->running) shared->handler(key);
            });
        }
    }
}

}  // namespace app
