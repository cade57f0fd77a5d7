#pragma once
// One devserver for a whole test program, started on first use and kept for the process (its
// routes' state is cleared by the tests that need it), stopped at exit.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "devserver/DevServer.h"

namespace devservertest {

// One whole request and answer: the server library builds the statics it parses requests with on
// its first request, and statics are destroyed at exit in the reverse order they were made, so
// they must exist before the exit handler that stops the server is registered.
inline void warmUp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /_control/warm-up HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }
    }
    ::close(fd);
}

inline devserver::DevServer& processServer() {
    static devserver::DevServer* instance = [] {
        auto* s = new devserver::DevServer();
        if (!s->start()) std::abort();
        warmUp(s->port());
        // Stopped before the statics its serving threads use are destroyed at exit.
        std::atexit([] { processServer().stop(); });
        return s;
    }();
    return *instance;
}

}  // namespace devservertest
