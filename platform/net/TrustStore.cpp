#include "platform/net/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"

namespace platform {

TrustStore& TrustStore::shared() {
    static TrustStore* store = new TrustStore();
    return *store;
}

void TrustStore::refreshLocked() {
    auto bundle = Bundle::main();
    const std::string path = bundle ? bundle->bundlePath() : std::string();
    if (loaded_ && path == loadedBundlePath_) return;
    loaded_ = true;
    loadedBundlePath_ = path;
    certificates_.clear();
    if (!bundle) return;
    const Value* list = bundle->objectForInfoDictionaryKey(kDevelopmentTrustedCertificatesKey);
    if (!list || !list->isArray()) return;
    for (const Value& item : *list->asArray()) {
        const std::string* relative = item.asString();
        if (!relative) continue;
        const std::string file = (std::filesystem::path(path) / *relative).string();
        FILE* f = std::fopen(file.c_str(), "r");
        if (!f) continue;
        while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
            certificates_.emplace_back(cert, [](void* p) { X509_free(static_cast<X509*>(p)); });
        }
        ERR_clear_error();
        std::fclose(f);
    }
}

void TrustStore::addCertificatesTo(void* sslContext) {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const auto& cert : certificates_) {
        X509_STORE_add_cert(store, static_cast<X509*>(cert.get()));
    }
    ERR_clear_error();
}

}  // namespace platform
