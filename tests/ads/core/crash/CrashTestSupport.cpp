/*
 * Gives the crash tests their file paths and a way to run a separate process that may die without
 * taking the test down. A run builds an argument list and an environment, spawns the child with
 * its standard output sent to a file, waits for it to end, and then turns the wait status and that
 * file into a result. The paths and the output file hang off the test data root, so the tests and
 * the child look at the same files.
 */
#include "CrashTestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AdsTestEnvironment.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "tests/platform/system/CrashChildEnvironment.h"

namespace crashtest {

std::string crashDirectory() { return GADSDKCacheDirectoryURL("crash_reporting").value_or(""); }

std::string crashFile(const std::string& name) { return crashDirectory() + "/" + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void clearCrashFiles() {
    for (const char* name : {"signal_handling.txt", "exception_handling.txt", "crash_count.dat", "symbol_table.txt"}) {
        std::filesystem::remove(crashFile(name));
    }
    // The count is also cached in this process, so removing crash_count.dat alone would leave the
    // old number in memory.
    GADCrashReporterForgetCountForTesting();
}

ChildResult runChild(const std::string& dataRoot, const std::vector<std::string>& arguments) {
    std::vector<std::string> environment = sonvaletest::crashChildEnvironment();
    std::vector<char*> envp;
    // envp borrows pointers into `environment`, as argv does into `all`, so neither vector may
    // change or go away before the spawn.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string bundle = (std::filesystem::path(adstest::dataRoot()).parent_path() / "bundle").string();
    std::vector<std::string> all = {CRASH_CHILD_PATH, dataRoot, bundle};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Each run truncates and rewrites this one file, so two children must not run at the same
    // time.
    const std::string outputPath = (std::filesystem::path(adstest::dataRoot()).parent_path() / "child-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    ChildResult result;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile(outputPath);
    return result;
}

// A child that exits by itself, for instance with code 4 after a failed start-up, gives 0 here.
int runCrashingChild(const std::string& mode, const std::vector<std::string>& queryIDs) {
    std::vector<std::string> arguments = {mode};
    arguments.insert(arguments.end(), queryIDs.begin(), queryIDs.end());
    return runChild(adstest::dataRoot(), arguments).signal;
}

}  // namespace crashtest
