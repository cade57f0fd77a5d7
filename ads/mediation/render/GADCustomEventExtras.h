#pragma once
// The application's extras for its custom events, by custom-event label, registered on its
// request as network extras. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ads/request/load/GADAdNetworkExtras.h"
#include "platform/foundation/Value.h"

class GADCustomEventExtras : public GADAdNetworkExtras {
public:
    // Without a label nothing is stored (a console line says so); no extras leave the label's as
    // they were.
    void setExtras(const std::optional<platform::Value::Dictionary>& extras, const std::optional<std::string>& label);
    std::optional<platform::Value::Dictionary> extrasForLabel(const std::string& label) const;
    void removeAllExtras();
    std::map<std::string, platform::Value::Dictionary> allExtras() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, platform::Value::Dictionary> extras_;
};
