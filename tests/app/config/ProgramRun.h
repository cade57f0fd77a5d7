#pragma once
// The sonvale executable started as a person starts it, for the tests that run the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildEnvironment.h"
#include "StationEnvironment.h"

namespace apptest {

// One run of the program, its output going to files in its own folder; "DATA" among the
// arguments stands for a data folder inside it. It draws in the terminal (its screens are read
// from its output) unless asked for its window, and never hands links to the desktop's
// applications. Its standard input ends at once, or, with Input::Keys, takes what type() sends.
enum class Screen { Terminal, Window };
enum class Input { None, Keys };
class Program {
public:
    // `display` replaces the DISPLAY the program gets, when set.
    explicit Program(const std::vector<std::string>& arguments, Screen screen = Screen::Terminal,
                     Input input = Input::None, const std::string& display = {}) {
        char pattern[] = "/tmp/sonvale-program-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::vector<std::string> args{std::string(std::getenv("SONVALE_BINARY_DIR")) + "/app/sonvale", "--no-open-urls"};
        if (screen == Screen::Terminal) args.push_back("--terminal");
        for (const auto& argument : arguments) args.push_back(argument == "DATA" ? (folder_ / "data").string() : argument);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ChildEnvironment environment(display);
        const std::string outPath = (folder_ / "out").string();
        const std::string errPath = (folder_ / "err").string();
        int keys[2] = {-1, -1};
        if (input == Input::Keys && pipe(keys) != 0) ADD_FAILURE() << "no pipe for the keys";
        // Between fork and exec the child only makes system calls: other threads of this
        // process may have held the allocator's lock at the fork.
        pid_ = fork();
        if (pid_ == 0) {
            const int in = keys[0] >= 0 ? keys[0] : open("/dev/null", O_RDONLY);
            if (keys[1] >= 0) close(keys[1]);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), environment.envp());
            _exit(127);
        }
        if (keys[0] >= 0) close(keys[0]);
        keys_ = keys[1];
    }
    ~Program() {
        if (keys_ >= 0) close(keys_);
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string out() const { return readFile(folder_ / "out"); }
    std::string err() const { return readFile(folder_ / "err"); }

    // Pumps the run loop until `text` is in standard output or `seconds` pass.
    bool waitForOutput(const std::string& text, double seconds) const {
        return pumpUntil([&] { return out().find(text) != std::string::npos; }, seconds);
    }

    // The exit status, once the program ended within `seconds`.
    std::optional<int> waitForExit(double seconds) {
        pumpUntil(
            [&] {
                int status = 0;
                if (status_) return true;
                if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            seconds);
        return status_;
    }

    void terminate() const { kill(pid_, SIGTERM); }
    void type(const std::string& text) const {
        ASSERT_EQ(write(keys_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::filesystem::path dataFolder() const { return folder_ / "data"; }

private:
    std::filesystem::path folder_;
    int keys_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace apptest
