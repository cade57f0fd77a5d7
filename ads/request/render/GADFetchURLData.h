#pragma once
// Fetches an image a configuration names through the given session (its transaction records
// the body's digest and length, not the body). The callback gets the image decoded at the
// given scale, or internal error 15: the session's error, or "Failed to load data. Received %lu
// bytes." when the bytes are missing or are no image. The HTTP status is not judged.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

class GADEventContext;
class GADURLSession;

namespace platform {
class UIImage;
}

using GADFetchImageCompletion =
    std::function<void(std::shared_ptr<platform::UIImage> image, std::optional<platform::Error> error)>;

void GADFetchURLData(const platform::URL& url, const std::shared_ptr<GADURLSession>& session,
                     std::shared_ptr<GADEventContext> context, GADFetchImageCompletion completion, double scale);
