// The settings store: getter conversions, live values applied and announced once, surviving a
// restart on the same file, and reset to the defaults.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "SQLiteFiles.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// Returns a path whose database files are gone, so that each test starts from nothing. The -wal
// and -shm companions must go too, because SQLite would otherwise find a leftover log beside the
// new file. remove accepts a name that does not exist.
std::string freshPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(adstest::dataRoot()) / "settings-tests";
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

using adstest::runSQL;

// Reads the row through a connection of its own, so the result shows what the file holds and not
// what a store keeps in memory. A file that cannot be opened, a missing table and a missing row
// all give nullopt.
std::optional<std::string> storedAdapterValue(const std::string& path, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return value;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select value from adapter_settings where name = ?;", -1, &st, nullptr) == SQLITE_OK) {
        // Parameters count from 1 while the result columns below count from 0. SQLITE_TRANSIENT
        // makes SQLite take its own copy of the key.
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    // Finalizing comes before closing, since sqlite3_close refuses a connection that still has
    // statements. After a failed prepare st is null, which finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// Counts "com.zivire.settings.update.did" posts for the life of the object.
class UpdateCounter {
public:
    // The block captures this, so a counter has to stay where it was built. Counting starts here,
    // and posts delivered earlier are not seen.
    UpdateCounter() {
        observers_.addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& n) {
                                          // The sender is compared here because the registration
                                          // takes posts of all objects; a post of the same name
                                          // from another sender leaves the count alone.
                                          if (n.object == GADApplication::sharedInstance()) ++count_;
                                      });
    }
    int count() const { return count_.load(); }

private:
    // Atomic because the block may run on a queue's thread while the test thread reads the count.
    // It is declared before observers_ and so outlives it during destruction.
    std::atomic<int> count_{0};
    GADObserverCollection observers_;
};

// Posts come from a global queue; wait for the queue work queued so far to run.
void settle(GADSettings& settings) {
    // The store's own queue comes first, since work still waiting there may yet lead to a post.
    // Only then does waiting for the workers cover that post as well.
    settings.flush();
    platform::DispatchQueue::waitForWorkersIdle(5);
}

}  // namespace

// Puts a value of a different shape under each key in one delivery and then reads it with several
// getters. The entry keeps its form and each getter converts on reading, which is why one key can
// give both 0.5 and 0.
TEST(Settings, GettersConvertWhatTheyFind) {
    std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
    settings->addEntriesFromDictionary({
        {"gads:preload_ad_backoff_multiplier", Value("0.5")},
        {"refresh_interval", Value(" -12abc")},
        {"close_button_invis", Value("true")},
        {"enable_afs_exp_ids", Value("0")},
        {"iab_handle_clicks", Value("Yes")},
        {"logger_max_event_count", Value(Value::Dictionary{{"a", Value(1)}})},
        {"experiment_ids", Value("{\"not\":\"an array\"}")},
        {"sdk_core_query_params", Value(7)},
    });
    EXPECT_DOUBLE_EQ(settings->doubleForKey("gads:preload_ad_backoff_multiplier"), 0.5);
    // The integer reading of "0.5" stops at the point and gives 0; it does not round.
    EXPECT_EQ(settings->integerForKey("gads:preload_ad_backoff_multiplier"), 0);
    // The leading space is skipped, the sign and digits are taken, and reading ends at the first
    // letter: " -12abc" gives -12.
    EXPECT_EQ(settings->integerForKey("refresh_interval"), -12);
    EXPECT_TRUE(settings->boolForKey("close_button_invis"));
    EXPECT_FALSE(settings->boolForKey("enable_afs_exp_ids"));
    EXPECT_TRUE(settings->boolForKey("iab_handle_clicks"));
    // Server values of the wrong kind fall back instead of failing.
    EXPECT_EQ(settings->integerForKey("logger_max_event_count"), 0);
    EXPECT_FALSE(settings->boolForKey("logger_max_event_count"));
    // Created after the scalar reads, so that the checks below concern the two container reads.
    adstest::ErrorReports reports;
    // The first text is valid JSON but holds an object where an array is asked for; the second
    // value is a number and no container at all. Both reads give an empty container and a report
    // instead of a failure.
    EXPECT_TRUE(settings->arrayForKey("experiment_ids").empty());
    EXPECT_TRUE(settings->dictionaryForKey("sdk_core_query_params").empty());
    // Only the start of the message is compared, because the text after "error: " describes the
    // parse failure in detail.
    EXPECT_TRUE(reports.containsPrefix("Error deserializing JSON object.\nkey: experiment_ids\nvalue: {\"not\":\"an array\"}\nerror: "));
    EXPECT_TRUE(reports.containsPrefix("Error deserializing JSON object.\nkey: sdk_core_query_params\nvalue: 7\nerror: "));
    EXPECT_EQ(settings->stringForKey("experiment_ids"), "{\"not\":\"an array\"}") << "a failed parse leaves the text";
}

// Reading an unknown key yields the empty value of the getter's type and a report each time, with
// nothing remembered between reads.
TEST(Settings, AKeyWithoutDefaultReportsOnEveryRead) {
    std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
    adstest::ErrorReports reports;
    EXPECT_EQ(settings->stringForKey("no_such_key"), "");
    EXPECT_FALSE(settings->boolForKey("no_such_key"));
    EXPECT_EQ(settings->integerForKey("no_such_key"), 0);
    EXPECT_TRUE(settings->arrayForKey("no_such_key").empty());
    // Four getters were called, so four reports are due; a report limited to the first read of a
    // key would give 1.
    EXPECT_EQ(reports.count("Settings key must have a default value. Key: no_such_key"), 4u);
    // The bulk read adds one report for the unknown key, taking the count from 4 to 5. The two
    // known keys come back as text, so the numeric default 60 reads "60".
    std::map<std::string, std::string> strings = settings->stringsForKeys({"no_such_key", "blob_key", "refresh_interval"});
    EXPECT_EQ(strings["no_such_key"], "");
    EXPECT_EQ(strings["blob_key"], "blob");
    EXPECT_EQ(strings["refresh_interval"], "60");
    EXPECT_EQ(reports.count("Settings key must have a default value. Key: no_such_key"), 5u);
}

// Follows one file through a first delivery, a repeated one, a restart, a reset and a new
// delivery, checking at each stage both the values and the number of posts.
TEST(Settings, LiveValuesAreAnnouncedOncePersistedAndSurviveARestart) {
    std::string path = freshPath("live");
    platform::DispatchQueue::waitForWorkersIdle(5);  // announcements of earlier tests
    // Built only after the wait, so late posts are not counted. It spans all the stores below: the
    // count is 1 after the first delivery, stays 1 through the repeat and the restart, and ends at
    // 2.
    UpdateCounter updates;
    {
        // The block limits this store's life, so the test lets go of it before the same file is
        // opened again as after a restart.
        std::shared_ptr<GADSettings> settings = GADSettings::make(path);
        ASSERT_TRUE(settings->isPersistent());
        // The first live text of a numeric default counts as a change, although it reads the same.
        settings->addEntriesFromDictionary({{"refresh_interval", Value("60")}, {"jsti", Value("12")}});
        EXPECT_EQ(settings->integerForKey("jsti"), 12) << "a read after an update on the same thread sees it";
        settle(*settings);
        // Two keys changed but one post is expected: the announcement belongs to the delivery and
        // not to each key.
        EXPECT_EQ(updates.count(), 1);
        settings->addEntriesFromDictionary({{"refresh_interval", Value("60")}, {"jsti", Value("12")}});
        settings->addEntriesFromDictionary({});
        settle(*settings);
        EXPECT_EQ(updates.count(), 1) << "unchanged values post nothing";
    }
    std::shared_ptr<GADSettings> restarted = GADSettings::make(path);
    EXPECT_EQ(restarted->integerForKey("jsti"), 12);
    // The type tells where the value came from. A stored row comes back as the text "60", while
    // the default is the number 60.
    EXPECT_EQ(restarted->objectForKey("refresh_interval"), Value("60"));
    settle(*restarted);
    EXPECT_EQ(updates.count(), 1) << "loading stored rows announces nothing";

    restarted->resetToDefaults();
    // Numbers again instead of text, so these are the defaults and not the rows loaded from the
    // file.
    EXPECT_EQ(restarted->objectForKey("jsti"), Value(10));
    EXPECT_EQ(restarted->objectForKey("refresh_interval"), Value(60));
    // A second store on the same path loads the rows afresh and still finds "12", although the
    // first store now reads 10.
    EXPECT_EQ(GADSettings::make(path)->objectForKey("jsti"), Value("12")) << "a reset leaves the stored rows";
    // The server's next delivery counts again, even with the values the file already holds.
    restarted->addEntriesFromDictionary({{"jsti", Value("12")}});
    EXPECT_EQ(restarted->integerForKey("jsti"), 12);
    settle(*restarted);
    // The reset took the live value out of memory, so "12" is a change against the default even
    // though the file already holds it. The count goes from 1 to 2.
    EXPECT_EQ(updates.count(), 2);
}

// Covers two stages of failure, the open itself and the first statement. In both the store reports
// once, says it is not persistent and goes on serving values from memory.
TEST(Settings, AFileThatCannotBeOpenedLeavesTheStoreInMemory) {
    const std::string garbage = freshPath("not-a-database");
    {
        std::ofstream out(garbage, std::ios::binary);
        // The content lacks SQLite's file header. The stream is closed at the end of the block, so
        // the bytes are written before a store opens the file.
        out << std::string(4096, 'x');
    }
    struct Case {
        std::string path;
        const char* report;
    };
    // No folder can be created under /proc, so the first path fails on opening. SQLite opens the
    // second without reading its content and notices the wrong header only when a statement runs,
    // hence the report about the table.
    const Case cases[] = {
        {"/proc/no-such-dir/Settings", "Couldn't open database."},
        {garbage, "Couldn't create table. file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        adstest::ErrorReports reports;
        std::shared_ptr<GADSettings> settings = GADSettings::make(c.path);
        EXPECT_FALSE(settings->isPersistent());
        // The report must be there as soon as make returns, before any value is delivered.
        EXPECT_EQ(reports.count(c.report), 1u);
        settings->addEntriesFromDictionary({{"jsti", Value("12")}});
        EXPECT_EQ(settings->integerForKey("jsti"), 12);
        // Lets the queued work of this case finish before the next case starts with a collector of
        // its own.
        settle(*settings);
    }
}

// Uses files that open normally but whose table turns writes away, once for a single row and once
// for all statements. The values must stay readable in memory either way.
TEST(Settings, RowsTheFileRefusesAreReportedAndKeptInMemory) {
    // Builds the table before the store sees the file. The store then works with the table it
    // finds, including its triggers and its column names.
    auto prepared = [](const std::string& name, const char* schema) {
        std::string path = freshPath(name);
        runSQL(path, schema);
        return path;
    };

    // One row refused: the others of the same delivery are still written.
    std::string refusing = prepared("refusing",
                                    "create table settings (name text primary key, value text);"
                                    "create trigger refuse before insert on settings when new.name = 'jsti'"
                                    " begin select raise(abort, 'refused'); end;");
    {
        adstest::ErrorReports reports;
        std::shared_ptr<GADSettings> settings = GADSettings::make(refusing);
        settings->addEntriesFromDictionary({{"jsti", Value("12")}, {"refresh_interval", Value("45")}});
        // The write happens behind the call that delivered the values, so its report can be
        // expected only after this wait.
        settle(*settings);
        EXPECT_EQ(reports.count("Couldn't insert key/string. key: jsti\nstring: 12\nError: refused"), 1u);
        EXPECT_EQ(settings->integerForKey("jsti"), 12);
    }
    std::shared_ptr<GADSettings> reopened = GADSettings::make(refusing);
    // The text "45" shows that the row reached the file. jsti was never written, so the new store
    // falls back to its numeric default 10.
    EXPECT_EQ(reopened->objectForKey("refresh_interval"), Value("45"));
    EXPECT_EQ(reopened->objectForKey("jsti"), Value(10));

    // A table of other columns: neither statement can even be prepared.
    std::string foreign = prepared("foreign", "create table settings (k text, v text);");
    // The collector has to exist before make, because loading the rows is what fails first.
    adstest::ErrorReports reports;
    std::shared_ptr<GADSettings> settings = GADSettings::make(foreign);
    EXPECT_EQ(reports.count("Couldn't prepare statement. select name, value from settings;"), 1u);
    settings->addEntriesFromDictionary({{"refresh_interval", Value("45")}});
    settle(*settings);
    // The load fails while the store opens, and the insert fails only when there is a row to
    // write. Each statement is therefore reported once, at a different time.
    EXPECT_EQ(reports.count("Couldn't prepare statement. insert or replace into settings (name, value) values (?, ?);"), 1u);
    EXPECT_EQ(settings->integerForKey("refresh_interval"), 45);
}

// Checks the limits on both ways into the store: a delivery, and rows already in the file when it
// opens.
TEST(Settings, IntervalsAndTimeOutsAreHeldToTheirRanges) {
    struct Case {
        const char* key;
        Value given;
        // What doubleForKey gives after the limits are applied, which differs from the given value
        // wherever a line about clamping or ignoring is expected.
        double reads;
        const char* line;  // the console line, or none
    };
    // refresh_interval is held between 30 and 3600: "0.001" becomes 30 and 1e300 becomes 3600. Its
    // "0" stays 0, while visibility_monitor_sampling_interval lifts 0 to 0.05, so zero passes for
    // some keys only. "1e999" overflows to infinity and is dropped, not cut to 3600, so the
    // default 60 remains. Some lines are given only up to "from", because the amount is printed in
    // full and 1e300 would run to hundreds of digits.
    const std::vector<Case> cases = {
        {"refresh_interval", Value("0.001"), 30, "Server value of refresh_interval clamped from 0.001000 to 30.000000."},
        {"refresh_interval", Value(1e300), 3600, "Server value of refresh_interval clamped from"},
        {"refresh_interval", Value("45"), 45, nullptr},
        {"refresh_interval", Value("0"), 0, nullptr},
        {"visibility_monitor_sampling_interval", Value("0"), 0.05,
         "Server value of visibility_monitor_sampling_interval clamped from 0.000000 to 0.050000."},
        {"jsti", Value(0.01), 1, "Server value of jsti clamped from 0.010000 to 1.000000."},
        {"player_action_timeout_ms", Value("100000"), 10000, "Server value of player_action_timeout_ms clamped from"},
        {"sdk_core_refresh_interval", Value("1"), 300, "Server value of sdk_core_refresh_interval clamped from"},
        // No number at all: the value is dropped and the default stays.
        {"refresh_interval", Value("1e999"), 60, "Ignoring server value of refresh_interval: inf is not a finite number."},
        {"jsti", Value(std::numeric_limits<double>::quiet_NaN()), 10, "Ignoring server value of jsti: nan is not a finite number."},
    };
    for (const Case& c : cases) {
        // Each case needs a new store, since several share a key. With a value left from an
        // earlier case, a dropped one would not show the default.
        std::shared_ptr<GADSettings> settings = GADSettings::make(std::nullopt);
        adstest::SDKConsole log;
        settings->addEntriesFromDictionary({{c.key, c.given}});
        EXPECT_DOUBLE_EQ(settings->doubleForKey(c.key), c.reads) << c.key << " " << c.given.description();
        if (c.line) {
            EXPECT_TRUE(log.contains(std::string("<Zivire> ") + c.line)) << c.key << " " << c.given.description();
        } else {
            // An accepted value must be silent, so the common start of the clamping lines is
            // looked for and must be absent.
            EXPECT_FALSE(log.contains("Server value of")) << c.key << " " << c.given.description();
        }
    }

    // A row stored by an earlier run is held to the range as well when the store opens.
    std::string path = freshPath("ranges");
    {
        // Writes the rows below the settings store, so its limits are not applied and the file
        // holds values that a delivery would have changed.
        GADKeyValueDatabase database("settings", "%@ %@ %s");
        ASSERT_TRUE(database.open(path));
        database.writeValues({{"refresh_interval", "0.5"}, {"scroll_monitor_sampling_interval", "1e999"}});
    }
    std::shared_ptr<GADSettings> reopened = GADSettings::make(path);
    // The stored "0.5" is lifted to the lower limit 30.
    EXPECT_DOUBLE_EQ(reopened->doubleForKey("refresh_interval"), 30);
    // The stored "1e999" is infinite as a number, so the row is ignored and the default 0.033
    // stays.
    EXPECT_DOUBLE_EQ(reopened->doubleForKey("scroll_monitor_sampling_interval"), 0.033);
}

// A value keeps its type in memory but becomes text in the file, so the same key gives the number
// 3 before the restart and the text "3" after it.
TEST(Settings, NonTextLiveValuesAreKeptAndWrittenAsText) {
    std::string path = freshPath("non-text");
    {
        std::shared_ptr<GADSettings> settings = GADSettings::make(path);
        settings->addEntriesFromDictionary({{"jsti", Value(3)}, {"client_pat", Value(Value::Array{Value("a")})}});
        EXPECT_EQ(settings->objectForKey("jsti"), Value(3));
        settle(*settings);
    }
    std::shared_ptr<GADSettings> restarted = GADSettings::make(path);
    EXPECT_EQ(restarted->objectForKey("jsti"), Value("3"));
    // The array was written as JSON text, and the getter parses it back on reading.
    EXPECT_EQ(restarted->arrayForKey("client_pat"), Value::Array{Value("a")});
}

// These getters take the fallback from the caller instead of a built-in table. The test then
// follows a clear and a later write through to the file.
TEST(AdapterSettings, GettersTakeTheCallersDefaults) {
    std::string path = freshPath("adapters");
    std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(path);
    EXPECT_EQ(settings->stringForKey("adapter:none", "d"), "d");
    // 5000000000 is above the 32-bit limit of 4294967296, so a default narrowed on its way through
    // would show.
    EXPECT_EQ(settings->longLongForKey("adapter:none", 5000000000), 5000000000);
    EXPECT_EQ(settings->integerForKey("adapter:none", 7), 7);
    EXPECT_DOUBLE_EQ(settings->doubleForKey("adapter:none", 1.5), 1.5);
    EXPECT_TRUE(settings->boolForKey("adapter:none", true));
    EXPECT_EQ(settings->dictionaryForKey("adapter:none", {{"d", Value(1)}}), (Value::Dictionary{{"d", Value(1)}}));
    settings->addEntriesFromDictionary({{"adapter:letters", Value("abc")}, {"adapter:list", Value("not json")},
                                        {"adapter:n", Value("41")}});
    // The default stands in for a missing key only. "abc" is present, so it is converted and gives
    // 0, not 9.
    EXPECT_EQ(settings->integerForKey("adapter:letters", 9), 0);
    // The same rule for containers: text that does not parse gives an empty array, not the
    // caller's default.
    EXPECT_TRUE(settings->arrayForKey("adapter:list", {Value(1)}).empty());
    EXPECT_EQ(settings->arrayForKey("adapter:none", {Value(1)}), Value::Array{Value(1)});
    // The next store reads the file while this one is still alive, so the rows have to be written
    // by now.
    settings->flush();
    std::shared_ptr<GADAdapterSettings> reopened = GADAdapterSettings::make(path);
    EXPECT_EQ(reopened->integerForKey("adapter:n", 0), 41);
    reopened->clearDatabaseValues();
    // Ordered after the clear: it survives it.
    reopened->addEntriesFromDictionary({{"adapter:after", Value("1")}});
    reopened->flush();
    // The internal getter returns an optional, which tells a missing key apart from one with empty
    // text.
    EXPECT_EQ(reopened->internalStringForKey("adapter:n"), std::nullopt);
    EXPECT_EQ(reopened->stringForKey("adapter:after", ""), "1");
    // A third store sees only the file. It confirms that the delete and the insert reached it in
    // the order of the calls, which the memory of the second store could not show.
    std::shared_ptr<GADAdapterSettings> third = GADAdapterSettings::make(path);
    EXPECT_EQ(third->internalStringForKey("adapter:n"), std::nullopt);
    EXPECT_EQ(third->stringForKey("adapter:after", ""), "1");
}

TEST(AdapterSettings, EveryGetterConvertsTheStoredTextWithoutReports) {
    struct Case {
        const char* text;
        int64_t integer;
        double number;
        bool flag;
        Value::Array array;
        Value::Dictionary dictionary;
    };
    // Each text is read by every getter. " -12.5e1x" gives -12 as an integer, which stops at the
    // point, and -125 as a double, which also takes the exponent and stops at x. "[1]" is 0 as a
    // number because it starts with no digit, yet it parses as an array.
    const std::vector<Case> cases = {
        {"abc", 0, 0.0, false, {}, {}},
        {" -12.5e1x", -12, -125.0, true, {}, {}},
        {"5000000000", 5000000000, 5000000000.0, true, {}, {}},
        {"true", 0, 0.0, true, {}, {}},
        {"0", 0, 0.0, false, {}, {}},
        {"[1]", 0, 0.0, false, {Value(1)}, {}},
        {R"({"a":1})", 0, 0.0, false, {}, {{"a", Value(1)}}},
    };
    std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(freshPath("adapters-conversions"));
    adstest::ErrorReports reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is part of the key, so the cases share one store without overwriting each
        // other.
        const std::string key = std::string("adapter:") + c.text;
        settings->addEntriesFromDictionary({{key, Value(c.text)}});
        EXPECT_EQ(settings->stringForKey(key, "default"), c.text);
        // The defaults passed from here on differ from each expected result, such as 9 and
        // !c.flag, so a getter that wrongly returned its default would be noticed.
        EXPECT_EQ(settings->longLongForKey(key, 9), c.integer);
        EXPECT_EQ(settings->integerForKey(key, 9), c.integer);
        EXPECT_DOUBLE_EQ(settings->doubleForKey(key, 9.5), c.number);
        EXPECT_EQ(settings->boolForKey(key, !c.flag), c.flag);
        EXPECT_EQ(settings->arrayForKey(key, {Value("default")}), c.array);
        EXPECT_EQ(settings->dictionaryForKey(key, {{"default", Value(1)}}), c.dictionary);
    }
    settings->flush();
    // The flush brings in reports from the writes too. Even the failed container reads leave the
    // list empty, unlike the same reads on GADSettings.
    EXPECT_EQ(reports.messages(), std::vector<std::string>{});
}

// Detects a needless write by altering the row from outside: if the store wrote "1" again, the
// altered text would be lost.
TEST(AdapterSettings, UnchangedValuesAreNotRewrittenAndNothingIsAnnounced) {
    std::string path = freshPath("adapters-unchanged");
    platform::DispatchQueue::waitForWorkersIdle(5);  // announcements of earlier tests
    UpdateCounter updates;
    std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(path);
    settings->addEntriesFromDictionary({{"adapter:k", Value("1")}});
    settings->flush();
    runSQL(path, "update adapter_settings set value = 'outside' where name = 'adapter:k';");
    // adapter:k equals what the store has in memory, so it is skipped, while the new adapter:j in
    // the same delivery is written.
    settings->addEntriesFromDictionary({{"adapter:k", Value("1")}, {"adapter:j", Value("2")}});
    settings->flush();
    // Expecting zero posts means something only after the workers have had time to deliver one.
    platform::DispatchQueue::waitForWorkersIdle(5);
    EXPECT_EQ(storedAdapterValue(path, "adapter:k"), std::optional<std::string>("outside"));
    EXPECT_EQ(storedAdapterValue(path, "adapter:j"), std::optional<std::string>("2"));
    EXPECT_EQ(updates.count(), 0);
}

// A file whose table refuses every insert and delete, holding a row written before the refusal
// and a row without a value.
TEST(AdapterSettings, RefusedWritesAreReportedAndReadsGoOnFromMemory) {
    std::string path = freshPath("adapters-refusing");
    // The order of the statements matters: both rows go in before the triggers exist, as they
    // would be refused afterwards.
    runSQL(path,
           "create table adapter_settings (name text primary key, value text);"
           "insert into adapter_settings values ('adapter:old', '1'), ('adapter:null', null);"
           "create trigger refuse_insert before insert on adapter_settings begin select raise(abort, 'refused'); end;"
           "create trigger refuse_delete before delete on adapter_settings begin select raise(abort, 'kept'); end;");
    adstest::ErrorReports reports;
    std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(path);
    EXPECT_EQ(settings->stringForKey("adapter:old", "d"), "1");
    // A row whose value is null counts as missing, so the caller's default is returned.
    EXPECT_EQ(settings->stringForKey("adapter:null", "d"), "d");
    settings->addEntriesFromDictionary({{"adapter:x", Value("v")}});
    settings->flush();
    EXPECT_EQ(settings->stringForKey("adapter:x", "d"), "v");
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Couldn't insert key/string. key: adapter:x\nstring: v\nError: refused"});
    settings->clearDatabaseValues();
    settings->flush();
    // The clear takes effect in memory although the file refuses the delete, so the old row is no
    // longer readable through this store.
    EXPECT_EQ(settings->stringForKey("adapter:old", "d"), "d");
    // The store is now empty: a second clear sends no statement, so nothing more is refused.
    settings->clearDatabaseValues();
    settings->flush();
    // The delete appears once after two clears. A second statement would have met the same trigger
    // and added another report.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Couldn't insert key/string. key: adapter:x\nstring: v\nError: refused",
                                                            "Couldn't execute statement. delete from adapter_settings;"}));
    // The refused delete left the row in the file, so memory and file differ from here on.
    EXPECT_EQ(storedAdapterValue(path, "adapter:old"), std::optional<std::string>("1"));
}

TEST(AdapterSettings, AFileThatCannotBeUsedIsReportedAndTheStoreKeepsToMemory) {
    struct Case {
        const char* name;
        // Turns the empty path into something the store cannot use, before the store is made.
        std::function<void(const std::string&)> prepare;
        std::vector<std::string> reports;
    };
    // The first two cases fail while opening, and nothing is tried on the file afterwards, so one
    // report is all. In the third the table exists but has no value column: the load fails on
    // opening and the insert fails later, in that order.
    const std::vector<Case> cases = {
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); },
         {"Couldn't open database."}},
        {"not a database",
         [](const std::string& path) { std::ofstream(path) << std::string(512, 'x'); },
         {"Couldn't create table. file is not a database"}},
        {"a table without values",
         [](const std::string& path) { runSQL(path, "create table adapter_settings (name text primary key);"); },
         {"Couldn't prepare statement. select name, value from adapter_settings;",
          "Couldn't prepare statement. insert or replace into adapter_settings (name, value) values (?, ?);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = freshPath(std::string("adapters-unusable-") + c.name);
        std::filesystem::remove_all(path);
        c.prepare(path);
        // Placed before make, since opening already reports; the full list is compared, so order
        // and repeats count too.
        adstest::ErrorReports reports;
        std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(path);
        settings->addEntriesFromDictionary({{"adapter:x", Value("v")}});
        settings->flush();
        EXPECT_EQ(settings->stringForKey("adapter:x", "d"), "v");
        EXPECT_EQ(reports.messages(), c.reports);
    }
}

// Sends containers and numbers through the file and back. Nested values must keep their types,
// such as true and 2.5 inside the map.
TEST(AdapterSettings, ValuesThatAreNotTextAreKeptAsTheirText) {
    std::string path = freshPath("adapters-non-text");
    const Value list(Value::Array{Value(1), Value("a")});
    const Value map(Value::Dictionary{{"k", Value(true)}, {"n", Value(Value::Dictionary{{"x", Value(2.5)}})}});
    {
        std::shared_ptr<GADAdapterSettings> settings = GADAdapterSettings::make(path);
        settings->addEntriesFromDictionary(
            {{"adapter:list", list}, {"adapter:map", map}, {"adapter:count", Value(7)}, {"adapter:ratio", Value(0.25)}});
        settings->flush();
    }
    std::shared_ptr<GADAdapterSettings> reopened = GADAdapterSettings::make(path);
    EXPECT_EQ(reopened->arrayForKey("adapter:list", {}), (Value::Array{Value(1), Value("a")}));
    EXPECT_EQ(reopened->dictionaryForKey("adapter:map", {}),
              (Value::Dictionary{{"k", Value(true)}, {"n", Value(Value::Dictionary{{"x", Value(2.5)}})}}));
    // The number 7 is held as the text "7", and the integer getter converts that text again.
    EXPECT_EQ(reopened->stringForKey("adapter:count", ""), "7");
    EXPECT_EQ(reopened->integerForKey("adapter:count", 0), 7);
    EXPECT_EQ(reopened->stringForKey("adapter:ratio", ""), "0.25");
    // The stored text is the container's JSON text.
    std::optional<std::string> text = reopened->internalStringForKey("adapter:list");
    ASSERT_TRUE(text);
    // Comparing the parsed value and not the text leaves the spacing of the JSON open.
    auto parsed = Value::fromJSON(*text);
    ASSERT_TRUE(parsed.ok()) << *text;
    EXPECT_EQ(*parsed, Value(Value::Array{Value(1), Value("a")}));
}

// Works on the process-wide defaults, storage and settings, so what it sets can be seen by other
// tests.
TEST(SettingsReaders, ForwardedUserDefaultsAndLoggingDefaults) {
    auto defaults = platform::UserDefaults::standard();
    defaults->setObject("IABTCF_TCString", Value("tc-string"));
    defaults->setObject("IABTCF_gdprApplies", Value(1));
    // Makes the key absent whatever ran before; the count of 0 below shows that absent keys are
    // left out and not forwarded empty.
    defaults->removeObject("IABUSPrivacy_String");
    Value::Dictionary forwarded = GADForwardedUserDefaults();
    EXPECT_EQ(forwarded.at("IABTCF_TCString"), Value("tc-string"));
    EXPECT_EQ(forwarded.at("IABTCF_gdprApplies"), Value(1));
    EXPECT_EQ(forwarded.count("IABUSPrivacy_String"), 0u);

    GADSQLStorage::sharedInstance()->setDictionary(
        {{"IABTCF_TCString", Value("tc")}, {"count", Value(3)}, {"nested", Value(Value::Dictionary{})}}, "cached_defaults");
    // The setting maps the name of a cached default to the name it is logged under, for example
    // IABTCF_TCString to tcs.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"log_fwd_ud", Value(R"({"IABTCF_TCString":"tcs","count":"c","nested":"n","absent":"a"})")}});
    // The number 3 comes out as the text "3". The nested dictionary is left out because it is a
    // container, and "absent" because nothing is stored under it.
    EXPECT_EQ(GADForwardedDefaultsForLogging(),
              (Value::Dictionary{{"tcs", Value("tc")}, {"c", Value("3")}}));
    // An empty mapping replaces the one above, so that later users of the shared store forward
    // nothing through it.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"log_fwd_ud", Value("{}")}});
    GADSettings::sharedInstance()->flush();
}
