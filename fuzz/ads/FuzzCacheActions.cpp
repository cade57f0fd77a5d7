// The page's cache actions: whatever the page sends, the cache monitor writes and deletes only
// inside its own folder, and every report it gives the page is a JSON object with its three parts.
// Input: a JSON list of {"action": name, "parameters": {...}}. Downloads go to a closed local
// port, so nothing leaves the machine; a file URL starting "CACHES" starts in the Caches folder.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using platform::Value;

class CheckingPage final : public GADJavascriptEvaluating {
public:
    void evaluateScript(const std::string& script, GADScriptCompletion = nullptr) override {
        const std::string prefix = "VIRA_resourceCache(";
        if (script.rfind(prefix, 0) != 0 || script.back() != ')') std::abort();
        auto report = Value::fromJSON(script.substr(prefix.size(), script.size() - prefix.size() - 1));
        if (!report.ok() || !report.value().isDictionary()) std::abort();
        for (const char* key : {"cache", "file", "environment"}) {
            const Value* part = report.value().find(key);
            if (!part || !part->isDictionary()) std::abort();
        }
    }
    void asyncEvaluateFunction(const std::string&, const std::optional<Value::Dictionary>&) override {}
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}
};

struct Fixture {
    platform::TemporaryDataRoot root;
    std::string caches = platform::FileLocations::cachesDirectory();
    std::string folder = caches + "/VoRov/CacheMonitor";
    std::string sentinels[2] = {caches + "/VoRov/sentinel.cache", caches + "/sentinel.cache"};
    std::shared_ptr<platform::Object> source = std::make_shared<platform::Object>();
    std::shared_ptr<CheckingPage> page = std::make_shared<CheckingPage>();
    std::shared_ptr<GADCacheMonitor> monitor = GADCacheMonitor::make(source, page);
};

void checkNothingOutsideTheFolder(const Fixture& fixture) {
    for (const auto& sentinel : fixture.sentinels) {
        if (!std::filesystem::exists(sentinel)) std::abort();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture.caches)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path == fixture.sentinels[0] || path == fixture.sentinels[1]) continue;
        if (path.rfind(fixture.folder + "/", 0) != 0) std::abort();
    }
}

}  // namespace

// The fixture lives to the end of the process (downloads may still be ending); its folder goes
// then.
std::string& dataRootToRemove() {
    static std::string path;
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = [] {
        auto* made = new Fixture();
        dataRootToRemove() = made->root.path();
        std::atexit([] {
            std::error_code code;
            std::filesystem::remove_all(dataRootToRemove(), code);
        });
        return made;
    }();
    for (const auto& sentinel : fixture->sentinels) {
        std::filesystem::create_directories(std::filesystem::path(sentinel).parent_path());
        std::ofstream(sentinel) << "keep";
    }
    auto parsed = Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->isArray()) return 0;
    for (const Value& item : *parsed->asArray()) {
        const Value* action = item.find("action");
        const Value* parameters = item.find("parameters");
        if (!action || !action->isString()) continue;
        Value::Dictionary given = parameters && parameters->isDictionary() ? *parameters->asDictionary() : Value::Dictionary{};
        if (given.count("url")) given["url"] = Value("http://127.0.0.1:1/media");
        // "CACHES" at the start of a file URL stands for the Caches folder, so that inputs can aim
        // at the real folders.
        if (const Value* fileURL = given.count("fileurl") ? &given["fileurl"] : nullptr; fileURL && fileURL->isString() &&
                                                                                          fileURL->asString()->rfind("CACHES", 0) == 0) {
            given["fileurl"] = Value("file://" + fixture->caches + fileURL->asString()->substr(6));
        }
        const std::string& name = *action->asString();
        if (name == "cacheResource") fixture->monitor->handleCacheResourceAction(given);
        if (name == "resourceStatusCheck") fixture->monitor->handleCachedResourceStatusCheckAction(given);
        if (name == "removeResource") fixture->monitor->handleRemoveResourceAction(given);
        if (name == "cleanupCacheDirectory") fixture->monitor->handleCleanupCacheDirectoryAction();
    }
    checkNothingOutsideTheFolder(*fixture);
    fixture->monitor->handleCleanupCacheDirectoryAction();
    platform::RunLoop::main().runFor(0.01);
    return 0;
}
