/*
 * Gathers the facts about an adapter class in one description and hands them to a class registry
 * in a single step. The chained setters write into the shared description_ and return the builder,
 * while set-up, versions and extras class go through classMethod, where a second call for the same
 * selector replaces the first. Nothing reaches a registry before registerIn.
 */
#include "ads/mediation/registry/GADAdapterClassBuilder.h"

#include "ads/mediation/protocols/GADRTBAdapter.h"

GADAdapterClassBuilder::GADAdapterClassBuilder(std::string name) { description_.name = std::move(name); }

GADAdapterClassBuilder& GADAdapterClassBuilder::factory(platform::ClassRegistry::Factory factory) {
    description_.factory = std::move(factory);
    return *this;
}

GADAdapterClassBuilder& GADAdapterClassBuilder::superclass(std::string name) {
    description_.superclass = std::move(name);
    return *this;
}

GADAdapterClassBuilder& GADAdapterClassBuilder::conformsTo(std::string protocol) {
    description_.protocols.insert(std::move(protocol));
    return *this;
}

GADAdapterClassBuilder& GADAdapterClassBuilder::implements(std::string selector) {
    description_.instanceMethods.insert(std::move(selector));
    return *this;
}

GADAdapterClassBuilder& GADAdapterClassBuilder::setUp(std::function<GADMediationAdapterSetUp> setUp) {
    return classMethod<GADMediationAdapterSetUp>(kGADSetUpWithConfigurationSelector, std::move(setUp));
}

GADAdapterClassBuilder& GADAdapterClassBuilder::adapterVersion(GADVersionNumber version) {
    // The lambda holds its own copy of the version, so the stored method does not depend on this
    // builder's lifetime.
    return classMethod<GADMediationAdapterVersion>(kGADAdapterVersionSelector, [version] { return version; });
}

GADAdapterClassBuilder& GADAdapterClassBuilder::adSDKVersion(GADVersionNumber version) {
    return classMethod<GADMediationAdapterVersion>(kGADAdSDKVersionSelector, [version] { return version; });
}

GADAdapterClassBuilder& GADAdapterClassBuilder::networkExtrasClass(std::string className) {
    return classMethod<GADMediationAdapterNetworkExtrasClass>(kGADNetworkExtrasClassSelector,
                                                              [className] { return className; });
}

bool GADAdapterClassBuilder::registerIn(platform::ClassRegistry& registry) const {
    // The adoption goes in before the class, so a class that declares just the bidding protocol
    // counts as a mediation adapter as soon as it is registered.
    GADRegisterMediationProtocols(registry);
    return registry.registerClass(description_);
}

void GADRegisterMediationProtocols(platform::ClassRegistry& registry) {
    registry.registerProtocol(kGADRTBAdapterProtocol, {kGADMediationAdapterProtocol});
}
