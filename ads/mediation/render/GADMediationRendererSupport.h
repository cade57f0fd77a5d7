#pragma once
// What every new-protocol renderer takes from its render request before it asks an adapter: the
// request's targeting, the loaded ad's event context, the adapter instance (the one the bidding
// step kept for the class, else a new one), the credentials and the extras. Thread-safe.

#include <memory>
#include <optional>
#include <string>

#include "ads/mediation/registry/GADAdFormat.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIViewController;
}
class GADAdContent;
class GADAdNetworkExtras;
class GADEventContext;
class GADMediationAdapter;
class GADMediationCredentials;
class GADServerTransaction;
class GADTargeting;

// The server request's targeting; none when the request is of another kind.
std::shared_ptr<GADTargeting> GADMediationTargeting(const GADServerTransaction& transaction);
// The server request's context (the root context without a request).
std::shared_ptr<GADEventContext> GADMediationRequestContext(const GADServerTransaction& transaction);
// A child "ad" of the server request's context.
std::shared_ptr<GADEventContext> GADMediationAdContext(const GADServerTransaction& transaction);

// The instance the bidding step kept for the class in the server request (with `keptMustConform`,
// only when the instance's own class conforms to GADMediationAdapter), else a new instance; null
// when none can be made.
std::shared_ptr<GADMediationAdapter> GADMediationAdapterForClass(const GADServerTransaction& transaction,
                                                                 const std::string& className, bool keptMustConform);

// The format's credentials with the configuration's "data" when it is a dictionary.
std::shared_ptr<const GADMediationCredentials> GADMediationCredentialsForFormat(
    GADAdFormat format, const platform::Value::Dictionary& adConfiguration);
std::shared_ptr<GADAdNetworkExtras> GADMediationExtras(const std::shared_ptr<GADTargeting>& targeting,
                                                       const std::string& adapterClassName);

// Where a banner's network presents from: the loaded ad's publisher-provided or top view
// controller, else the same of the request's provider.
std::shared_ptr<platform::UIViewController> GADMediationPresentingViewController(
    const std::shared_ptr<GADAdContent>& loadedAd, const std::shared_ptr<GADTargeting>& targeting);
