#pragma once
// What rendering reads of the server request behind a transaction: its event context, its
// request identifier, the signals it was built from, the origin of its targeting and the URL
// request it sent. `GADServerRequest` adopts it; rendering needs nothing else of the request.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

class GADEventContext;

class GADRenderingRequest {
public:
    virtual ~GADRenderingRequest() = default;

    virtual std::shared_ptr<GADEventContext> context() const = 0;
    virtual std::string requestID() const = 0;
    // The collected signal dictionary; empty before collection.
    virtual platform::Value::Dictionary signals() const = 0;
    // The targeting's request origin ("recursive" for nested loads, ...).
    virtual std::string requestOrigin() const = 0;
    virtual std::optional<platform::URLRequest> URLRequest() const = 0;
};
