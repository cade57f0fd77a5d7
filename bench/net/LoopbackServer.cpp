#include "LoopbackServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

const std::string& loopbackBaseURL() {
    static const std::string* url = [] {
        auto* server = new httplib::Server();
        static const std::string small(kSmallBody, 's');
        static const std::string large(kLargeBody, 'l');
        server->new_task_queue = [] { return new httplib::ThreadPool(512); };
        server->set_keep_alive_timeout(5);
        server->set_keep_alive_max_count(1000000);
        server->set_tcp_nodelay(true);
        static int listening = -1;
        server->set_socket_options([](int socket) {
            listening = socket;
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server->Get("/small", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(small, "application/octet-stream");
        });
        server->Get("/large", [](const httplib::Request&, httplib::Response& out) {
            // Served from the one copy, so the server's cost is small and the same on both sides.
            out.set_content_provider(large.size(), "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(large.data() + offset, std::min<size_t>(length, 1 << 20));
                                     });
        });
        const int port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0 || listening < 0) {
            std::fprintf(stderr, "bench: cannot listen on 127.0.0.1\n");
            std::abort();
        }
        // A second listen() only widens the queue the library set.
        ::listen(listening, 1024);
        // Connections wait in the queue until the accepting thread runs.
        std::thread([server] { server->listen_after_bind(); }).detach();
        return new std::string("http://127.0.0.1:" + std::to_string(port));
    }();
    return *url;
}

}  // namespace bench
