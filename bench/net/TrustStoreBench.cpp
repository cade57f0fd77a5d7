// The trust store made again for another main bundle (as each test of a program does), beside
// reading the system's certificates into a new store, which every remaking cost before the
// system's certificates were kept. Both run on the thread that drives every transfer.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/net/TrustStore.h"

namespace {

namespace fs = std::filesystem;

void BM_TrustStoreForANewBundle(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "sonvale-bench-trust";
    const std::string folders[2] = {(root / "a").string(), (root / "b").string()};
    for (const auto& folder : folders) fs::create_directories(folder);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    int turn = 0;
    for (auto _ : state) {
        platform::Bundle::setMainBundlePath(folders[turn++ % 2]);
        platform::TrustStore::shared().installInto(context);
    }
    SSL_CTX_free(context);
    fs::remove_all(root);
}

void BM_SystemCertificatesIntoANewStore(benchmark::State& state) {
    for (auto _ : state) {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_set_default_paths(store);
        X509_STORE_free(store);
    }
}

}  // namespace

BENCHMARK(BM_TrustStoreForANewBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemCertificatesIntoANewStore)->Unit(benchmark::kMicrosecond);
