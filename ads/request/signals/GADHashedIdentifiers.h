#pragma once
// The hashed device identifiers that test-device lists hold: the MD5 hex digest (32 lower-case
// digits) of the advertising identifier, or of the identifier for vendor when the advertising
// identifier is empty or all zeros. Empty when there is no identifier at all.

#include <string>

std::string GADHashedIdentifierString(const std::string& identifier);
// GADHashedIdentifierString of the device's advertising identifier.
std::string GADHashedDeviceString();
