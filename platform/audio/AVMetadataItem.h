#pragma once
// One piece of timed metadata and the groups they come in. A stream title is an item with key
// space "icy", key "StreamTitle", identifier "icy/StreamTitle" and common key "title".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

inline constexpr const char* AVMetadataKeySpaceIcy = "icy";
inline constexpr const char* AVMetadataIdentifierIcyMetadataStreamTitle = "icy/StreamTitle";
inline constexpr const char* AVMetadataIcyMetadataKeyStreamTitle = "StreamTitle";
inline constexpr const char* AVMetadataCommonKeyTitle = "title";

class AVMetadataItem : public Object {
public:
    static std::shared_ptr<AVMetadataItem> make(std::string identifier, std::string keySpace, std::string key,
                                                std::string commonKey, Value value);

    const std::string& identifier() const { return identifier_; }
    const std::string& keySpace() const { return keySpace_; }
    const std::string& key() const { return key_; }
    const std::string& commonKey() const { return commonKey_; }
    const Value& value() const { return value_; }
    // The value when it is a string, else nullptr.
    const std::string* stringValue() const { return value_.asString(); }

    // Loads the value asynchronously: the completion runs later on the main queue, never inside
    // this call. Items of a stream hold their value already, so loading always succeeds.
    void loadValue(std::function<void(Result<Value>)> completion) const;

private:
    AVMetadataItem() = default;
    std::string identifier_;
    std::string keySpace_;
    std::string key_;
    std::string commonKey_;
    Value value_;
};

struct AVTimedMetadataGroup {
    std::vector<std::shared_ptr<AVMetadataItem>> items;
};

}  // namespace platform
