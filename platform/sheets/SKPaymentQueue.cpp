/*
 * Keeps the payment setting in one process-wide atomic that starts as true, so reads and writes
 * need no lock.
 */
#include "platform/sheets/SKPaymentQueue.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> paymentsAllowed{true};
}  // namespace

bool SKPaymentQueue::canMakePayments() { return paymentsAllowed.load(); }

void SKPaymentQueue::setCanMakePayments(bool allowed) { paymentsAllowed.store(allowed); }

}  // namespace platform
