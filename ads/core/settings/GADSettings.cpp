/*
 * Serves settings from an immutable snapshot that updates replace as a whole. Getters go through
 * current(), which usually needs just two atomic loads and this thread's remembered snapshot.
 * Updates run on a serial lock queue: values are bounded, compared with the present state, set in
 * a copy, published, and then handed as text rows to a separate write queue. A count of pending
 * updates makes readers wait for batches already submitted. A changed batch also posts a
 * notification from a global queue.
 */
#include "ads/core/settings/GADSettings.h"

#include <filesystem>
#include <utility>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsIntervalRanges.h"
#include "ads/core/settings/GADSettingsSnapshot.h"
#include "ads/core/settings/GADSettingsValueText.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/util/GADJSON.h"

namespace {

void reportMissingDefault(std::string_view key) {
    GADLogErrorEventWithFormat(nullptr, "Settings key must have a default value. Key: %@", std::string(key));
}

void reportUnparsable(std::string_view key, const std::string& text, const platform::Error& error) {
    GADLogErrorEventWithFormat(nullptr, "Error deserializing JSON object.\nkey: %@\nvalue: %@\nerror: %@",
                               std::string(key), text, error);
}

// The state this thread read last, of whichever store: while it is still the published state of
// the store being read, a read uses it as it is, without a reference count to touch. Holding it
// here also keeps its address from being reused, which is what makes comparing addresses sound.
thread_local std::shared_ptr<const GADSettingsSnapshot> tLastRead;

}  // namespace

const std::shared_ptr<GADSettings>& GADSettings::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADSettings>([] {
        std::optional<std::string> directory = GADSDKSupportDirectoryURL();
        std::optional<std::string> path;
        if (directory) path = (std::filesystem::path(*directory) / "Settings").string();
        std::shared_ptr<GADSettings> settings = make(path);
        // The new store is passed in directly; asking sharedInstance() here would re-enter the
        // initialisation of its own static.
        if (GADApplication::shouldResetPersistentStateWithSettings(*settings)) settings->resetToDefaults();
        return settings;
    }());
    return *instance;
}

std::shared_ptr<GADSettings> GADSettings::make(const std::optional<std::string>& path) {
    std::shared_ptr<GADSettings> settings(new GADSettings());
    settings->start(path);
    return settings;
}

GADSettings::GADSettings()
    : database_(std::make_unique<GADKeyValueDatabase>(
          "settings", "Couldn't insert key/string. key: %@\nstring: %@\nError: %s")),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.settings-lock", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInteractive)),
      writeQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.settings-write", GADQueueAttribute::Serial,
                                         GADQualityOfService::Utility)) {}

void GADSettings::start(const std::optional<std::string>& path) {
    // Defaults go in first and stored rows replace them key by key, so a row that the bounds check
    // rejects leaves its default in force.
    platform::Value::Dictionary values = GADSettingsDefaultValues();
    try {
        if (database_->open(path)) {
            // Rows written by an earlier run came from the servers too.
            for (auto& [key, text] : database_->loadValues()) {
                if (auto value = GADSettingsBoundedValue(key, platform::Value(std::move(text)))) values[key] = std::move(*value);
            }
        }
    } catch (...) {
        GADLogErrorEventWithFormat(nullptr, "Exception raised when initializing GADSettings.");
    }
    // Runs after a failed load too, with the defaults and the rows taken before the failure. Reads
    // dereference the published state, so a store must never be handed out without one.
    publish(std::make_shared<const GADSettingsSnapshot>(values));
}

bool GADSettings::isPersistent() const { return database_->isOpen(); }

// The returned reference lasts only until this thread's next settings read, which may replace the
// remembered snapshot, even when that read is on another store. It must not be called on the lock
// queue: with a batch pending it would wait for itself.
const GADSettingsSnapshot& GADSettings::current() const {
    // Lets a thread read back what it has just added, although updates are applied asynchronously.
    if (pendingUpdates_.load(std::memory_order_acquire) != 0) lockQueue_->sync([] {});
    // The mutex is taken only when the address has changed since this thread's last read.
    if (tLastRead.get() != currentAddress_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(currentLock_);
        tLastRead = current_;
    }
    return *tLastRead;
}

const GADSettingsEntry* GADSettings::entryForKey(std::string_view key) const { return current().find(key); }

std::optional<platform::Value> GADSettings::objectForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->value();
    reportMissingDefault(key);
    return std::nullopt;
}

std::string GADSettings::stringForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->text();
    reportMissingDefault(key);
    return std::string();
}

std::map<std::string, std::string> GADSettings::stringsForKeys(const std::vector<std::string>& keys) const {
    // One state for the whole set, so that the set is read consistently.
    const GADSettingsSnapshot& snapshot = current();
    std::vector<std::string> missing;
    std::map<std::string, std::string> strings;
    for (const std::string& key : keys) {
        const GADSettingsEntry* entry = snapshot.find(key);
        if (!entry) missing.push_back(key);
        strings[key] = entry ? entry->text() : std::string();
    }
    // Reports wait until the loop is done with the snapshot, since a settings read on this thread
    // during a report could replace the state that the reference points to.
    for (const std::string& key : missing) reportMissingDefault(key);
    return strings;
}

int64_t GADSettings::longLongForKey(std::string_view key) const { return integerForKey(key); }

int64_t GADSettings::integerForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->integer();
    reportMissingDefault(key);
    return 0;
}

double GADSettings::doubleForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->number();
    reportMissingDefault(key);
    return 0.0;
}

bool GADSettings::boolForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->boolean();
    reportMissingDefault(key);
    return false;
}

// Unlike stringForKey, this tells a missing key from an empty text, so the container getters do
// not report a missing key a second time as unparsable. The copy also stays valid whatever is read
// while parsing or reporting.
std::optional<std::string> GADSettings::textForKey(std::string_view key) const {
    if (const GADSettingsEntry* entry = entryForKey(key)) return entry->text();
    reportMissingDefault(key);
    return std::nullopt;
}

// The JSON is parsed anew on each call, so callers that need a list often should keep the result,
// as the rule cache does.
platform::Value::Array GADSettings::arrayForKey(std::string_view key) const {
    std::optional<std::string> text = textForKey(key);
    if (!text) return {};
    platform::Error error;
    std::optional<platform::Value::Array> array = GADJSONArrayFromString(std::string_view(*text), &error);
    if (!array) {
        reportUnparsable(key, *text, error);
        return {};
    }
    return std::move(*array);
}

platform::Value::Dictionary GADSettings::dictionaryForKey(std::string_view key) const {
    std::optional<std::string> text = textForKey(key);
    if (!text) return {};
    platform::Error error;
    std::optional<platform::Value::Dictionary> dictionary = GADJSONDictionaryFromString(std::string_view(*text), &error);
    if (!dictionary) {
        reportUnparsable(key, *text, error);
        return {};
    }
    return std::move(*dictionary);
}

void GADSettings::addEntriesFromDictionary(const platform::Value::Dictionary& entries) {
    // Counted before the batch is queued: a read that follows this call then finds either a
    // pending batch to wait for or the finished state.
    pendingUpdates_.fetch_add(1, std::memory_order_acq_rel);
    std::weak_ptr<GADSettings> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, entries] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->apply(entries);
        self->writeUpdates();
        // After the publication, so that a read that finds no batch pending sees this one.
        self->pendingUpdates_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

// Runs on the lock queue, which alone touches the rows to be written. The snapshot is copied at
// the first real change, so a batch of three entries with one new value makes one copy, one change
// and one row. A batch that changes nothing publishes nothing.
void GADSettings::apply(const platform::Value::Dictionary& entries) {
    std::shared_ptr<const GADSettingsSnapshot> base;
    {
        // Takes the state directly instead of through current(), which would wait on the very
        // queue this runs on.
        std::lock_guard<std::mutex> lock(currentLock_);
        base = current_;
    }
    std::shared_ptr<GADSettingsSnapshot> next;
    for (const auto& [key, given] : entries) {
        std::optional<platform::Value> bounded = GADSettingsBoundedValue(key, given);
        // A rejected value is dropped and the key keeps what it had.
        if (!bounded) continue;
        const platform::Value& value = *bounded;
        const GADSettingsEntry* entry = base->find(key);
        // A text never equals a number, so the first live text of a numeric default counts as a change.
        if (entry && entry->value() == value) continue;
        if (!next) next = std::make_shared<GADSettingsSnapshot>(*base);
        next->set(key, value);
        valuesToWrite_[key] = value;
    }
    if (next) publish(std::move(next));
}

void GADSettings::publish(std::shared_ptr<const GADSettingsSnapshot> next) {
    // Taken before the pointer is moved from below.
    const GADSettingsSnapshot* address = next.get();
    // The replaced state lives until the new address is out, so that no other state can take its
    // address while a reader may still compare against it.
    std::shared_ptr<const GADSettingsSnapshot> replaced;
    {
        std::lock_guard<std::mutex> lock(currentLock_);
        replaced = std::exchange(current_, std::move(next));
    }
    // Stored after the swap, so a reader that sees the new address finds the new state under the
    // mutex. A reader arriving in between may go on with the old state or fetch the new one early;
    // both are complete.
    currentAddress_.store(address, std::memory_order_release);
}

void GADSettings::writeUpdates() {
    // With no changes there is no database write and no notification.
    if (valuesToWrite_.empty()) return;
    std::map<std::string, std::string> rows;
    for (const auto& [key, value] : valuesToWrite_) rows[key] = GADSettingsValueText(value);
    valuesToWrite_.clear();
    std::weak_ptr<GADSettings> weakSelf = weak_from_this();
    writeQueue_->async([weakSelf, rows = std::move(rows)] {
        if (auto self = weakSelf.lock()) self->database_->writeValues(rows);
    });
    // Posted away from the lock queue, where this batch still counts as pending: an observer
    // reading a setting there would wait for itself. Observers see the new values, though the rows
    // may not be on disk yet.
    platform::DispatchQueue::global()->async([] {
        GADPostNotification(kGADSettingsUpdateDidNotification, GADApplication::sharedInstance());
    });
}

// Runs in turn after updates already queued, so their values are replaced too, and the defaults
// are in force when this returns. Only the state in memory changes; database rows are not touched
// and no notification is posted.
void GADSettings::resetToDefaults() {
    auto defaults = std::make_shared<const GADSettingsSnapshot>(GADSettingsDefaultValues());
    lockQueue_->sync([&] { publish(std::move(defaults)); });
}

// The lock queue goes first because its blocks queue the writes that the second wait is for.
void GADSettings::flush() {
    lockQueue_->sync([] {});
    writeQueue_->sync([] {});
}
