#pragma once
// Describes an adapter (or custom event) class for platform::ClassRegistry: its protocols, the
// selectors its instances implement and its typed class methods, with the signatures the SDK
// asks for (GADMediationAdapter.h, GADMAdNetworkAdapter.h). Registering also registers the
// mediation protocols' adoption ("GADRTBAdapter" adopts "GADMediationAdapter").

#include <functional>
#include <memory>
#include <string>

#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"

class GADAdapterClassBuilder {
public:
    // T derives from platform::Object and from the adapter interfaces it declares.
    template <typename T>
    static GADAdapterClassBuilder forType(std::string name) {
        GADAdapterClassBuilder builder(std::move(name));
        builder.description_.type = std::type_index(typeid(T));
        builder.description_.factory = [] { return std::shared_ptr<platform::Object>(std::make_shared<T>()); };
        return builder;
    }
    // A class without instances (or with a factory of the caller's).
    explicit GADAdapterClassBuilder(std::string name);

    GADAdapterClassBuilder& factory(platform::ClassRegistry::Factory factory);
    GADAdapterClassBuilder& superclass(std::string name);
    GADAdapterClassBuilder& conformsTo(std::string protocol);
    GADAdapterClassBuilder& implements(std::string selector);
    GADAdapterClassBuilder& setUp(std::function<GADMediationAdapterSetUp> setUp);
    GADAdapterClassBuilder& adapterVersion(GADVersionNumber version);
    GADAdapterClassBuilder& adSDKVersion(GADVersionNumber version);
    GADAdapterClassBuilder& networkExtrasClass(std::string className);
    // Any other class method, stored with its signature.
    template <typename Signature>
    GADAdapterClassBuilder& classMethod(std::string selector, std::function<Signature> method) {
        description_.classMethods[std::move(selector)] = std::move(method);
        return *this;
    }

    const platform::ClassRegistry::ClassDescription& description() const { return description_; }
    // False when the name is empty or taken.
    bool registerIn(platform::ClassRegistry& registry) const;

private:
    platform::ClassRegistry::ClassDescription description_;
};

// Makes "GADRTBAdapter" count as "GADMediationAdapter" in the registry. Idempotent.
void GADRegisterMediationProtocols(platform::ClassRegistry& registry);
