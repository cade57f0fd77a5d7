// The request-signal blob for a typical signal set (about 1.4 KB of query text): the whole
// encryption beside its two costly steps alone, the RSA-OAEP wrap of the 38-byte key record and
// AES-128-CBC with HMAC-SHA1 over the text, so the share of each shows.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADEncryptSignalBlob.h"
#include "platform/foundation/FileLocations.h"
#include "platform/util/AES.h"
#include "platform/util/Base64.h"
#include "platform/util/Digest.h"
#include "platform/util/HMAC.h"
#include "platform/util/RSAPublicKey.h"

namespace {

// The work sits in a static's initialiser and so runs once per process. The benchmarks that use
// the settings call it first, so that the root is set before the store is touched.
void useTemporaryDataRoot() {
    static const bool done = [] {
        auto root = std::filesystem::temp_directory_path() / "sonvale-bench-blob";
        std::filesystem::create_directories(root);
        platform::FileLocations::setDataRoot(root.string());
        return true;
    }();
    (void)done;
}

// The padding depends only on the current length, so every run gets the same text. Each round adds
// at most 13 characters ("&eid=" and up to 8 digits, as 1399 * 7919 = 11078681), so the result has
// 1400 to 1412.
std::string typicalQuery() {
    std::string query =
        "slotname=%2F6499%2Fexample%2Fbanner&format=320x50_mb&sz=320x50&u_w=390&u_h=844&u_so=p&net=wi&gsb=wi"
        "&msid=com.example.radio&an=1.0.ios.com.example.radio&js=vira-sdk-i-v12.1.0&request_id=3c2f0a6e-9a51-4f0d"
        "&guci=0.0.0.0.0.0.0.0&pcl=1200&pseq_nums=7&time_in_session=35000&sst=1765591200000&c=123456789012345678"
        "&a3p=ChYKCAoBAQIBAxgDEgN4eXoqBm5ldHdvcmtQAQ..&nao=OAFAAQ..&p_sz=320x50&banner_format=320x50_mb";
    while (query.size() < 1400) query += "&eid=" + std::to_string(query.size() * 7919);
    return query;
}

void BM_EncryptSignalBlob(benchmark::State& state) {
    useTemporaryDataRoot();
    const std::string query = typicalQuery();
    for (auto _ : state) benchmark::DoNotOptimize(GADEncryptSignalBlob(query));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * query.size()));
}
BENCHMARK(BM_EncryptSignalBlob);

void BM_RSAWrapOfKeyRecordAlone(benchmark::State& state) {
    useTemporaryDataRoot();
    // Read and parsed once, outside the loop, so that only the wrap is timed. The setting must
    // hold a key that parses, as the loop dereferences the result.
    const auto key = platform::RSAPublicKey::fromBase64(GADSettings::sharedInstance()->stringForKey("blob_k"));
    // Parentheses make each vector sixteen equal bytes; braces would make two elements. These give
    // 32 of the record's 38 bytes.
    const auto record = GADBlobKeyMaterial(std::vector<uint8_t>(16, 1), std::vector<uint8_t>(16, 2));
    for (auto _ : state) benchmark::DoNotOptimize(key->encryptOAEPSHA1(record));
}
BENCHMARK(BM_RSAWrapOfKeyRecordAlone);

void BM_AESAndHMACAlone(benchmark::State& state) {
    const std::string query = typicalQuery();
    const std::vector<uint8_t> key(16, 1), iv(16, 2), macKey(16, 3);
    // A view of the text, not a copy, so query must outlive it.
    const std::span bytes(reinterpret_cast<const uint8_t*>(query.data()), query.size());
    for (auto _ : state) {
        auto ciphertext = platform::aes128CBCEncrypt(key, iv, bytes);
        // The MAC covers the ciphertext, not the query, so the encryption must come first.
        benchmark::DoNotOptimize(platform::hmac(platform::DigestAlgorithm::SHA1, macKey, *ciphertext));
    }
    // Counts query bytes, as BM_EncryptSignalBlob does, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * query.size()));
}
BENCHMARK(BM_AESAndHMACAlone);

}  // namespace

BENCHMARK_MAIN();
