#pragma once
// One reason a user can give for muting a native ad, with the URL that reports it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADMuteThisAdReason {
public:
    // "reason" and "ping_url" (both required strings, the URL a valid one); null otherwise.
    static std::shared_ptr<GADMuteThisAdReason> fromDictionary(const platform::Value::Dictionary& dictionary);

    const std::string& reasonDescription() const { return reasonDescription_; }
    const platform::URL& muteThisAdURL() const { return muteThisAdURL_; }

private:
    GADMuteThisAdReason(std::string reasonDescription, platform::URL muteThisAdURL)
        : reasonDescription_(std::move(reasonDescription)), muteThisAdURL_(std::move(muteThisAdURL)) {}

    std::string reasonDescription_;
    platform::URL muteThisAdURL_;
};

using GADMuteThisAdReasons = std::vector<std::shared_ptr<GADMuteThisAdReason>>;

// The reasons of the entries that give one, in order; none when no entry does.
std::optional<GADMuteThisAdReasons> GADMuteThisAdReasonsFromArray(const platform::Value::Array& dictionaries);
