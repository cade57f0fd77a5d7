// The settings store read from several threads while live values are applied: reads take a
// published state without a lock, so each read must see one whole batch, never a torn or an
// earlier store's state, and a thread always sees its own queued updates.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include "ads/core/settings/GADSettings.h"

using platform::Value;

namespace {

constexpr int kBatches = 300;
constexpr int kReaders = 4;
// Two counts without a range of their own, so that any number reads back as written.
constexpr const char* kFirstKey = "max_ad_unit_stats";
constexpr const char* kSecondKey = "max_click_stats_per_ad_unit";

}  // namespace

// One writer applies batches that set two keys to the same number; readers on other threads see
// both keys from the same batch, and never a number older than one they saw before.
TEST(SettingsConcurrency, ReadersSeeWholeBatchesInOrder) {
    std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
    settings->addEntriesFromDictionary({{kFirstKey, Value("0")}, {kSecondKey, Value("0")}});
    settings->flush();
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            int64_t last = 0;
            int reads = 0;
            while (writing.load() || reads < 10) {
                ++reads;
                std::map<std::string, std::string> pair = settings->stringsForKeys({kFirstKey, kSecondKey});
                int64_t seen = settings->integerForKey(kFirstKey);
                if (pair[kFirstKey] != pair[kSecondKey] || seen < last || seen > kBatches) failures.fetch_add(1);
                last = seen;
            }
        });
    }
    for (int i = 1; i <= kBatches; ++i) {
        const Value number(std::to_string(i));
        settings->addEntriesFromDictionary({{kFirstKey, number}, {kSecondKey, number}});
    }
    settings->flush();
    writing = false;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(settings->integerForKey(kFirstKey), kBatches);
    EXPECT_EQ(settings->objectForKey(kSecondKey), Value("300"));
}

// Each thread queues its own key's value and reads it back at once, while the other threads do
// the same: the read waits for the thread's own update, however busy the lock queue is.
TEST(SettingsConcurrency, AThreadAlwaysReadsItsOwnQueuedUpdate) {
    std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "concurrency_test_" + std::to_string(t);
            for (int i = 1; i <= kBatches / 2; ++i) {
                settings->addEntriesFromDictionary({{key, Value(std::to_string(i))}});
                if (settings->integerForKey(key) != i || settings->stringForKey(key) != std::to_string(i)) {
                    missed.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(missed.load(), 0);
    settings->flush();
}

// Stores made and dropped one after another on one thread: each answers with its own values,
// never with a state left from an earlier store (whose memory a new one may reuse).
TEST(SettingsConcurrency, EachStoreAnswersWithItsOwnState) {
    std::shared_ptr<GADSettings> kept = GADSettings::make(std::nullopt);
    kept->addEntriesFromDictionary({{"jsti", Value("-1")}});
    for (int i = 1; i <= 50; ++i) {
        std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
        EXPECT_EQ(settings->integerForKey("jsti"), 10) << "a fresh store answers the default";
        settings->addEntriesFromDictionary({{"jsti", Value(std::to_string(i))}});
        EXPECT_EQ(settings->integerForKey("jsti"), i);
        EXPECT_EQ(kept->integerForKey("jsti"), -1);
        settings->flush();
    }
}
