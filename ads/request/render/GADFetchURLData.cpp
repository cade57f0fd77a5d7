/*
 * Sends one request through the session and decodes the collected bytes into an image. The
 * callback leaves by one of three exits, tried in order: the session's error, the decoded image,
 * or an error that tells how many bytes came.
 */
#include "ads/request/render/GADFetchURLData.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/net/GADURLSession.h"
#include "platform/ui/kit/UIImage.h"

namespace {

// The session collects the body and hands it back; the network log keeps its digest only.
constexpr int64_t kCollectBodyNotificationPolicy = 2;
// Shared by transport and decoding failures, so only the text tells them apart.
constexpr int64_t kImageFetchErrorCode = 15;

}  // namespace

void GADFetchURLData(const platform::URL& url, const std::shared_ptr<GADURLSession>& session,
                     std::shared_ptr<GADEventContext> context, GADFetchImageCompletion completion, double scale) {
    // The closure owns the completion and the scale, so it needs nothing from this frame once the
    // function has returned.
    session->sendRequest(
        platform::URLRequest(url), std::move(context), kCollectBodyNotificationPolicy,
        [completion = std::move(completion), scale](auto, std::optional<std::vector<uint8_t>> body,
                                                    std::optional<platform::Error> error) {
            if (error) return completion(nullptr, GADInternalErrorWithCode(kImageFetchErrorCode, error->localizedDescription()));
            const size_t length = body ? body->size() : 0;
            std::shared_ptr<platform::UIImage> image =
                length > 0 ? platform::UIImage::imageWithData(*body, scale) : nullptr;
            if (image) return completion(image, std::nullopt);
            // A missing body reports 0 bytes; 512 bytes that are no image report 512.
            completion(nullptr, GADInternalErrorWithCode(
                                    kImageFetchErrorCode,
                                    GADStringWithFormat("Failed to load data. Received %lu bytes.",
                                                        static_cast<unsigned long>(length))));
        });
}
