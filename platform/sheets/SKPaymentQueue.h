#pragma once
// The store's payment check. The desktop has no store account, so whether payments can be made
// is a setting of the process: allowed unless set otherwise (a restricted device answers
// false). Thread-safe.

namespace platform {

class SKPaymentQueue {
public:
    static bool canMakePayments();
    static void setCanMakePayments(bool allowed);
};

}  // namespace platform
