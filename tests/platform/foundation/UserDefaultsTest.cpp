/*
 * Checks that preference suites keep their values through reloads, damaged files, process exits
 * and a killed writer, using real files in a temporary data root. The fixture clears the shared
 * suite instances before and after each test, and restart() clears them again in mid-test, so
 * values read afterwards have to come from the disk. Most tests set values through one instance
 * and then look at a reloaded instance or at the raw JSON file. Two tests involve a second
 * process: one forks a child to exercise the exit handlers, the other spawns this program again to
 * run the endless writer test and kills it.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The writer process and the test that spawns it both use this name, so under the same data root
// they work on the same file.
constexpr const char* kSuite = "com.example.tests";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed when it goes out of scope, so the text is in the file by the time this
// returns. An existing file is replaced, not appended to.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The temporary root is a member, so it exists before SetUp runs and is destroyed after TearDown.
// Both resets therefore happen while the data root still points at the temporary folder, and no
// instance is carried into the next test's folder.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::resetForTesting(); }
    void TearDown() override { UserDefaults::resetForTesting(); }

    // Simulates a restart of the process: everything is flushed and read back from disk.
    static std::shared_ptr<UserDefaults> restart() {
        // The reset has to come first: without it suite() would hand back the live instance, and
        // the test would read memory instead of the file. Pointers that a test took earlier still
        // refer to the old instance.
        UserDefaults::resetForTesting();
        return UserDefaults::suite(kSuite);
    }

    TemporaryDataRoot root_;
};

// One entry for each kind of value, chosen at the edges: both 64-bit extremes, empty string and
// empty data, a fractional date, non-ASCII text and nested containers. Every call builds a new
// dictionary, so the expected values are never the objects that were stored.
Value::Dictionary everyKind() {
    return {
        {"string", Value("h\xC3\xA9llo \xF0\x9F\x98\x80")},
        {"emptyString", Value("")},
        {"int", Value(-1)},
        {"intMin", Value(std::numeric_limits<int64_t>::min())},
        {"uint", Value(std::numeric_limits<uint64_t>::max())},
        {"smallUint", Value(5u)},
        {"float", Value(0.1f)},
        {"double", Value(0.1)},
        {"nan", Value(std::nan(""))},
        {"inf", Value(-HUGE_VAL)},
        {"true", Value(true)},
        {"false", Value(false)},
        {"data", Value::data({0, 1, 2, 0xFF})},
        {"emptyData", Value::data({})},
        {"date", Value::date(1700000000.25)},
        {"array", Value::array({1, "two", Value::array({3.5}), Value::dictionary({{"k", true}})})},
        {"dictionary", Value::dictionary({{"nested", Value::dictionary({{"deep", Value::data({9})}})}, {"n", 1u}})},
    };
}

TEST_F(UserDefaultsTest, ValuesOfEveryKindSurviveARestart) {
    auto defaults = UserDefaults::suite(kSuite);
    for (const auto& [key, value] : everyKind()) defaults->setObject(key, value);
    // Lets go of the test's own reference, so the old instance is not kept alive from here during
    // the restart.
    defaults.reset();

    auto reloaded = restart();
    for (const auto& [key, value] : everyKind()) {
        SCOPED_TRACE(key);
        Value back = reloaded->objectForKey(key);
        EXPECT_EQ(back.type(), value.type());
        // NaN is not equal to itself in IEEE arithmetic, so this entry is checked with isnan
        // instead of the comparison below.
        if (key == "nan") {
            EXPECT_TRUE(std::isnan(back.doubleValue()));
        } else {
            EXPECT_EQ(back, value) << back.description();
        }
    }
    // The comparison is exact on purpose: the saved text must carry enough digits to give back the
    // same float.
    EXPECT_EQ(reloaded->objectForKey("float").floatValue(), 0.1f);
    // A plain JSON 5 carries no sign of having been unsigned, so this passes only if the kind is
    // stored beside the number.
    EXPECT_EQ(reloaded->objectForKey("smallUint").type(), Value::Type::UInt);
}

TEST_F(UserDefaultsTest, RemovalsSurviveARestart) {
    auto defaults = UserDefaults::suite(kSuite);
    defaults->setObject("a", 1);
    defaults->setObject("b", 2);
    defaults->setObject("c", 3);
    defaults->removeObject("a");
    // Storing a null value counts as a removal, so "b" must disappear just like "a".
    defaults->setObject("b", Value());
    EXPECT_TRUE(defaults->objectForKey("a").isNull());
    auto reloaded = restart();
    // Comparing the whole dictionary also proves that no null placeholder for "a" or "b" was
    // written; only "c" with 3 may be left.
    EXPECT_EQ(reloaded->dictionaryRepresentation(), (Value::Dictionary{{"c", Value(3)}}));
}

TEST_F(UserDefaultsTest, TypedGettersConvertAsFoundation) {
    auto defaults = UserDefaults::suite(kSuite);
    struct Case {
        Value stored;
        std::optional<std::string> string;
        int64_t integer;
        bool boolean;
        double floating;
    };
    // Each row gives one stored value and what the four getters return for it. For "42abc" the
    // number stops at the first letter, giving 42, while the string comes back whole. "YES" has no
    // digits, so it is 0 as a number yet true as a boolean. Containers and data have no string
    // form, which shows as nullopt and not as an empty string.
    const Case cases[] = {
        {Value("42abc"), "42abc", 42, true, 42},
        {Value("YES"), "YES", 0, true, 0},
        {Value("no"), "no", 0, false, 0},
        {Value(3.75), "3.75", 3, true, 3.75},
        {Value(true), "1", 1, true, 1},
        {Value(-7), "-7", -7, true, -7},
        {Value::array({1}), std::nullopt, 0, false, 0},
        {Value::data({1}), std::nullopt, 0, false, 0},
        {Value(), std::nullopt, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        // The same key is overwritten by each row. The last row stores null, which removes the
        // key, so it tests the getters on a key that is not there.
        defaults->setObject("k", c.stored);
        EXPECT_EQ(defaults->stringForKey("k"), c.string);
        EXPECT_EQ(defaults->integerForKey("k"), c.integer);
        EXPECT_EQ(defaults->boolForKey("k"), c.boolean);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("k"), c.floating);
    }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreAVolatileLowerLayer) {
    auto defaults = UserDefaults::suite(kSuite);
    defaults->registerDefaults({{"shown", Value(true)}, {"limit", Value(3)}});
    // A second registration merges into the first: "limit" goes from 3 to 5, while "shown" keeps
    // its value.
    defaults->registerDefaults({{"limit", Value(5)}});
    EXPECT_TRUE(defaults->boolForKey("shown"));
    EXPECT_EQ(defaults->integerForKey("limit"), 5);
    defaults->setObject("limit", 9);
    EXPECT_EQ(defaults->integerForKey("limit"), 9);
    // The dictionary is the merged view of both layers. The stored 9 hides the registered 5, and
    // "shown" comes from the registered layer alone.
    EXPECT_EQ(defaults->dictionaryRepresentation(),
              (Value::Dictionary{{"shown", Value(true)}, {"limit", Value(9)}}));
    defaults->removeObject("limit");
    EXPECT_EQ(defaults->integerForKey("limit"), 5) << "removing the stored value uncovers the default";

    // The stored "limit" was removed above and nothing is registered after the restart, so any
    // entry here would be a registered value that leaked to disk.
    auto reloaded = restart();
    EXPECT_TRUE(reloaded->dictionaryRepresentation().empty()) << "registered values are never persisted";
}

TEST_F(UserDefaultsTest, SynchronizeWritesTheDocumentedFile) {
    auto defaults = UserDefaults::suite(kSuite);
    defaults->setObject("count", 2);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->filePath(), FileLocations::dataRoot() + "/Preferences/" + kSuite + ".json");
    // Parses the file directly instead of reloading the suite, which pins the layout itself: a
    // "version" of 1 and the entries under "values". A change to both writer and reader would pass
    // a reload test but fail here.
    auto file = Value::fromJSON(readFile(defaults->filePath()));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->find("version")->integerValue(), 1);
    ASSERT_NE(file->find("values"), nullptr);
    EXPECT_NE(file->find("values")->find("count"), nullptr);
}

TEST_F(UserDefaultsTest, WritesReachTheDiskWithoutSynchronize) {
    auto defaults = UserDefaults::suite(kSuite);
    defaults->setObject("k", "v");
    const std::string path = defaults->filePath();
    // The coalesced write runs on a dispatch queue; wait for the workers, not for time.
    ASSERT_TRUE(DispatchQueue::waitForWorkersIdle(10));
    // The instance is still alive and was neither synchronized nor reset, so what is found here
    // was written by the background queue.
    auto file = Value::fromJSON(readFile(path));
    ASSERT_TRUE(file.ok());
    EXPECT_NE(file->find("values")->find("k"), nullptr);
}

TEST_F(UserDefaultsTest, SuitesAreSeparateAndSharedPerName) {
    auto a = UserDefaults::suite(kSuite);
    auto b = UserDefaults::suite("__gads__");
    // This compares pointers: asking twice for a name must give the same instance, otherwise two
    // copies would write the same file independently.
    EXPECT_EQ(a, UserDefaults::suite(kSuite));
    EXPECT_NE(a, b);
    a->setObject("k", 1);
    EXPECT_TRUE(b->objectForKey("k").isNull());
    EXPECT_EQ(b->suiteName(), "__gads__");
    EXPECT_NE(a->filePath(), b->filePath());
}

TEST_F(UserDefaultsTest, SuiteNamesNeverLeaveThePreferencesFolder) {
    // Used unchanged as path parts, these names would climb out of the folder, add a subfolder or
    // name a directory.
    for (const std::string name : {"../escape", "a/b", "..", "."}) {
        auto defaults = UserDefaults::suite(name);
        const fs::path path(defaults->filePath());
        EXPECT_EQ(path.parent_path(), fs::path(FileLocations::preferencesDirectory())) << name;
        defaults->setObject("k", 1);
        // A path in the right folder is not enough; the name must also give a file that can really
        // be written.
        EXPECT_TRUE(defaults->synchronize()) << name;
    }
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheBundleIdentifier) {
    const std::string bundle = root_.path() + "/bundle";
    fs::create_directories(bundle);
    writeFile(bundle + "/Info.plist", R"({"CFBundleIdentifier":"com.example.app"})");
    Bundle::setMainBundlePath(bundle);
    // Drops instances made before the bundle path was set, so the standard suite is looked up
    // afresh under the new identifier.
    UserDefaults::resetForTesting();
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard->suiteName(), "com.example.app");
    EXPECT_EQ(fs::path(standard->filePath()).filename(), "com.example.app.json");
    EXPECT_EQ(standard, UserDefaults::suite(""));
    Bundle::setMainBundlePath("");
}

TEST_F(UserDefaultsTest, ANewDataRootGivesFreshDefaults) {
    auto first = UserDefaults::suite(kSuite);
    first->setObject("k", 1);
    {
        // A nested root redirects the data folder for this block only. The same suite name must
        // then give a new, empty instance, although the first one is still held.
        TemporaryDataRoot other;
        auto second = UserDefaults::suite(kSuite);
        EXPECT_NE(first, second);
        EXPECT_TRUE(second->objectForKey("k").isNull());
    }
    // With the inner root gone, the lookup is back in the outer folder and finds the 1 stored
    // before the block.
    EXPECT_EQ(UserDefaults::suite(kSuite)->integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, ChangesPostTheNotificationAndReachKeyObservers) {
    auto defaults = UserDefaults::suite(kSuite);
    // Set before anyone observes, so it is not counted below but supplies the old value of the
    // first recorded change.
    defaults->setObject("volume", 1);
    std::vector<const void*> senders;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        UserDefaults::kDidChangeNotification, defaults.get(), nullptr,
        [&](const Notification& n) { senders.push_back(n.object); });
    std::vector<std::pair<Value, Value>> changes;
    // Both options are requested because the callback dereferences both the old and the new value.
    auto observation = defaults->observe("volume", KeyValueObservingOptions::Old | KeyValueObservingOptions::New,
                                         [&](const KeyValueChange& c) { changes.emplace_back(*c.oldValue, *c.newValue); });
    defaults->setObject("volume", 2);
    defaults->setObject("other", 3);
    defaults->removeObject("volume");
    // Three edits give three notifications, each naming the suite as sender, whereas the key
    // observer sees only the two edits of "volume". Nothing waits in between, so both kinds of
    // callback must have run by the time each edit returns.
    EXPECT_EQ(senders, (std::vector<const void*>(3, defaults.get())));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (std::pair<Value, Value>(Value(1), Value(2))));
    // A removal reaches the key observer as a change to a null value, here from 2 to null.
    EXPECT_EQ(changes[1], (std::pair<Value, Value>(Value(2), Value())));
}

// The label becomes part of the generated test name, so it must be unique in the table and made of
// letters, digits or underscores.
struct CorruptFile {
    const char* label;
    std::string text;
};

class UserDefaultsCorruptFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<CorruptFile> {};

TEST_P(UserDefaultsCorruptFileTest, StartsEmptyAndKeepsTheBadFileAside) {
    // The suite is opened just to learn its path, then dropped before the bad text is written. The
    // next lookup therefore has to load that text.
    const std::string path = UserDefaults::suite(kSuite)->filePath();
    UserDefaults::resetForTesting();
    writeFile(path, GetParam().text);
    // Capturing starts before the suite is opened because the message is expected while the file
    // is loaded.
    LogCapture log;
    auto defaults = UserDefaults::suite(kSuite);
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    EXPECT_EQ(readFile(path + ".corrupt"), GetParam().text);
    EXPECT_TRUE(log.contains("Unreadable user defaults")) << "the problem is logged";
    defaults->setObject("fresh", 1);
    EXPECT_EQ(restart()->integerForKey("fresh"), 1) << "the suite works again";
}

// The rows go from text that is not JSON, through a wrong top level or version, to single bad
// entries. A lone bad entry condemns the whole file: in "typeMismatch" the type says int but the
// value is the string "1", and the file is set aside instead of being loaded without that key.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDefaultsCorruptFileTest,
    ::testing::Values(CorruptFile{"garbage", "\x01\x02 not json"}, CorruptFile{"truncated", R"({"version":1,"values":{"a":{"ty)"},
                      CorruptFile{"empty", ""}, CorruptFile{"notAnObject", "[1,2]"},
                      CorruptFile{"wrongVersion", R"({"version":2,"values":{}})"},
                      CorruptFile{"untypedValue", R"({"version":1,"values":{"a":1}})"},
                      CorruptFile{"unknownType", R"({"version":1,"values":{"a":{"type":"blob","value":1}}})"},
                      CorruptFile{"typeMismatch", R"({"version":1,"values":{"a":{"type":"int","value":"1"}}})"},
                      CorruptFile{"badBase64", R"({"version":1,"values":{"a":{"type":"data","value":"!!"}}})"},
                      CorruptFile{"negativeUint", R"({"version":1,"values":{"a":{"type":"uint","value":-1}}})"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UserDefaultsTest, APartialTemporaryFileFromACrashIsIgnored) {
    auto defaults = UserDefaults::suite(kSuite);
    defaults->setObject("state", "previous");
    ASSERT_TRUE(defaults->synchronize());
    const std::string path = defaults->filePath();
    // Unloads the suite so that the lookup below goes through loading again, this time with the
    // leftover beside the good file.
    UserDefaults::resetForTesting();
    // What a write interrupted before its rename leaves behind.
    const std::string partial = path + ".tmp-99999-1";
    writeFile(partial, R"({"version":1,"values":{"state":{"type":"string","value":"ne)");
    auto reloaded = UserDefaults::suite(kSuite);
    EXPECT_EQ(reloaded->stringForKey("state"), "previous");
    EXPECT_FALSE(fs::exists(partial)) << "leftovers are cleaned up";
}

TEST_F(UserDefaultsTest, PendingWritesReachTheDiskAtEitherKindOfExit) {
    // exit() runs handlers registered with atexit and quick_exit() those registered with
    // at_quick_exit, so the two paths need separate registration and are tested in turn. The
    // expected text differs per round, so the "normal" left by the first cannot satisfy the
    // second.
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick_exit" : "exit");
        auto defaults = UserDefaults::suite(kSuite);
        // Leaves the parent with nothing pending before the fork, so the value checked afterwards
        // can only have been written by the child.
        ASSERT_TRUE(defaults->synchronize());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No synchronize(): only the exit handlers can write this.
            defaults->setObject("exit", quick ? "quick" : "normal");
            if (quick) std::quick_exit(0);
            std::exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Its status may speak of the leak checker, which runs at exit in sanitized builds.
        ASSERT_TRUE(WIFEXITED(status));
        // The parent's instance never saw the child's change, so the suite must be reloaded from
        // the file.
        EXPECT_EQ(restart()->stringForKey("exit"), quick ? "quick" : "normal");
    }
}

// The writer of the test below, run as a fresh copy of this program (a child forked from a
// process with threads may find a lock held by a thread it does not have, and hang).
constexpr const char* kWriterRootVariable = "SONVALE_TEST_DEFAULTS_WRITER_ROOT";
// Holds the number of the pipe's write end. The spawned process inherits the descriptor under the
// same number and can use it directly.
constexpr const char* kWriterReadyVariable = "SONVALE_TEST_DEFAULTS_WRITER_READY_FD";

// In a normal run neither variable is set and this test skips itself. With both set it loops
// forever, and the spawning test ends it with a kill.
TEST(UserDefaultsWriter, WritesUntilKilled) {
    const char* root = std::getenv(kWriterRootVariable);
    const char* ready = std::getenv(kWriterReadyVariable);
    if (!root || !ready) GTEST_SKIP() << "run by AWriterKilledMidWriteNeverLeavesAPartialFile";
    FileLocations::setDataRoot(root);
    const int readyFD = std::atoi(ready);
    auto defaults = UserDefaults::suite(kSuite);
    for (int64_t i = 0;; ++i) {
        // A value large enough that the write takes a while.
        defaults->setObject("blob", std::string(200000, 'x') + std::to_string(i));
        defaults->setObject("round", i);
        defaults->synchronize();
        // Reports once, after the first synchronize has returned, so the parent never kills before
        // one full round is on disk. The odd cast discards the result of write, which some C
        // libraries warn about when ignored.
        if (i == 0) (void)!write(readyFD, "r", 1);
    }
}

// Ends a child process on every path out of a scope: a child left running would keep the test's
// output open and hold the whole run until its time-out.
class ChildReaper {
public:
    explicit ChildReaper(pid_t pid) : pid_(pid) {}
    // A copy would signal and wait for the same process id a second time, when it might already
    // belong to another process.
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;
    ~ChildReaper() {
        // SIGKILL cannot be caught or ignored, so the wait below is sure to end. Once it returns
        // the child is gone and can no longer touch the file.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};

TEST_F(UserDefaultsTest, AWriterKilledMidWriteNeverLeavesAPartialFile) {
    auto defaults = UserDefaults::suite(kSuite);
    // The writer counts from 0, so a -1 found later would mean that none of its rounds reached the
    // file.
    defaults->setObject("round", -1);
    defaults->setObject("blob", "-1");
    ASSERT_TRUE(defaults->synchronize());
    const std::string path = defaults->filePath();
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // These descriptors are not marked close-on-exec, which is what lets the spawned program
        // inherit the write end.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        environment.push_back(std::string(kWriterRootVariable) + "=" + root_.path());
        environment.push_back(std::string(kWriterReadyVariable) + "=" + std::to_string(ready[1]));
        // The pointers are collected only after the last string has been added, because growing
        // the vector can move the strings and leave earlier pointers dangling. The list must end
        // with a null pointer.
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=UserDefaultsWriter.WritesUntilKilled";
        char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        // Held in an optional so the child can be killed at a chosen moment below, while a failed
        // assertion before that still ends it.
        std::optional<ChildReaper> reaper(std::in_place, child);
        // The parent must close its own copy of the write end. Otherwise a child that died early
        // would not show up as end of file, and the poll would sit out its full minute.
        close(ready[1]);
        pollfd waitFor{ready[0], POLLIN, 0};
        int polled = 0;
        do polled = poll(&waitFor, 1, 60000);
        while (polled < 0 && errno == EINTR);
        char signal = 0;
        // Poll also wakes when the child closes the pipe without writing. The read then returns 0
        // instead of 1, so that does not count as started.
        const bool started = polled == 1 && read(ready[0], &signal, 1) == 1;
        close(ready[0]);
        ASSERT_TRUE(started) << "the child never started writing";
        // Kills and reaps the child at an arbitrary point of its loop. This has to precede the
        // reload, so that nothing is writing while the file is read.
        reaper.reset();

        LogCapture log;
        auto reloaded = restart();
        EXPECT_FALSE(log.contains("Unreadable user defaults"));
        EXPECT_FALSE(fs::exists(path + ".corrupt"));
        const int64_t written = reloaded->integerForKey("round");
        const std::string blob = reloaded->stringForKey("blob").value_or("");
        EXPECT_GE(written, 0) << "the child's first complete write is on disk";
        // Both keys come from the same write: the file is never a mix or a fragment.
        EXPECT_TRUE(blob.size() > 200000 && blob.substr(200000) == std::to_string(written)) << blob.size();
        defaults = reloaded;
    }
}

TEST_F(UserDefaultsTest, ConcurrentWritersAllLand) {
    auto defaults = UserDefaults::suite(kSuite);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The suite can be captured by reference since the threads are joined before it is
        // released.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) defaults->setObject("k" + std::to_string(t) + "-" + std::to_string(i), i);
        });
    }
    for (auto& t : threads) t.join();
    defaults.reset();
    auto reloaded = restart();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i) EXPECT_EQ(reloaded->integerForKey("k" + std::to_string(t) + "-" + std::to_string(i)), i);
}

TEST_F(UserDefaultsTest, ValuesTooDeepToReadBackAreRefused) {
    auto defaults = UserDefaults::suite(kSuite);
    Value deep = 1;
    // Wraps the number in 300 arrays, which must be refused when it is set. The stored key stays
    // absent and a message is logged, so the problem does not wait for the next load. The 200
    // levels further down must be accepted and reloaded, which places the limit between the two.
    for (int i = 0; i < 300; ++i) deep = Value::array({deep});
    LogCapture log;
    defaults->setObject("deep", deep);
    EXPECT_TRUE(defaults->objectForKey("deep").isNull());
    EXPECT_TRUE(log.contains("nested deeper"));
    Value fine = 1;
    for (int i = 0; i < 200; ++i) fine = Value::array({fine});
    defaults->setObject("fine", fine);
    EXPECT_EQ(restart()->objectForKey("fine"), fine);
}

}  // namespace
}  // namespace platform
