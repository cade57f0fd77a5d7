// The key/value storage: reads, write-behind, survival across re-creation and across a process
// killed in the middle of writing.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "SQLiteFiles.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADKeyValueDatabase.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/foundation/FileLocations.h"

namespace {

// Gives a path without leftovers, in a folder of its own: a name such as "not-a-database" may also
// be used by other tests under the same data root.
std::string freshPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(adstest::dataRoot()) / "storage-tests";
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

// Counts rows in the file itself, past any store's memory. The table name and the condition are
// put into the statement unchanged, so they must be valid SQL; without a condition all rows count.
int countRows(const std::string& path, const std::string& table, const std::string& where = "") {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string sql = "select count(*) from " + table + (where.empty() ? "" : " where " + where) + ";";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    // count(*) yields a row even for an empty table, so -1 stands for a failed query and cannot be
    // taken for zero rows.
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}  // namespace

// No getter takes a default here: an absent key gives the empty or zero value of its type, and the
// subscript reads like stringForKey.
TEST(SQLStorage, MissingKeysReadAsEmptyValuesOfEveryKind) {
    std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(freshPath("empty"));
    EXPECT_EQ(storage->stringForKey("never"), "");
    EXPECT_EQ(storage->integerForKey("never"), 0);
    EXPECT_EQ(storage->doubleForKey("never"), 0.0);
    EXPECT_TRUE(storage->arrayForKey("never").empty());
    EXPECT_TRUE(storage->dictionaryForKey("never").empty());
    EXPECT_EQ((*storage)["never"], "");
}

TEST(SQLStorage, NumbersAreReadFromTheStoredText) {
    std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(freshPath("numbers"));
    struct Case {
        const char* text;
        int64_t integer;
        double real;
    };
    // The value comes before the key in the setters. The same key is overwritten in every round
    // and read without a flush, so the result comes from memory: "12abc" stops at the letter and
    // gives 12, and "2.5" gives 2 as an integer.
    for (const Case& c : {Case{"42", 42, 42.0}, Case{"12abc", 12, 12.0}, Case{"abc", 0, 0.0}, Case{"2.5", 2, 2.5}}) {
        storage->setString(c.text, "number");
        EXPECT_EQ(storage->integerForKey("number"), c.integer) << c.text;
        EXPECT_EQ(storage->doubleForKey("number"), c.real) << c.text;
    }
}

TEST(SQLStorage, ValuesSurviveRecreationOnTheSameFile) {
    std::string path = freshPath("survive");
    {
        std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(path);
        EXPECT_TRUE(storage->isPersistent());
        storage->setString("hello", "greeting");
        storage->setDictionary({{"a", platform::Value(1)}}, "dict");
        storage->setArray({platform::Value("x")}, "list");
        EXPECT_EQ(storage->stringForKey("greeting"), "hello") << "a read after an update sees it";
        // The updates are written behind the calls, so they are brought to the file before the
        // store is released and opened again.
        storage->flush();
    }
    std::shared_ptr<GADSQLStorage> reopened = GADSQLStorage::make(path);
    EXPECT_EQ(reopened->stringForKey("greeting"), "hello");
    EXPECT_EQ(reopened->dictionaryForKey("dict"), (platform::Value::Dictionary{{"a", platform::Value(1)}}));
    EXPECT_EQ(reopened->arrayForKey("list"), (platform::Value::Array{platform::Value("x")}));
    // The path was fresh: the first make counts 1 and stores it, and the second loads that 1 and
    // makes it 2.
    EXPECT_EQ(reopened->integerForKey("app_starts_no_flags"), 2) << "each start counts one launch";
}

TEST(SQLStorage, UnchangedValuesAndIgnoredCallsWriteNothing) {
    adstest::ErrorReports reports;
    std::string path = freshPath("unchanged");
    std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(path);
    storage->setString("1", "k");
    storage->flush();
    // Rewrite the row behind the store's back: a second identical update must not touch it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "update storage set value='outside' where name='k';", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The store compares with the "1" it holds in memory and not with the altered row, so it finds
    // no change to write.
    storage->setString("1", "k");
    // A missing value and an empty key are both ignored without a report, which the empty list at
    // the end confirms.
    storage->setString(std::nullopt, "absent");
    storage->setString("v", "");
    storage->flush();
    EXPECT_EQ(countRows(path, "storage", "name='k' and value='outside'"), 1);
    EXPECT_EQ(countRows(path, "storage", "name='absent' or name=''"), 0);
    EXPECT_TRUE(reports.messages().empty());
}

// The text under "object" is valid JSON but no array, and "garbage" does not parse at all. Both
// give an empty container and a report that names the kind asked for and the key.
TEST(SQLStorage, JSONReadsOfTheWrongContainerReportAndGiveEmpty) {
    adstest::ErrorReports reports;
    std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(freshPath("json"));
    storage->setString("{\"a\":1}", "object");
    storage->setString("not json", "garbage");
    EXPECT_TRUE(storage->arrayForKey("object").empty());
    EXPECT_TRUE(storage->arrayForKey("garbage").empty());
    EXPECT_TRUE(storage->dictionaryForKey("garbage").empty());
    EXPECT_TRUE(reports.containsPrefix("Error deserializing the array in SQL storage.\nkey: object"));
    EXPECT_TRUE(reports.containsPrefix("Error deserializing the dictionary in SQL storage.\nkey: garbage"));
    // An empty key is dropped before the object is looked at: only the keyed call reports.
    storage->setJSONObject(platform::Value("bare"), "");
    storage->setJSONObject(platform::Value("bare"), "bare");
    EXPECT_EQ(reports.count("Cannot save invalid JSON object to storage. Object: bare"), 1u);
    // The rejected value is not stored in any form, so the key still reads as missing.
    EXPECT_EQ(storage->stringForKey("bare"), "");
}

TEST(SQLStorage, AStoreThatCannotOpenWorksInMemory) {
    const std::string garbage = freshPath("not-a-database");
    // The temporary stream is closed at the end of this statement, so the content is in place
    // before a store opens the file.
    std::ofstream(garbage) << std::string(512, 'x');
    struct Case {
        std::string path;
        std::vector<std::string> reports;
    };
    // The first path fails on opening, the second only when the table is created, as SQLite reads
    // the header late. This store adds a second report that names the path.
    const std::vector<Case> cases = {
        {"/proc/no-such-dir/storage",
         {"Couldn't open database.",
          "Database initialization failed. Keeping values in memory only. /proc/no-such-dir/storage"}},
        {garbage,
         {"Couldn't create table. file is not a database",
          "Database initialization failed. Keeping values in memory only. " + garbage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        adstest::ErrorReports reports;
        std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(c.path);
        EXPECT_FALSE(storage->isPersistent());
        storage->setString("kept", "k");
        storage->flush();
        EXPECT_EQ(storage->stringForKey("k"), "kept");
        // The whole list is compared after an update and a flush, so a later write tried on the
        // unusable file would show as an extra report.
        EXPECT_EQ(reports.messages(), c.reports);
    }
}

// Files left with a table the store cannot read or write: every row still lives in memory.
TEST(SQLStorage, RowsTheFileRefusesAreReportedAndKeptInMemory) {
    struct Case {
        const char* name;
        const char* schema;
        std::vector<std::string> reports;
    };
    // In the first case the trigger refuses only the row k, so the launch count stored at each
    // start still goes through. In the second no insert can be prepared, and the report comes
    // twice: for the launch count and for k.
    const std::vector<Case> cases = {
        {"refusing",
         "create table storage (name text primary key, value text);"
         "create trigger refuse before insert on storage when new.name = 'k' begin select raise(abort, 'refused'); end;",
         {"Couldn't insert key/string. key: k\nvalue: kept\nError: refused"}},
        {"no-values", "create table storage (name text primary key);",
         {"Couldn't prepare statement. select name, value from storage;",
          "Couldn't prepare statement. insert or replace into storage (name, value) values (?, ?);",
          "Couldn't prepare statement. insert or replace into storage (name, value) values (?, ?);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath(c.name);
        adstest::runSQL(path, c.schema);
        adstest::ErrorReports reports;
        std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(path);
        storage->setString("kept", "k");
        storage->flush();
        EXPECT_EQ(storage->stringForKey("k"), "kept");
        EXPECT_EQ(reports.messages(), c.reports);
    }
}

// A child process writes rows one after another and is killed at a random moment: the file must
// open, pass SQLite's integrity check, and hold every row the child reported as written. The
// child is this program started afresh (a fork of a threaded process may not allocate), which
// turns into the writer before main when the environment asks it to.
namespace {

constexpr const char* kWriterPathVariable = "ADS_TESTS_STORAGE_WRITER_PATH";
constexpr const char* kWriterPipeVariable = "ADS_TESTS_STORAGE_WRITER_FD";

// Opens the database and writes rows until the process is killed; it never returns. Failures leave
// through _exit, which skips the clean-up of a program that has not reached main.
[[noreturn]] void runWriter(const char* path, int reportFd) {
    GADKeyValueDatabase database("storage", "%@ %@ %s");
    if (!database.open(std::string(path))) _exit(2);
    // There is no end condition: writing goes on after the report at 200, so that the kill can
    // fall in the middle of a write.
    for (int i = 0;; ++i) {
        // The content follows from the index, so the test can work it out again: row 27 is 512
        // times 'b', since 27 % 26 is 1.
        database.writeValues({{"row" + std::to_string(i), std::string(512, static_cast<char>('a' + i % 26))}});
        // Sent after the write of row 200 has returned, so this one byte vouches for rows 0 to
        // 200, which are 201 rows.
        if (i == 200) {
            char done = 1;
            if (write(reportFd, &done, 1) != 1) _exit(3);
        }
    }
}

// Initialized before main, so a writer process never gets as far as running tests. In a normal run
// the variables are not set and the result is just false.
const bool kWriterMode = [] {
    const char* path = getenv(kWriterPathVariable);
    const char* fd = getenv(kWriterPipeVariable);
    if (path && fd) runWriter(path, atoi(fd));
    return false;
}();

}  // namespace

TEST(SQLStorage, AProcessKilledDuringWritesLeavesAReadableStore) {
    std::string path = freshPath("killed");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string pathVariable = std::string(kWriterPathVariable) + "=" + path;
    // The child can use the same descriptor number, because pipe() leaves its ends open across
    // execve.
    std::string fdVariable = std::string(kWriterPipeVariable) + "=" + std::to_string(pipeFds[1]);
    // The whole environment is built before the fork, so the child has nothing to allocate. The
    // vector only points into the two strings above, which therefore have to stay alive and
    // unchanged until execve.
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.push_back(pathVariable.data());
    environment.push_back(fdVariable.data());
    environment.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* arguments[] = {self, nullptr};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        execve(self, arguments, environment.data());
        // Reached only if execve fails, since on success it does not return.
        _exit(4);
    }
    // The parent gives up its write end. If the writer ends early, no write end is left, so poll
    // wakes up and the read gives 0 bytes instead of waiting out the minute.
    close(pipeFds[1]);
    pollfd readable{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 60000), 1) << "the writer reports its rows";
    char done = 0;
    ASSERT_EQ(read(pipeFds[0], &done, 1), 1);
    close(pipeFds[0]);
    // SIGKILL cannot be caught, so the writer gets no chance to finish a write or close the
    // database.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Makes sure that the writer died by the signal and did not leave by itself with one of its
    // exit codes.
    ASSERT_TRUE(WIFSIGNALED(status));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "pragma integrity_check;", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::shared_ptr<GADSQLStorage> storage = GADSQLStorage::make(path);
    EXPECT_TRUE(storage->isPersistent());
    // Checks exactly the rows vouched for by the byte. Later rows may be there or not, depending
    // on when the kill arrived.
    for (int i = 0; i <= 200; ++i) {
        ASSERT_EQ(storage->stringForKey("row" + std::to_string(i)), std::string(512, static_cast<char>('a' + i % 26))) << i;
    }
}

TEST(SQLStorage, TheThreeSharedStoresShareTheSupportDirectory) {
    const std::filesystem::path expected =
        std::filesystem::path(platform::FileLocations::applicationSupportDirectory()) / "ZuvedoRivudiVav";
    EXPECT_EQ(GADSDKSupportDirectoryURL(), std::optional<std::string>(expected.string()));
    // The first use of each shared store creates its file, and the flush makes sure that waiting
    // rows are written before the files are looked at.
    GADSQLStorage::sharedInstance()->flush();
    GADSettings::sharedInstance()->flush();
    GADAdapterSettings::sharedInstance()->flush();
    for (const char* file : {"storage", "Settings", "AdapterSettings"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(expected / file)) << file;
    }
    // The name is the key of the table, so repeated starts replace the row and the count stays 1.
    EXPECT_EQ(countRows((expected / "storage").string(), "storage", "name = 'app_starts_no_flags'"), 1);
}
