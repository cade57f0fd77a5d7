/*
 * Adds a class and its load method to the shared class registry under a name.
 */
#include "ads/formats/fullscreen/GADFullScreenClassRegistration.h"

#include "platform/foundation/ClassRegistry.h"

void GADRegisterFullScreenAdClass(const std::string& name, std::type_index type,
                                  std::function<GADFullScreenAdLoadMethod> load) {
    auto& registry = platform::ClassRegistry::shared();
    // The first registration wins: a repeat call for a name that already has the load method
    // changes nothing.
    if (registry.classMethod<GADFullScreenAdLoadMethod>(name, kGADFullScreenAdLoadSelector)) return;
    platform::ClassRegistry::ClassDescription description;
    description.name = name;
    description.type = type;
    description.classMethods[kGADFullScreenAdLoadSelector] = std::move(load);
    registry.registerClass(std::move(description));
}
