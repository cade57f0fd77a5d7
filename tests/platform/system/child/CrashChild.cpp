// A program that crashes on purpose, for the crash tests:
//   platform_system_crash_child MODE RECORD MARKER
// It installs an earlier handler of its own (which writes MARKER when it runs), then the crash
// handlers under test (which write RECORD), then fails the way MODE says.

#include <csignal>
#include <string_view>
#include <thread>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "platform/system/CallStack.h"
#include "platform/system/CrashSignals.h"
#include "platform/system/Exception.h"
#include "platform/system/SignalSafeWriter.h"
#include "platform/system/UncaughtExceptionHandler.h"

namespace {

const char* recordPath = nullptr;
const char* markerPath = nullptr;
void* frames[128];

void writeMarker(const char* text) {
    int fd = open(markerPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    platform::SignalSafeWriter(fd).text(text);
    close(fd);
}

void recordSignal(int signal) {
    int count = platform::CallStack::captureReturnAddresses(frames, 128);
    int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    platform::SignalSafeWriter writer(fd);
    writer.text("excn\tsignal\nexcr\t");
    writer.text(platform::CrashSignals::name(signal));
    writer.text("\nstack-start\t\n");
    for (int i = 1; i < count; ++i) platform::CallStack::writeFrameLine(writer, reinterpret_cast<std::uintptr_t>(frames[i]));
    close(fd);
}

void recordException(const platform::Exception& exception) {
    int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    platform::SignalSafeWriter writer(fd);
    writer.text("excn\t");
    writer.text(exception.name());
    writer.text("\nexcr\t");
    writer.text(exception.reason());
    writer.text("\nstack-start\t\n");
    for (std::uintptr_t address : exception.callStackReturnAddresses()) platform::CallStack::writeFrameLine(writer, address);
    close(fd);
}

void throwingHandler(const platform::Exception& exception) {
    recordException(exception);
    throw platform::Exception("HandlerFailureException", "the handler threw");
}

void earlierSignalHandler(int) {
    writeMarker("earlier signal handler\n");
    signal(SIGSEGV, SIG_DFL);
    signal(SIGABRT, SIG_DFL);
}

void earlierTerminateHandler() {
    writeMarker("earlier terminate handler\n");
    std::abort();
}

}  // namespace

// Exported (and kept out of line) so that the record can name them.
extern "C" __attribute__((noinline, visibility("default"))) void sonvaleCrashWithSegmentationFault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

extern "C" __attribute__((noinline, visibility("default"))) void sonvaleThrowUncaughtException() {
    throw platform::Exception("TestFailureException", "nobody catches this");
}

extern "C" __attribute__((noinline, visibility("default"))) int sonvaleRecurseForever(int depth) {
    if (depth < 0) return 0;  // never: depth only grows
    volatile char padding[1024];
    padding[0] = static_cast<char>(depth);
    return sonvaleRecurseForever(depth + 1) + padding[0];
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::string_view mode = argv[1];
    recordPath = argv[2];
    markerPath = argv[3];

    // A sent signal that met the earlier handler would not come back to end the process, and a
    // handler without an alternate stack cannot run on an overflowed one: those modes have none.
    if (mode != "raise" && mode != "overflow") {
        signal(SIGSEGV, earlierSignalHandler);
        signal(SIGABRT, earlierSignalHandler);
    }
    std::set_terminate(earlierTerminateHandler);

    platform::CrashSignals::install(recordSignal);
    platform::setUncaughtExceptionHandler(recordException);

    if (mode == "segv") sonvaleCrashWithSegmentationFault();
    if (mode == "exception") sonvaleThrowUncaughtException();
    if (mode == "throwing-handler") {
        platform::setUncaughtExceptionHandler(throwingHandler);
        sonvaleThrowUncaughtException();
    }
    if (mode == "overflow") return sonvaleRecurseForever(0);
    if (mode == "raise") raise(SIGSEGV);
    if (mode == "thread-segv") std::thread(sonvaleCrashWithSegmentationFault).join();
    return 0;
}
