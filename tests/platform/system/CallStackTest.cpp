/*
 * Checks the pieces that crash records are built from, in this process and without crashing it.
 * Text goes through a pipe and comes back as a string, so number formats and frame lines can be
 * compared byte for byte, and a written line can be handed straight to the parser. Addresses taken
 * inside small probe functions are then resolved back to those functions' names. The expected
 * strings repeat the probes' names, so renaming a probe or moving it to another namespace means
 * changing the strings as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/system/CallStack.h"
#include "platform/system/CrashSignals.h"
#include "platform/system/Exception.h"
#include "platform/system/SignalSafeWriter.h"
#include "platform/system/UncaughtExceptionHandler.h"

namespace {

// What the writer put into a pipe.
template <typename Write>
std::string written(Write write) {
    // Nothing reads until the callback has returned, so its whole output has to fit in the pipe's
    // buffer; more than that would block the write for good.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    platform::SignalSafeWriter writer(fds[1]);
    write(writer);
    // The write end has to be closed before the loop: read returns 0 only once no writer is left,
    // and otherwise the test would hang.
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    return text;
}

TEST(SignalSafeWriter, FormatsNumbersByHand) {
    EXPECT_EQ(written([](auto& w) { w.hex16(0); }), "0x0000000000000000");
    // Always sixteen digits: 0xdeadbeef has eight, so eight zeros go in front. The frame parser
    // accepts no other width.
    EXPECT_EQ(written([](auto& w) { w.hex16(0xdeadbeefULL); }), "0x00000000deadbeef");
    EXPECT_EQ(written([](auto& w) { w.hex16(0xffffffffffffffffULL); }), "0xffffffffffffffff");
    EXPECT_EQ(written([](auto& w) { w.decimal(std::int64_t{0}); }), "0");
    EXPECT_EQ(written([](auto& w) { w.decimal(std::int64_t{-1}); }), "-1");
    // The lowest value has no positive counterpart in 64 signed bits, so writing a minus sign and
    // then negating the number would overflow.
    EXPECT_EQ(written([](auto& w) { w.decimal(std::int64_t{INT64_MIN}); }), "-9223372036854775808");
    EXPECT_EQ(written([](auto& w) { w.decimal(std::uint64_t{4294967295u}); }), "4294967295");
    // A null pointer writes nothing, and a tab passes through unescaped.
    EXPECT_EQ(written([](auto& w) { w.text(static_cast<const char*>(nullptr)); w.text("a\tb"); }), "a\tb");
}

// Kept out of line so that it has a frame of its own, and given C linkage so that its symbol is
// the plain name. The first return address then lies in this function's body.
extern "C" __attribute__((noinline, visibility("default"))) std::uintptr_t sonvaleAddressInsideAFunction() {
    return platform::CallStack::returnAddresses().front();
}

TEST(CallStack, FrameLineNamesTheSymbolItsImageAndTheOffset) {
    // As the crash handlers do when they are installed.
    platform::CallStack::primeUnwinder();
    std::uintptr_t address = sonvaleAddressInsideAFunction();
    std::string line = written([&](auto& w) { platform::CallStack::writeFrameLine(w, address); });
    ASSERT_EQ(line.back(), '\n');
    // The parser takes a line without its newline, so the last character is cut off first.
    auto frame = platform::CallStack::parseFrameLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(frame.has_value()) << line;
    EXPECT_EQ(frame->symbol, "sonvaleAddressInsideAFunction");
    EXPECT_EQ(frame->address, address);
    // A return address follows a call instruction, so it can't be the function's first byte.
    // Taking the offset away must give exactly the function's start.
    EXPECT_GT(frame->offset, 0u);
    EXPECT_EQ(frame->address - frame->offset, reinterpret_cast<std::uintptr_t>(&sonvaleAddressInsideAFunction));
    EXPECT_NE(frame->image.find("platform_system_tests"), std::string::npos) << frame->image;
}

// Internal functions are in no table the dynamic loader keeps.
[[gnu::noinline]] std::uintptr_t addressInsideAnInternalFunction() {
    return platform::CallStack::returnAddresses().front();
}

int gDataOfTheExecutable = 7;

TEST(CallStack, InternalFunctionsAreNamedAndDataIsNot) {
    const platform::StackFrame frame = platform::CallStack::describe(addressInsideAnInternalFunction());
    // The symbol stays mangled: 12 is the length of the unnamed namespace's internal name, 31 that
    // of the function's name, and v means no parameters.
    EXPECT_EQ(frame.symbol, "_ZN12_GLOBAL__N_131addressInsideAnInternalFunctionEv");
    EXPECT_EQ(frame.address - frame.offset, reinterpret_cast<std::uintptr_t>(&addressInsideAnInternalFunction));

    // An address in a variable still finds its image, but gets no symbol and offset 0 instead of
    // the distance from some nearby function.
    const platform::StackFrame data =
        platform::CallStack::describe(reinterpret_cast<std::uintptr_t>(&gDataOfTheExecutable));
    EXPECT_EQ(data.symbol, "");
    EXPECT_EQ(data.offset, 0u);
    EXPECT_NE(data.image.find("platform_system_tests"), std::string::npos) << data.image;
}

TEST(CallStack, AddressNoImageHoldsHasEmptyFields) {
    // No image holds address 0x10, yet all three tabs are written, so the fields keep their
    // places.
    std::string line = written([](auto& w) { platform::CallStack::writeFrameLine(w, 0x10); });
    EXPECT_EQ(line, "\t0x0000000000000000\t\t0x0000000000000010\n");
}

TEST(CallStack, ParsesWellFormedLinesOnly) {
    auto frame = platform::CallStack::parseFrameLine("main\t0x000000000000002a\t/usr/bin/app\t0x00005555deadbeef");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (platform::StackFrame{"main", 0x2a, "/usr/bin/app", 0x5555deadbeefULL}));

    // Each entry breaks the good line above in its own way: too few or too many fields, a short
    // number, 18 characters without the 0x prefix, an uppercase digit, a digit beyond f, one digit
    // too many, an empty address.
    const char* malformed[] = {
        "",
        "main",
        "main\t0x000000000000002a\t/usr/bin/app",
        "main\t0x000000000000002a\t/usr/bin/app\t0x00005555deadbeef\textra",
        "main\t0x2a\t/usr/bin/app\t0x00005555deadbeef",
        "main\t000000000000002a00\t/usr/bin/app\t0x00005555deadbeef",
        "main\t0x000000000000002A\t/usr/bin/app\t0x00005555deadbeef",
        "main\t0x000000000000002g\t/usr/bin/app\t0x00005555deadbeef",
        "main\t0x000000000000002a\t/usr/bin/app\t0x00005555deadbeef0",
        "main\t0x000000000000002a\t/usr/bin/app\t",
    };
    for (const char* line : malformed) EXPECT_FALSE(platform::CallStack::parseFrameLine(line).has_value()) << line;
}

extern "C" __attribute__((noinline, visibility("default"))) void sonvaleMakeAnException(
    std::optional<platform::Exception>* made) {
    // Building the exception in place runs its constructor beneath this function, which puts this
    // function on the stack it captures.
    made->emplace("TestException", "the reason");
}

TEST(Exception, KeepsNameReasonAndTheStackThatMadeIt) {
    std::optional<platform::Exception> made;
    sonvaleMakeAnException(&made);
    const platform::Exception& exception = *made;
    EXPECT_EQ(exception.name(), "TestException");
    EXPECT_EQ(exception.reason(), "the reason");
    EXPECT_STREQ(exception.what(), "the reason");
    // The whole stack is searched, because frames of the constructor and of the optional may come
    // before the probe's.
    bool found = false;
    for (std::uintptr_t address : exception.callStackReturnAddresses()) {
        found = found || platform::CallStack::describe(address).symbol == "sonvaleMakeAnException";
    }
    EXPECT_TRUE(found);
    auto symbols = exception.callStackSymbols();
    ASSERT_EQ(symbols.size(), exception.callStackReturnAddresses().size());
    bool named = false;
    for (const auto& symbol : symbols) named = named || symbol.rfind("platform_system_tests sonvaleMakeAnException+0x", 0) == 0;
    EXPECT_TRUE(named);
}

void firstHandler(const platform::Exception&) {}
void secondHandler(const platform::Exception&) {}

TEST(UncaughtExceptionHandler, SettingReplacesAndTheEarlierOneCanBeRead) {
    platform::setUncaughtExceptionHandler(firstHandler);
    EXPECT_EQ(platform::getUncaughtExceptionHandler(), &firstHandler);
    platform::setUncaughtExceptionHandler(secondHandler);
    EXPECT_EQ(platform::getUncaughtExceptionHandler(), &secondHandler);
    // Null is accepted and removes the handler, which also leaves none set for later tests.
    platform::setUncaughtExceptionHandler(nullptr);
    EXPECT_EQ(platform::getUncaughtExceptionHandler(), nullptr);
}

TEST(CrashSignals, NamesTheWatchedSignalsAndNoOthers) {
    const std::pair<int, const char*> cases[] = {
        {SIGILL, "SIGILL"}, {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"},
        {SIGBUS, "SIGBUS"}, {SIGSEGV, "SIGSEGV"}, {SIGSYS, "SIGSYS"},   {SIGTERM, "UNKNOWN"}, {0, "UNKNOWN"},
    };
    for (auto [signal, name] : cases) EXPECT_STREQ(platform::CrashSignals::name(signal), name) << signal;
}

}  // namespace
