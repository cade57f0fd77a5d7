/*
 * Keeps one process-wide authorization status behind a mutex and decides, for each request,
 * whether to answer from it or to open a prompt. The first undetermined request queues its
 * completion and posts the prompt to the main queue; later ones only join the queue. The prompt's
 * reply comes back through answered(), which updates the status, saves it and releases the waiting
 * completions. File access, the prompt and the completions all run outside the lock, so they may
 * call back into this class.
 */
#include "platform/device/ATTrackingManager.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/core/DispatchQueue.h"

namespace platform {
namespace {

using Completion = std::function<void(ATTrackingManagerAuthorizationStatus)>;

struct State {
    std::mutex mutex;
    bool available = true;
    ATTrackingManagerAuthorizationStatus status = ATTrackingManagerAuthorizationStatus::NotDetermined;
    ATTrackingManagerAuthorizationStatus answer = ATTrackingManagerAuthorizationStatus::Denied;
    long requests = 0;
    ATTrackingManager::Prompt prompt;
    std::string answerFile;
    // True from the request that opens the prompt until answered() or a reset; meanwhile
    // undetermined requests only join `waiting`.
    bool prompting = false;
    std::vector<Completion> waiting;
};

State& state() {
    static State* s = new State();
    return *s;
}

// Accepts 1 to 3. NotDetermined (0) fails, and so do the -1 that stands for a missing file and the
// 0 a stream stores when the text is not a number.
bool isDeterminedValue(long value) {
    return value >= static_cast<long>(ATTrackingManagerAuthorizationStatus::Restricted) &&
           value <= static_cast<long>(ATTrackingManagerAuthorizationStatus::Authorized);
}

// Written beside and renamed over, so a crash leaves the old answer or the new one.
void storeAnswer(const std::string& file, ATTrackingManagerAuthorizationStatus status) {
    if (file.empty()) return;
    const std::string partial = file + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << static_cast<long>(status) << '\n';
        // A failed open or write stops before the rename, so the earlier answer survives.
        if (!out.flush()) return;
    }
    std::rename(partial.c_str(), file.c_str());
}

void deliver(const Completion& completion, ATTrackingManagerAuthorizationStatus status) {
    if (completion) DispatchQueue::global(QoS::Default)->async([completion, status] { completion(status); });
}

void answered(ATTrackingManagerAuthorizationStatus status) {
    std::vector<Completion> waiting;
    std::string file;
    {
        std::lock_guard lock(state().mutex);
        if (!state().prompting) return;  // the prompt answered twice
        state().prompting = false;
        state().status = status;
        waiting = std::move(state().waiting);
        // A moved-from vector is valid but unspecified; clear() makes it surely empty for the next
        // prompt.
        state().waiting.clear();
        file = state().answerFile;
    }
    // A NotDetermined reply is passed on but not saved, so a later request prompts again.
    if (status != ATTrackingManagerAuthorizationStatus::NotDetermined) storeAnswer(file, status);
    for (const auto& completion : waiting) deliver(completion, status);
}

}  // namespace

void ATTrackingManager::askPersonWith(Prompt prompt, std::string answerFile) {
    long stored = -1;
    if (std::ifstream in(answerFile); in) in >> stored;
    std::lock_guard lock(state().mutex);
    state().prompt = std::move(prompt);
    state().answerFile = std::move(answerFile);
    // Without a valid stored answer the current status stays as it is.
    if (isDeterminedValue(stored)) state().status = static_cast<ATTrackingManagerAuthorizationStatus>(stored);
}

ATTrackingManagerAuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    std::lock_guard lock(state().mutex);
    return state().status;
}

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(Completion completion) {
    ATTrackingManagerAuthorizationStatus result;
    Prompt prompt;
    {
        std::lock_guard lock(state().mutex);
        ++state().requests;
        if (state().status == ATTrackingManagerAuthorizationStatus::NotDetermined && state().prompt) {
            state().waiting.push_back(std::move(completion));
            if (state().prompting) return;
            state().prompting = true;
            prompt = state().prompt;
        } else {
            // With no prompt installed, the configured answer becomes the status itself: by
            // default NotDetermined turns into Denied, and later requests find it determined.
            if (state().status == ATTrackingManagerAuthorizationStatus::NotDetermined) state().status = state().answer;
            result = state().status;
        }
    }
    // `prompt` is set only for the request that opens it, whose completion already sits in
    // `waiting`; any other request that gets this far has `result` assigned.
    if (prompt) {
        DispatchQueue::main()->async([prompt] { prompt(answered); });
        return;
    }
    deliver(completion, result);
}

bool ATTrackingManager::isAvailable() {
    std::lock_guard lock(state().mutex);
    return state().available;
}

void ATTrackingManager::setAvailable(bool available) {
    std::lock_guard lock(state().mutex);
    state().available = available;
}

void ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus status) {
    std::lock_guard lock(state().mutex);
    state().status = status;
}

void ATTrackingManager::setAnswerToRequest(ATTrackingManagerAuthorizationStatus answer) {
    std::lock_guard lock(state().mutex);
    state().answer = answer;
}

long ATTrackingManager::requestCount() {
    std::lock_guard lock(state().mutex);
    return state().requests;
}

void ATTrackingManager::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().available = true;
    state().status = ATTrackingManagerAuthorizationStatus::NotDetermined;
    state().answer = ATTrackingManagerAuthorizationStatus::Denied;
    state().requests = 0;
    state().prompt = nullptr;
    state().answerFile.clear();
    state().prompting = false;
    state().waiting.clear();
}

}  // namespace platform
