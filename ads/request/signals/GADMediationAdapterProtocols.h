#pragma once
// What the SDK asks of a mediation adapter class it finds by name in the class registry: the
// protocol it conforms to and the class methods it answers, with their C++ signatures.
//  - "GADMediationAdapter": "adapterVersion" or "version", and "adSDKVersion", each
//    GADVersionNumber(); "networkExtrasClass", std::string() (the extras class name).
//  - "GADMAdNetworkAdapter" (the older protocol): "adapterVersion", std::string().

inline constexpr const char* kGADMediationAdapterProtocol = "GADMediationAdapter";
inline constexpr const char* kGADMAdNetworkAdapterProtocol = "GADMAdNetworkAdapter";
