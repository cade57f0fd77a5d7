#pragma once
// Extras that the application hands to one ad network, registered on a request under the name
// of their class (className()).

#include "platform/foundation/Object.h"

class GADAdNetworkExtras : public platform::Object {};
