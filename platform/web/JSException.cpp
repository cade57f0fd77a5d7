/*
 * Joins an exception's name and message, omitting the separator when either is empty.
 */
#include "platform/web/JSException.h"

namespace platform {

std::string JSException::toString() const {
    if (name.empty()) return message;
    if (message.empty()) return name;
    return name + ": " + message;
}

}  // namespace platform
