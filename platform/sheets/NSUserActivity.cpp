/*
 * Stores the activity's web page URL, first clearing one whose scheme, compared in lower case, is
 * neither http nor https, so "HTTPS" is kept.
 */
#include "platform/sheets/NSUserActivity.h"

#include "platform/util/TextCase.h"

namespace platform {

void NSUserActivity::setWebpageURL(std::optional<URL> url) {
    if (url) {
        const std::string scheme = lowercaseString(url->scheme().value_or(""));
        if (scheme != "http" && scheme != "https") url.reset();
    }
    webpageURL_ = std::move(url);
}

}  // namespace platform
