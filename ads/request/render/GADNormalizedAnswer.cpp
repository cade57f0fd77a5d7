#include "ads/request/render/GADNormalizedAnswer.h"

GADNormalizedAnswer GADNormalizedAnswerFromValue(const platform::Value& answer) {
    GADNormalizedAnswer normalized;
    if (const platform::Value* responses = answer.find("responses"); responses && responses->isArray()) {
        const platform::Value::Array& list = *responses->asArray();
        if (!list.empty() && list.front().isDictionary()) normalized.firstResponse = *list.front().asDictionary();
    }
    const platform::Value* actions = answer.find("actions");
    if (!actions || !actions->isArray()) return normalized;
    for (const platform::Value& action : *actions->asArray()) {
        const platform::Value* name = action.find("name");
        if (!action.isDictionary() || !name || !name->isString()) continue;
        const platform::Value* info = action.find("info");
        normalized.actions.push_back(
            {*name->asString(), info && info->isDictionary() ? *info->asDictionary() : platform::Value::Dictionary{}});
    }
    return normalized;
}
