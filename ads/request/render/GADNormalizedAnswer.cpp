/*
 * Picks the first response and the well-formed actions out of a loosely typed value in two
 * independent steps, so an unusable response does not cost the actions.
 */
#include "ads/request/render/GADNormalizedAnswer.h"

GADNormalizedAnswer GADNormalizedAnswerFromValue(platform::Value answer) {
    GADNormalizedAnswer normalized;
    if (platform::Value::Dictionary* dictionary = answer.asDictionary()) {
        auto responses = dictionary->find("responses");
        platform::Value::Array* list = responses == dictionary->end() ? nullptr : responses->second.asArray();
        // Later entries are not tried: [5, {...}] gives no response at all.
        if (list && !list->empty() && list->front().isDictionary()) {
            normalized.firstResponse = std::move(*list->front().asDictionary());
        }
    }
    // The move above emptied only the first response, so "actions" is still whole here.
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
