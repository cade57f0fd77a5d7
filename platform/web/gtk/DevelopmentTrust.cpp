/*
 * Checks a server's certificate chain with OpenSSL against a list of authorities taken from the
 * main bundle. developmentTrustedCertificates() loads their PEM texts, and
 * verifyCertificateChain() takes such texts as anchors together with the chain and the host. Each
 * call builds its own store, so nothing but the logger is kept between calls. Every failure along
 * the way, from an empty argument to a refused name, returns false.
 */
#include "platform/web/gtk/DevelopmentTrust.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

namespace platform::web {

namespace {

const Logger& trustLog() {
    static const Logger logger("com.sonvale.platform", "web");
    return logger;
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Reads the first certificate in the text and gives null when there is none. The BIO reads from
// the string's own memory, so `pem` must outlive it.
X509Ptr parse(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return nullptr;
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Decides which name check applies: OpenSSL matches IP addresses and DNS names against different
// entries of a certificate.
bool isIPAddress(const std::string& host) {
    std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> ip(a2i_IPADDRESS(host.c_str()),
                                                                            ASN1_OCTET_STRING_free);
    return ip != nullptr;
}

}  // namespace

std::vector<std::string> developmentTrustedCertificates() {
    std::vector<std::string> out;
    auto bundle = Bundle::main();
    const Value* list = bundle ? bundle->objectForInfoDictionaryKey("DevelopmentTrustedCertificates") : nullptr;
    if (!list || !list->isArray()) return out;
    for (const auto& entry : *list->asArray()) {
        if (!entry.isString() || entry.asString()->empty()) continue;
        std::string path = *entry.asString();
        if (path.front() != '/') path = bundle->bundlePath() + "/" + path;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // One bad entry does not cost the others: it is logged and the loop goes on.
        if (!in || text.str().empty()) {
            trustLog().error("Cannot read the development certificate " + path);
            continue;
        }
        out.push_back(text.str());
    }
    return out;
}

bool verifyCertificateChain(const std::vector<std::string>& chain, const std::vector<std::string>& anchors,
                            const std::string& host) {
    if (chain.empty() || anchors.empty() || host.empty()) return false;
    X509Ptr leaf = parse(chain.front());
    if (!leaf) return false;

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // The stack owns the certificates pushed onto it and frees them with itself.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); });
    if (!store || !intermediates) return false;
    bool anyAnchor = false;
    for (const auto& pem : anchors) {
        X509Ptr anchor = parse(pem);
        // The store takes a reference of its own, so `anchor` still releases ours. An anchor that
        // does not parse is passed over, as long as one other is added.
        if (anchor && X509_STORE_add_cert(store.get(), anchor.get()) == 1) anyAnchor = true;
    }
    if (!anyAnchor) return false;
    // Starts at 1 because entry 0 is the leaf. Unlike an anchor, an intermediate that does not
    // parse fails the whole check.
    for (size_t i = 1; i < chain.size(); ++i) {
        X509Ptr cert = parse(chain[i]);
        if (!cert) return false;
        if (sk_X509_push(intermediates.get(), cert.get()) == 0) return false;
        // Ownership passes to the stack only once the push has succeeded; without this the
        // certificate would be freed twice.
        cert.release();
    }

    // Declared last so that it is destroyed first: it points to the store, the leaf and the
    // intermediates without owning them.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // The name must be set before X509_verify_cert(), which then checks it along with the
    // signatures, dates and purpose.
    bool nameSet = isIPAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                     : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
    if (!nameSet) return false;
    if (X509_verify_cert(context.get()) != 1) {
        int error = X509_STORE_CTX_get_error(context.get());
        trustLog().error(std::string("Server certificate for ") + host +
                         " is not trusted: " + X509_verify_cert_error_string(error));
        return false;
    }
    return true;
}

}  // namespace platform::web
