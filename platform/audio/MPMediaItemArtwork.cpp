/*
 * Stores the size and the handler, and runs the handler anew for each image request, keeping no
 * image.
 */
#include "platform/audio/MPMediaItemArtwork.h"

namespace platform {

MPMediaItemArtwork::MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler)
    : bounds_(boundsSize), handler_(std::move(requestHandler)) {}

Value::Data MPMediaItemArtwork::imageWithSize(CGSize size) const { return handler_ ? handler_(size) : Value::Data{}; }

}  // namespace platform
