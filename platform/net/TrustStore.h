#pragma once
// The certificates URL sessions trust: the system's store plus those that the main bundle's
// Info.plist lists under "DevelopmentTrustedCertificates" (PEM files, paths relative to the
// bundle folder). One OpenSSL certificate store holds them all and is shared by every TLS
// connection, so a handshake does not parse the system's certificates again. The store is made
// again, from the system's certificates as first read, whenever the main bundle's folder
// changes, so a test that points the main bundle at another bundle gets that bundle's trust from
// its next connection on.

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class TrustStore {
public:
    static TrustStore& shared();

    // Reads what the next handshake will need, before its connection opens: a server times the
    // handshake from the connection on, and the first read (the system's certificates) can take
    // seconds on a busy machine, long enough for the server to give up.
    void prepare();
    // Installs the store into an OpenSSL SSL_CTX (curl's SSL context callback).
    void installInto(void* sslContext);

    // The key of Info.plist.
    static constexpr const char* kDevelopmentTrustedCertificatesKey = "DevelopmentTrustedCertificates";

private:
    TrustStore() = default;
    void refreshLocked();

    std::mutex mutex_;
    std::string loadedBundlePath_;
    bool loaded_ = false;
    std::shared_ptr<void> store_;  // X509_STORE*
};

}  // namespace platform
