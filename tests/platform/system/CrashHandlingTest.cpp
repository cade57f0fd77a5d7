// Children that crash on purpose leave a record written from inside the crash handlers; the
// records' frames must name the function that failed, and the handlers installed earlier must
// still run. The child runs with sanitizer options that leave the fatal signals to us.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/foundation/FileLocations.h"
#include "platform/system/CallStack.h"
#include "tests/platform/system/CrashChildEnvironment.h"


namespace {

// What one run of the child left behind. An empty text may mean an empty file or one the child did
// not create; readFile does not tell them apart.
struct ChildResult {
    int terminatingSignal = 0;  // 0 when the child exited
    std::string record;
    std::string marker;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the crash program with the mode, the record path and the marker path as its arguments,
// waits for it to end, and collects both files from a temporary folder of this run.
ChildResult runChild(const std::string& mode) {
    platform::TemporaryDataRoot root;
    std::string record = root.path() + "/record.txt";
    std::string marker = root.path() + "/marker.txt";
    std::vector<std::string> environment = sonvaletest::crashChildEnvironment();
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, which therefore must stay alive and
    // unchanged until the spawn. The null entry marks the end of the list.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = CRASH_CHILD_PATH;
    std::vector<char*> argv = {program.data(), const_cast<char*>(mode.c_str()), record.data(), marker.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    // The files are read only after the child has ended, so a half-written record can't be
    // mistaken for the result.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    ChildResult result;
    if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
    result.record = readFile(record);
    result.marker = readFile(marker);
    return result;
}

// The record's frames after its "stack-start" line, as the loader named them.
std::vector<platform::StackFrame> framesAfterStackStart(const std::string& record) {
    // A line that is no frame closes the current stack, and a later "stack-start" line opens the
    // next. A record with two stacks, such as an exception followed by its abort, therefore gives
    // the frames of both in one list.
    std::vector<platform::StackFrame> frames;
    std::istringstream lines(record);
    std::string line;
    bool inStack = false;
    while (std::getline(lines, line)) {
        if (line == "stack-start\t") {
            inStack = true;
            continue;
        }
        if (!inStack) continue;
        if (auto frame = platform::CallStack::parseFrameLine(line)) frames.push_back(*frame);
        else inStack = false;
    }
    return frames;
}

bool namesFunction(const std::vector<platform::StackFrame>& frames, const std::string& symbol) {
    for (const auto& frame : frames) {
        if (frame.symbol == symbol) return true;
    }
    return false;
}

TEST(CrashHandling, SegmentationFaultLeavesARecordAndRunsTheEarlierHandler) {
    ChildResult child = runChild("segv");
    EXPECT_EQ(child.terminatingSignal, SIGSEGV);
    // Searching backwards from position 0 can match only at the start, so 0 means that the record
    // begins with this text.
    EXPECT_EQ(child.record.rfind("excn\tsignal\nexcr\tSIGSEGV\nstack-start\t\n", 0), 0u) << child.record;
    auto frames = framesAfterStackStart(child.record);
    EXPECT_TRUE(namesFunction(frames, "sonvaleCrashWithSegmentationFault")) << child.record;
    EXPECT_TRUE(namesFunction(frames, "main")) << child.record;
    // The marker shows that the earlier handler ran exactly once, and the terminating signal shows
    // that the fault was not swallowed afterwards.
    EXPECT_EQ(child.marker, "earlier signal handler\n");
}

TEST(CrashHandling, FaultOnAnotherThreadIsRecordedFromThatThread) {
    ChildResult child = runChild("thread-segv");
    EXPECT_EQ(child.terminatingSignal, SIGSEGV);
    EXPECT_EQ(child.record.rfind("excn\tsignal\nexcr\tSIGSEGV\nstack-start\t\n", 0), 0u) << child.record;
    // There is no check for main here: the stack of a second thread does not pass through it.
    EXPECT_TRUE(namesFunction(framesAfterStackStart(child.record), "sonvaleCrashWithSegmentationFault")) << child.record;
    EXPECT_EQ(child.marker, "earlier signal handler\n");
}

TEST(CrashHandling, UncaughtExceptionLeavesARecordThenTheEarlierTerminateHandlerAborts) {
    ChildResult child = runChild("exception");
    EXPECT_EQ(child.terminatingSignal, SIGABRT);
    ASSERT_EQ(child.record.rfind("excn\tTestFailureException\nexcr\tnobody catches this\nstack-start\t\n", 0), 0u)
        << child.record;
    auto frames = framesAfterStackStart(child.record);
    EXPECT_TRUE(namesFunction(frames, "sonvaleThrowUncaughtException")) << child.record;
    // The earlier terminate handler aborts; the abort then leaves its own record and reaches the
    // earlier signal handler.
    EXPECT_NE(child.record.find("excn\tsignal\nexcr\tSIGABRT\n"), std::string::npos) << child.record;
    // The order matters: the terminate handler writes first, and the abort it causes then reaches
    // the signal handler.
    EXPECT_EQ(child.marker, "earlier terminate handler\nearlier signal handler\n");
}

TEST(CrashHandling, HandlerThatThrowsRunsOnceAndTheProcessStillEnds) {
    ChildResult child = runChild("throwing-handler");
    EXPECT_EQ(child.terminatingSignal, SIGABRT);
    EXPECT_EQ(child.record.rfind("excn\tTestFailureException\nexcr\tnobody catches this\n", 0), 0u) << child.record.substr(0, 200);
    // The exception thrown by the handler itself must not start a record of its own; the first
    // exception stays the one reported.
    EXPECT_EQ(child.record.find("HandlerFailureException"), std::string::npos);
    EXPECT_EQ(child.marker, "earlier terminate handler\nearlier signal handler\n");
}

TEST(CrashHandling, StackOverflowIsRecordedOnTheAlternateStack) {
    ChildResult child = runChild("overflow");
    EXPECT_EQ(child.terminatingSignal, SIGSEGV);
    // With the thread's stack used up, a handler has no room to run there, so a record exists only
    // if it got another stack. The message is cut to 200 characters because a record of endless
    // recursion can be very long.
    EXPECT_EQ(child.record.rfind("excn\tsignal\nexcr\tSIGSEGV\n", 0), 0u) << child.record.substr(0, 200);
    EXPECT_TRUE(namesFunction(framesAfterStackStart(child.record), "sonvaleRecurseForever"));
}

TEST(CrashHandling, SentSignalIsRecordedAndStillEndsTheProcess) {
    // A sent signal has no faulting instruction that would fail again once a handler returns, so
    // the process ends by SIGSEGV only if the handlers see to it.
    ChildResult child = runChild("raise");
    EXPECT_EQ(child.terminatingSignal, SIGSEGV);
    EXPECT_EQ(child.record.rfind("excn\tsignal\nexcr\tSIGSEGV\n", 0), 0u) << child.record;
}

}  // namespace
