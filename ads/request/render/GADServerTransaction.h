#pragma once
// The pair a renderer works on: the server request that was sent and the normalised response
// it received. Both are fixed at creation. Rendering reads the request through
// GADRenderingRequest; code that knows the concrete request class gets it back with
// serverRequest<GADServerRequest>() (nullptr when the request is of another class).

#include <memory>

#include "ads/request/render/GADRenderingRequest.h"

class GADServerRequest;
class GADServerResponse;

class GADServerTransaction {
public:
    GADServerTransaction(std::shared_ptr<GADRenderingRequest> serverRequest,
                         std::shared_ptr<const GADServerResponse> serverResponse)
        : serverRequest_(std::move(serverRequest)), serverResponse_(std::move(serverResponse)) {}

    const std::shared_ptr<GADRenderingRequest>& renderingRequest() const { return serverRequest_; }
    template <typename Request = GADServerRequest>
    std::shared_ptr<Request> serverRequest() const {
        return std::dynamic_pointer_cast<Request>(serverRequest_);
    }
    const std::shared_ptr<const GADServerResponse>& serverResponse() const { return serverResponse_; }

private:
    const std::shared_ptr<GADRenderingRequest> serverRequest_;
    const std::shared_ptr<const GADServerResponse> serverResponse_;
};
