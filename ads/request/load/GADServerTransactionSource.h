#pragma once
// An object that turns a prepared server request into a server transaction: the request paired
// with its normalised response, plus the actions that came with it. The ad source makes sources
// by class name (setting "server_transaction_sources") and tries them in turn.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ads/request/render/GADNormalizedAnswer.h"
#include "platform/foundation/Error.h"

class GADServerRequest;
class GADServerTransaction;

class GADServerTransactionSource {
public:
    // Called once: a transaction or none, the actions (possibly empty), an error or none.
    using Completion = std::function<void(std::shared_ptr<GADServerTransaction> transaction,
                                          std::vector<GADServerResponseAction> actions,
                                          std::optional<platform::Error> error)>;
    virtual ~GADServerTransactionSource() = default;
    virtual void createServerTransactionForServerRequest(const std::shared_ptr<GADServerRequest>& serverRequest,
                                                         Completion completion) = 0;
};
