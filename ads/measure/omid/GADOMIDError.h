#pragma once
// The measurement library's failures: errors of the domain "com.omid.library" whose user info
// holds only the message, one code per kind of refusal.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Error.h"

inline constexpr const char* kGADOMIDErrorDomain = "com.omid.library";

enum class GADOMIDErrorCode : int64_t {
    NotActivated = 2,
    CustomReferenceTooLong = 1500,
    EmptyScript = 1501,
    ImpressionOwnerNone = 1502,
    ImpressionOwnerNotNative = 1503,
    MediaEventsOwnerNotNative = 1504,
    EventFilterRefused = 1505,
    NilContext = 1506,
    NilAdSession = 1507,
    NilWebView = 1508,
    NilPartner = 1509,
    EmptyResources = 1510,
    NilFriendlyObstruction = 1511,
    BadObstructionReason = 1512,
    InvalidCreativeType = 1513,
    InvalidImpressionType = 1514,
    DefinedByJavaScriptNeedsJavaScriptOwner = 1515,
    OffMainThread = 1516,
};

class GADOMIDError {
public:
    // The error of `code` with its fixed message (1500 reads a length of 0: use the overload).
    static platform::Error make(GADOMIDErrorCode code);
    // 1500, naming the identifier's length.
    static platform::Error customReferenceTooLong(size_t length);
    // Fills `out` when given; the shape every failing operation with an error out-parameter uses.
    static void set(platform::Error* out, GADOMIDErrorCode code);
};
