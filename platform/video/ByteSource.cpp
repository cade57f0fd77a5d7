/*
 * Picks the reader for a video's bytes from its URL: file URLs first, then http and https, then
 * any other scheme through the asset's resource loader. A URL without a scheme yields null, which
 * callers must check.
 */
#include "platform/video/ByteSource.h"

#include "platform/video/AVURLAsset.h"
#include "platform/video/FileByteSource.h"
#include "platform/video/HTTPByteSource.h"
#include "platform/video/ResourceLoaderByteSource.h"

namespace platform::video {

std::shared_ptr<ByteSource> makeByteSource(const AVURLAsset& asset, std::weak_ptr<ByteSourceClient> client) {
    const auto& url = asset.URL();
    const std::string scheme = url.scheme().value_or("");
    if (url.isFileURL()) return FileByteSource::make(url.path(), std::move(client));
    if (scheme == "http" || scheme == "https") return HTTPByteSource::make(url, std::move(client));
    if (scheme.empty()) return nullptr;
    return ResourceLoaderByteSource::make(url, asset.resourceLoader(), std::move(client));
}

}  // namespace platform::video
