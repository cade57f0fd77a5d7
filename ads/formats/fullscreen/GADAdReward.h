#pragma once
// The reward a rewarded ad promises, the application's server-side verification data, and the
// reward information a grant carries. The amount keeps the number it was given (2.5 stays 2.5);
// a missing reward is an empty type and amount 1.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADNotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADRewardGrantDidNotification = "com.zivire.mt.reward.grant.did";
inline constexpr const char* kGADRewardKey = "reward";
inline constexpr const char* kGADRewardUserIDKey = "userID";
inline constexpr const char* kGADRewardCustomRewardStringKey = "custom_reward_string";

class GADAdReward : public platform::Object {
public:
    // Null unless "rb_amount" is a number and "rb_type" a string.
    static std::shared_ptr<GADAdReward> makeWithRewardDictionary(const platform::Value::Dictionary* dictionary);
    // A missing type is empty; a missing amount (or one that is no number) is 1.
    static std::shared_ptr<GADAdReward> make(std::optional<std::string> type, std::optional<platform::Value> amount);

    const std::string& type() const { return type_; }
    // A number, of the kind it was given in.
    const platform::Value& amount() const { return amount_; }
    // The amount as text ("2.5", "10").
    std::string amountString() const { return amount_.stringValue(); }

    GADAdReward(std::string type, platform::Value amount) : type_(std::move(type)), amount_(std::move(amount)) {}

private:
    std::string type_;
    platform::Value amount_;
};

struct GADServerSideVerificationOptions {
    std::optional<std::string> userIdentifier;
    std::optional<std::string> customRewardString;
};

// What "com.zivire.mt.reward.grant.did" carries: the reward always, the two strings only when
// non-empty.
struct GADRewardInfo {
    std::shared_ptr<GADAdReward> reward;
    std::optional<std::string> userID;
    std::optional<std::string> customRewardString;

    platform::Value::Dictionary userInfo() const;
    GADUserInfoObjects userInfoObjects() const;
    static GADRewardInfo fromNotification(const GADNotification& notification);
};

// The reward of the first "rewards" entry of an ad configuration when it is valid, else an
// empty type and amount 1, with the verification strings.
GADRewardInfo GADAdRewardFromResponse(const platform::Value::Dictionary& configuration,
                                      const std::optional<std::string>& userID,
                                      const std::optional<std::string>& customRewardString);
