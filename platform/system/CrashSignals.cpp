/*
 * Puts one handler on a set of fatal signals, which runs a registered callback and then hands the
 * signal on to the action that was there before. install saves those earlier actions and readies
 * the unwinder and the alternate stack; onSignal later reads the saved state on whichever thread
 * took the signal. The callback pointer is atomic because the handler must not take a lock.
 */
#include "platform/system/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/system/CallStack.h"

namespace platform {
namespace {

std::atomic<CrashSignals::Callback> callback{nullptr};
std::atomic<bool> installed{false};
// Slot i belongs to kSignals[i]; install and onSignal both depend on that pairing.
struct sigaction previousActions[CrashSignals::kSignals.size()];

bool isDefault(const struct sigaction& action) {
    // With SA_SIGINFO set the action holds sa_sigaction instead, so sa_handler is compared only
    // when the flag is clear.
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void resetToDefaults() {
    struct sigaction defaults{};
    sigemptyset(&defaults.sa_mask);
    defaults.sa_handler = SIG_DFL;
    for (int signal : CrashSignals::kSignals) sigaction(signal, &defaults, nullptr);
}

void onSignal(int signal, siginfo_t* info, void*) {
    int savedErrno = errno;
    // Comes before the callback, so that a different watched signal raised by the callback ends
    // the process instead of entering this handler again.
    resetToDefaults();
    if (CrashSignals::Callback handler = callback.load()) handler(signal);
    for (std::size_t i = 0; i < CrashSignals::kSignals.size(); ++i) {
        if (!isDefault(previousActions[i])) sigaction(CrashSignals::kSignals[i], &previousActions[i], nullptr);
    }
    // A fault repeats when the instruction runs again; a sent signal has to be sent again. It stays
    // blocked until this handler returns.
    if (info != nullptr && info->si_code <= 0) raise(signal);
    errno = savedErrno;
}

}  // namespace

void CrashSignals::installAlternateStackForCurrentThread() {
    stack_t current{};
    // A thread that already has an alternate stack keeps it, so repeated calls map no further
    // memory.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    long minimum = sysconf(_SC_MINSIGSTKSZ);
    std::size_t size = 64 * 1024;
    // For a minimum of 20000 bytes, four times that is 80000, more than 65536, so 80000 is used.
    if (minimum > 0 && static_cast<std::size_t>(minimum) * 4 > size) size = static_cast<std::size_t>(minimum) * 4;
    // Kept for the thread's lifetime: the stack must outlive any signal the thread may take.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) munmap(memory, size);
}

std::vector<int> CrashSignals::install(Callback handler) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    callback.store(handler);
    if (installed.load()) return {};
    // Has to come before the loop below, since a signal may arrive as soon as the first handler is
    // in place.
    CallStack::primeUnwinder();
    installAlternateStackForCurrentThread();
    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    std::vector<int> failed;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (sigaction(kSignals[i], &action, &previousActions[i]) != 0) {
            // Marks the slot as default, so that onSignal restores nothing for a signal whose
            // earlier action was not saved.
            previousActions[i] = {};
            previousActions[i].sa_handler = SIG_DFL;
            failed.push_back(kSignals[i]);
        }
    }
    installed.store(true);
    return failed;
}

const char* CrashSignals::name(int signal) {
    switch (signal) {
        case SIGILL: return "SIGILL";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGFPE: return "SIGFPE";
        case SIGBUS: return "SIGBUS";
        case SIGSEGV: return "SIGSEGV";
        case SIGSYS: return "SIGSYS";
        default: return "UNKNOWN";
    }
}

}  // namespace platform
