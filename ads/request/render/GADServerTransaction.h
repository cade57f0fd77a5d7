#pragma once
// The pair a renderer works on: the server request that was sent and the normalised response
// it received. Both are fixed at creation.

#include <memory>

class GADServerRequest;
class GADServerResponse;

class GADServerTransaction {
public:
    GADServerTransaction(std::shared_ptr<GADServerRequest> serverRequest,
                         std::shared_ptr<const GADServerResponse> serverResponse)
        : serverRequest_(std::move(serverRequest)), serverResponse_(std::move(serverResponse)) {}

    const std::shared_ptr<GADServerRequest>& serverRequest() const { return serverRequest_; }
    const std::shared_ptr<const GADServerResponse>& serverResponse() const { return serverResponse_; }

private:
    const std::shared_ptr<GADServerRequest> serverRequest_;
    const std::shared_ptr<const GADServerResponse> serverResponse_;
};
