/*
 * Lets a test build the transaction that rendering starts from, without a real server request. A
 * test sets the public fields of TestRenderingRequest and passes it to makeTransaction, which
 * pairs it with a response around the configuration. The overridden getters read the fields on
 * each call, so a later change shows in the next read.
 */
#pragma once
// A server request as rendering reads it, with values a test sets.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADEventContext.h"
#include "ads/request/render/GADRenderingRequest.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"

namespace rendertest {

class TestRenderingRequest : public GADRenderingRequest {
public:
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    std::string requestID() const override { return requestID_; }
    platform::Value::Dictionary signals() const override { return signals_; }
    std::string requestOrigin() const override { return "test"; }
    std::optional<platform::URLRequest> URLRequest() const override { return std::nullopt; }

    std::shared_ptr<GADEventContext> context_ = GADEventContext::make(GADEventContext::rootContext(), "request");
    std::string requestID_ = "request-1";
    platform::Value::Dictionary signals_;
};

// A transaction of a test request and a response with the given normalised configuration.
inline std::shared_ptr<GADServerTransaction> makeTransaction(const platform::Value::Dictionary& configuration,
                                                             std::shared_ptr<TestRenderingRequest> request =
                                                                 std::make_shared<TestRenderingRequest>()) {
    // The default argument is evaluated per call, so transactions made without a request do not
    // share one. To change fields afterwards, keep a shared_ptr, as this one is moved from.
    return std::make_shared<GADServerTransaction>(
        std::move(request), std::make_shared<GADServerResponse>(configuration, nullptr, platform::Value::Data{}));
}

}  // namespace rendertest
