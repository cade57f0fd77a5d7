/*
 * Builds reward values from an ad configuration and carries them through the grant notification.
 * userInfo() and userInfoObjects() split a GADRewardInfo into its strings and its reward object,
 * and fromNotification() puts them together again under the same keys.
 */
#include "ads/formats/fullscreen/GADAdReward.h"

namespace {

// Treats an empty string as missing, so both cases look the same to callers.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::shared_ptr<GADAdReward> GADAdReward::makeWithRewardDictionary(const platform::Value::Dictionary* dictionary) {
    if (!dictionary) return nullptr;
    auto amount = dictionary->find("rb_amount");
    auto type = dictionary->find("rb_type");
    if (amount == dictionary->end() || type == dictionary->end()) return nullptr;
    // Types are checked, not converted: an "rb_amount" given as the text "10" is rejected.
    if (!amount->second.isNumber() || !type->second.isString()) return nullptr;
    return std::make_shared<GADAdReward>(*type->second.asString(), amount->second);
}

std::shared_ptr<GADAdReward> GADAdReward::make(std::optional<std::string> type, std::optional<platform::Value> amount) {
    platform::Value number = amount && amount->isNumber() ? *amount : platform::Value(1);
    return std::make_shared<GADAdReward>(type.value_or(""), std::move(number));
}

platform::Value::Dictionary GADRewardInfo::userInfo() const {
    platform::Value::Dictionary info;
    // An absent string gets no key at all, which fromNotification() reads back as no value.
    if (auto id = nonEmpty(userID)) info[kGADRewardUserIDKey] = *id;
    if (auto custom = nonEmpty(customRewardString)) info[kGADRewardCustomRewardStringKey] = *custom;
    return info;
}

GADUserInfoObjects GADRewardInfo::userInfoObjects() const {
    // A null reward is replaced here, so a GADRewardInfo filled in by hand still posts a reward
    // object.
    return {{kGADRewardKey, reward ? reward : GADAdReward::make(std::nullopt, std::nullopt)}};
}

GADRewardInfo GADRewardInfo::fromNotification(const GADNotification& notification) {
    GADRewardInfo info;
    info.reward = notification.userInfoObject<GADAdReward>(kGADRewardKey);
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = notification.userInfo.find(key);
        // A value that is not a string counts as missing.
        if (found == notification.userInfo.end() || !found->second.isString()) return std::nullopt;
        return *found->second.asString();
    };
    info.userID = text(kGADRewardUserIDKey);
    info.customRewardString = text(kGADRewardCustomRewardStringKey);
    return info;
}

GADRewardInfo GADAdRewardFromResponse(const platform::Value::Dictionary& configuration,
                                      const std::optional<std::string>& userID,
                                      const std::optional<std::string>& customRewardString) {
    GADRewardInfo info;
    auto rewards = configuration.find("rewards");
    // The check for an empty array must come before front(), which is undefined on one.
    if (rewards != configuration.end() && rewards->second.isArray() && !rewards->second.asArray()->empty()) {
        // Only the first entry is read. If it has "rb_amount" 10 but no "rb_type", the result is
        // null and the default below is used, even when a second entry is valid.
        info.reward = GADAdReward::makeWithRewardDictionary(rewards->second.asArray()->front().asDictionary());
    }
    if (!info.reward) info.reward = GADAdReward::make(std::nullopt, std::nullopt);
    info.userID = nonEmpty(userID);
    info.customRewardString = nonEmpty(customRewardString);
    return info;
}
