/*
 * Builds a one-key request dictionary, with none rather than an empty dictionary for the off case.
 */
#include "ads/native/options/GADDisableImpressionHeaderParameter.h"

std::optional<platform::Value::Dictionary> GADDisableImpressionHeaderParameter(bool disable) {
    if (!disable) return std::nullopt;
    return platform::Value::Dictionary{{"d_imp_hdr", platform::Value("1")}};
}
