// Runs a command and listens to the sound server's output while it runs: how long after the
// command's start its first sound came out, and whether it then played on. Prints one line:
//   first-sound SECONDS longest-silence SECONDS off-pitch WINDOWS
// (first-sound "none" when nothing was heard); run it for less time than the command plays. A
// window is off pitch when it sounds between sounding ones but outside the station tone's sweep,
// 220 to 880 Hz.
//
//   first_sound --monitor NAME --seconds N -- COMMAND [ARG]...
// The server is the one PULSE_SERVER names (else the default); the command's output goes to the
// error stream, and it is ended with SIGTERM after N seconds if it still runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "devserver/listener/MonitorRecorder.h"
#include "devserver/listener/SoundWindows.h"

namespace {

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s --monitor NAME --seconds N -- COMMAND [ARG]...\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string monitor;
    double seconds = 0;
    int command = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            command = i + 1;
            break;
        }
        if (i + 1 >= argc) return usage(argv[0]);
        if (arg == "--monitor") {
            monitor = argv[++i];
        } else if (arg == "--seconds") {
            seconds = std::strtod(argv[++i], nullptr);
        } else {
            return usage(argv[0]);
        }
    }
    if (monitor.empty() || seconds <= 0 || command == 0 || command >= argc) return usage(argv[0]);

    devserver::MonitorRecorder recorder(monitor);
    if (!recorder.started()) {
        std::fprintf(stderr, "first_sound: cannot record %s\n", monitor.c_str());
        return 1;
    }
    for (int i = 0; i < 100 && recorder.seconds() < 0.3; ++i) pause(0.05);
    if (recorder.seconds() < 0.3) {
        std::fprintf(stderr, "first_sound: %s records nothing\n", monitor.c_str());
        return 1;
    }

    const double start = recorder.seconds();
    const pid_t child = fork();
    if (child == 0) {
        // Its output goes to the error stream: the standard output is this program's line.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[command], argv + command);
        std::perror("first_sound: exec");
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    while (!ended && recorder.seconds() - start < seconds) {
        pause(0.05);
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    const double end = recorder.seconds();
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }

    std::optional<double> first;
    double silence = 0;
    double longest = 0;
    int offPitch = 0;
    const auto windows = devserver::soundWindows(recorder.samples(), devserver::MonitorRecorder::kRate);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto& window = windows[i];
        if (window.at < start || window.at > end) continue;
        if (!window.loud) {
            if (first) silence += devserver::kWindowSeconds;
            continue;
        }
        longest = std::max(longest, silence);
        silence = 0;
        if (!first) first = window.at - start;
        // A window where sound starts or stops is part silence, and its edge is no pitch.
        const bool steady = i > 0 && i + 1 < windows.size() && windows[i - 1].loud && windows[i + 1].loud;
        if (steady && (window.frequency < 200 || window.frequency > 900)) ++offPitch;
    }
    // The recording ends before the command is ended: silence at its end is silence while it ran.
    longest = std::max(longest, silence);
    if (first)
        std::printf("first-sound %.3f longest-silence %.3f off-pitch %d\n", *first, longest, offPitch);
    else
        std::printf("first-sound none longest-silence %.3f off-pitch 0\n", end - start);
    return 0;
}
