#pragma once
// The "pps" request parameter: chosen entries of the request's extras (named by the setting
// pps_tx, extras key -> entry name), each written "name=a|b|c" and kept when the setting pps_rg
// matches it anywhere, joined with "~".

#include "platform/foundation/Value.h"

// `requestParameters` carries the request's "extras". {"pps": text}, or empty when nothing is kept,
// pps_rg is missing or does not compile.
platform::Value::Dictionary GADPPSParametersFromAdConfiguration(const platform::Value::Dictionary& requestParameters);
