// The consent service: the POST that decides whether the user must be asked (see
// devserver/consent/ConsentService.h), the consent form page on its own for browsing, and the
// privacy page that the form's "Learn more" link opens outside the application.
#include "devserver/DevServer.h"
#include "devserver/consent/ConsentService.h"

namespace devserver::routes {

void add_consent(DevServer& server) {
    server.addRoute("POST", "/a/consent", [&server](const Request& request, Response& response) {
        const std::string form = server.fixture("consent/form.html", request).value_or("");
        auto answer = consent::answerConsentRequest(request.body, form, request.baseURL + "/consent/form/",
                                                   server.everyoneInEEA());
        response.status = answer.status;
        response.contentType = answer.contentType;
        response.body = std::move(answer.body);
    });
    server.addRoute("GET", "/consent/form/", [&server](const Request& request, Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = consent::renderConsentForm(server.fixture("consent/form.html", request).value_or(""));
    });
    server.addRoute("GET", "/consent/form/privacy", [&server](const Request& request, Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = server.fixture("consent/privacy.html", request).value_or("");
    });
}

}  // namespace devserver::routes
