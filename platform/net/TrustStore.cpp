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
    X509_STORE* store = X509_STORE_new();
    store_.reset(store, [](void* p) { X509_STORE_free(static_cast<X509_STORE*>(p)); });
    X509_STORE_set_default_paths(store);
    ERR_clear_error();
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
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
        ERR_clear_error();
        std::fclose(f);
    }
}

void TrustStore::installInto(void* sslContext) {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store_.get()));
}

}  // namespace platform
