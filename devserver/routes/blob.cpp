// The ad server's blob check: POST /blob/open with a request-signal blob as the body answers
// {"text", "key_id" (hex), "length"} once the development key opens it, else 400 {"error"}.
#include <string>

#include "devserver/DevServer.h"
#include "devserver/blob/BlobOpener.h"
#include "platform/foundation/Value.h"
#include "platform/util/Hex.h"

namespace devserver::routes {

// Handles a request in two steps that can each fail, loading the key and then opening the blob.
// Each step returns either a message or a result, and the first message ends the request.
void add_blob(DevServer& server) {
    server.addRoute("POST", "/blob/open", [](const Request& request, Response& response) {
        // Set before either step, so that errors go out as JSON too.
        response.contentType = "application/json";
        auto answerError = [&](const std::string& message) {
            response.status = 400;
            response.body = platform::Value(platform::Value::Dictionary{{"error", platform::Value(message)}}).toJSON();
        };
        const auto key = blob::developmentKey();
        // Returning the lambda's void result sends the error and leaves the handler in one
        // statement.
        if (const auto* problem = std::get_if<std::string>(&key)) return answerError(*problem);
        // std::get would throw if the key held a message, so this must stay after the check above.
        const auto opened = blob::openBlob(request.body, *std::get<const platform::RSAPrivateKey*>(key),
                                           blob::developmentKeyIdentifier());
        if (const auto* problem = std::get_if<std::string>(&opened)) return answerError(*problem);
        const auto& blob = std::get<blob::OpenedBlob>(opened);
        // The key identifier is hex-encoded because raw bytes need not be valid text in JSON.
        response.body = platform::Value(platform::Value::Dictionary{
                                            {"text", platform::Value(blob.text)},
                                            {"key_id", platform::Value(platform::hexEncode(blob.keyIdentifier))},
                                            {"length", platform::Value(static_cast<int64_t>(blob.blobLength))},
                                        })
                            .toJSON();
    });
}

}  // namespace devserver::routes
