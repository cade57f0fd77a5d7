#pragma once
// The forced class list: the SDK's own registered classes, named "GAD..." or "VUZ...", in
// ascending byte order of their names; the Open Measurement classes ("GADOMID...") and
// GADGestureRecognizer, GADMarketplaceKitSignals, GADPAIDIdentifier and GADPAIDManager are left
// out. It is read from the class registry, so it stays complete as classes are added.
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"

std::vector<std::string> GADForcedClassList(const platform::ClassRegistry& registry = platform::ClassRegistry::shared());
// Looks up every class of the list in its order; the answers are not used.
void GADForceLinkClasses();
