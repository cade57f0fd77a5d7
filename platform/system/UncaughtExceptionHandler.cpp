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

[[noreturn]] void onTerminate() {
    if (std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const Exception& exception) {
            if (UncaughtExceptionHandler handler = currentHandler.load()) handler(exception);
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
