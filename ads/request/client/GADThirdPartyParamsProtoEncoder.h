#pragma once
// Describes the other ad networks' SDKs of a signal dictionary (versions, bidding signals,
// errors, latency) as one protocol-buffer record, "a3p": a full entry for each bidding adapter
// ("rtb") and a logging-only entry for each other installed adapter. Fields outside the setting
// "a3p_allowed_fields" are left out. One object serves one encoding.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class GADThirdPartyParamsProtoEncoder {
public:
    GADThirdPartyParamsProtoEncoder();
    ~GADThirdPartyParamsProtoEncoder();
    GADThirdPartyParamsProtoEncoder(const GADThirdPartyParamsProtoEncoder&) = delete;
    GADThirdPartyParamsProtoEncoder& operator=(const GADThirdPartyParamsProtoEncoder&) = delete;

    // Dot-padded web-safe Base64 of the record; none without allowed fields or entries.
    std::optional<std::string> encodeSignals(const platform::Value::Dictionary& signals);

private:
    // One adapter's entry with the texts it points into; defined beside the nanopb structures.
    struct SDKRecord;

    void createFullSDKProto(const platform::Value::Dictionary& adapter);
    void createLoggingOnlySDKProto(const platform::Value::Dictionary& adapter, const std::string& name);
    void attachName(const std::string& name, SDKRecord& record);
    void attachVersionNumbers(const platform::Value::Dictionary& adapter, SDKRecord& record);
    void attachErrorInformation(const platform::Value::Dictionary& adapter, SDKRecord& record);
    bool allows(const char* field) const { return allowedFields_.contains(field); }

    std::vector<std::unique_ptr<SDKRecord>> structArray_;
    std::set<std::string> allowedFields_;
    std::set<std::string> adaptersAlreadyConfigured_;
};
