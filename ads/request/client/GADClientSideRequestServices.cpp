/*
 * Keeps one process-wide set of services behind a lock and hands out copies, so callers run them
 * without holding it.
 */
#include "ads/request/client/GADClientSideRequestServices.h"

#include <mutex>

namespace {

std::mutex gLock;

GADClientSideRequestServices& installed() {
    // Never deleted, so a call during process exit still finds it.
    static GADClientSideRequestServices* const services = new GADClientSideRequestServices();
    return *services;
}

}  // namespace

void GADSetClientSideRequestServices(GADClientSideRequestServices services) {
    std::lock_guard<std::mutex> guard(gLock);
    installed() = std::move(services);
}

GADClientSideRequestServices GADClientSideRequestServicesInUse() {
    std::lock_guard<std::mutex> guard(gLock);
    return installed();
}
