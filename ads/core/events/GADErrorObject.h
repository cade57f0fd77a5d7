#pragma once
// An error carried in a notification's user info (under "error"), as the object it is rather
// than a description of it, so that an observer reads its code and text unchanged.

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

class GADErrorObject : public platform::Object {
public:
    explicit GADErrorObject(platform::Error error) : error(std::move(error)) {}
    const platform::Error error;
};
