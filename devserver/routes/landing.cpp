// Landing-page helpers for click tests: redirect chains and a slow page.
//   GET /landing/redirect/<n>?to=<url>  answers 302 to /landing/redirect/<n-1>?to=<url>, and at 0
//                                       302 to <url> (a store page, an address that refuses
//                                       connections, ...)
//   GET /landing/slow?seconds=<s>        answers a small page after s seconds (at most 10)
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>

#include "devserver/DevServer.h"

namespace devserver::routes {
namespace {

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void add_landing(DevServer& server) {
    server.addRoute("GET", R"(/landing/redirect/(\d{1,2}))", [](const Request& request, Response& response) {
        auto to = request.param("to");
        if (!to || to->empty()) {
            response.status = 400;
            response.body = "missing to";
            return;
        }
        int remaining = std::stoi(request.matches[1]);
        response.status = 302;
        response.addHeader("Location", remaining == 0 ? *to
                                                      : request.baseURL + "/landing/redirect/" +
                                                            std::to_string(remaining - 1) + "?to=" + percentEncoded(*to));
        response.body.clear();
    });
    server.addRoute("GET", "/landing/slow", [](const Request& request, Response& response) {
        double seconds = 0;
        if (auto text = request.param("seconds")) seconds = std::clamp(std::atof(text->c_str()), 0.0, 10.0);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        response.contentType = "text/html; charset=utf-8";
        response.body = "<!DOCTYPE html><html><head><title>Slow page</title></head><body>Finally here.</body></html>";
    });
}

}  // namespace devserver::routes
