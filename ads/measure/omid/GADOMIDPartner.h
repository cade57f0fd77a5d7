#pragma once
// Who integrated the measurement library: a name and a version, both required.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class GADOMIDPartner {
public:
    // nullptr when either text is empty.
    static std::shared_ptr<GADOMIDPartner> make(std::string name, std::string versionString);

    const std::string& name() const { return name_; }
    const std::string& versionString() const { return versionString_; }
    // {"partnerName", "partnerVersion"}.
    platform::Value toJSON() const;

private:
    GADOMIDPartner(std::string name, std::string versionString)
        : name_(std::move(name)), versionString_(std::move(versionString)) {}
    std::string name_;
    std::string versionString_;
};
