#include "platform/net/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {

// The system's authorities, read once per process. Reading and parsing the system's certificate
// file takes tens of milliseconds, and seconds on a loaded machine, on the thread that runs every
// transfer: every handshake in progress stalls meanwhile (long enough for a server to give up on
// it). A store made again for another bundle takes these same certificates.
X509_STORE* systemStore() {
    static X509_STORE* store = [] {
        X509_STORE* made = X509_STORE_new();
        X509_STORE_set_default_paths(made);
        ERR_clear_error();
        return made;
    }();
    return store;
}

// The system's authorities in a new store: the certificates already read, and the system's
// certificate folder, whose files are read only when a chain asks for them.
void addSystemAuthorities(X509_STORE* store) {
    X509_STORE* system = systemStore();
    X509_STORE_lock(system);
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(system);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
        if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) X509_STORE_add_cert(store, cert);
    X509_STORE_unlock(system);
    if (X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
        X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
    ERR_clear_error();
}

}  // namespace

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
    addSystemAuthorities(store);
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

void TrustStore::prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
}

void TrustStore::installInto(void* sslContext) {
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store_.get()));
}

}  // namespace platform
