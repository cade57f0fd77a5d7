/*
 * Checks both texts before construction, so an existing partner has a non-empty name and version
 * and toJSON needs no checks of its own.
 */
#include "ads/measure/omid/GADOMIDPartner.h"

std::shared_ptr<GADOMIDPartner> GADOMIDPartner::make(std::string name, std::string versionString) {
    if (name.empty() || versionString.empty()) return nullptr;
    return std::shared_ptr<GADOMIDPartner>(new GADOMIDPartner(std::move(name), std::move(versionString)));
}

platform::Value GADOMIDPartner::toJSON() const {
    return platform::Value::dictionary({{"partnerName", name_}, {"partnerVersion", versionString_}});
}
