// The store's product pages: /app/id<digits> answers the product page fixture naming that item.
#include <string>

#include "devserver/DevServer.h"

namespace devserver::routes {

void add_store(DevServer& server) {
    // The digits stay text and are never converted, so leading zeros survive and 19 digits cannot
    // overflow.
    server.addRoute("GET", R"(/app/id(\d{1,19}))", [&server](const Request& request, Response& response) {
        auto page = server.fixture("creatives/store-product.html", request);
        if (!page) {
            response.status = 500;
            response.body = "missing product page fixture";
            return;
        }
        const std::string placeholder = "{{PRODUCT_ID}}";
        // The search resumes where the digits were put in. That ends, because digits cannot form
        // the placeholder again: for /app/id42 each occurrence becomes 42.
        for (size_t at = page->find(placeholder); at != std::string::npos; at = page->find(placeholder, at))
            page->replace(at, placeholder.size(), request.matches[1]);
        response.contentType = "text/html; charset=utf-8";
        response.body = std::move(*page);
    });
}

}  // namespace devserver::routes
