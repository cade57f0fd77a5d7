#pragma once
// The certificates URL sessions trust in addition to the system's store: those that the main
// bundle's Info.plist lists under "DevelopmentTrustedCertificates" (PEM files, paths relative to
// the bundle folder). The list is read again whenever the main bundle's folder changes, so a
// test that points the main bundle at a built bundle is trusted from its next request on.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class TrustStore {
public:
    static TrustStore& shared();

    // Adds the development certificates to an OpenSSL SSL_CTX (curl's SSL context callback).
    void addCertificatesTo(void* sslContext);

    // The key of Info.plist.
    static constexpr const char* kDevelopmentTrustedCertificatesKey = "DevelopmentTrustedCertificates";

private:
    TrustStore() = default;
    void refreshLocked();

    std::mutex mutex_;
    std::string loadedBundlePath_;
    bool loaded_ = false;
    std::vector<std::shared_ptr<void>> certificates_;  // X509*
};

}  // namespace platform
