#include "platform/system/UncaughtExceptionHandler.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/system/Exception.h"

namespace platform {
namespace {

std::atomic<UncaughtExceptionHandler> currentHandler{nullptr};
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> handling{false};

[[noreturn]] void onTerminate() {
    // A handler that ends the process through terminate itself ends up here again; it gets one
    // chance only.
    if (handling.exchange(true)) {
        if (previousTerminate != nullptr) previousTerminate();
        std::abort();
    }
    if (std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const Exception& exception) {
            // What the handler throws must not keep the earlier terminate handler from running.
            try {
                if (UncaughtExceptionHandler handler = currentHandler.load()) handler(exception);
            } catch (...) {
            }
        } catch (...) {
        }
    }
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
    static std::once_flag hooked;
    std::call_once(hooked, [] { previousTerminate = std::set_terminate(onTerminate); });
    currentHandler.store(handler);
}

UncaughtExceptionHandler getUncaughtExceptionHandler() { return currentHandler.load(); }

}  // namespace platform
