// The devserver program: `devserver --port N --tls-port M` (0 for a free port). Prints one line
// with both addresses and serves until SIGINT or SIGTERM. `--everyone-in-eea` has the consent
// service take every request as from the EEA, so that its form shows on any machine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devserver/DevServer.h"

namespace {

bool parsePort(const char* text, int* port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: devserver [--port N] [--tls-port M] [--fixtures DIR] [--everyone-in-eea]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--everyone-in-eea") {
            options.everyoneInEEA = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--port") {
            if (!parsePort(argv[++i], &options.port)) return usage();
        } else if (arg == "--tls-port") {
            if (!parsePort(argv[++i], &options.tlsPort)) return usage();
        } else if (arg == "--fixtures") {
            options.fixturesDir = argv[++i];
        } else {
            return usage();
        }
    }
    // Signals are taken synchronously so that stopping runs on the main thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devserver::DevServer server(options);
    if (!server.start()) return 1;
    std::printf("devserver listening on %s %s\n", server.baseURL().c_str(), server.tlsBaseURL().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
