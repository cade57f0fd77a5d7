/*
 * Serves a folder of resources: its info dictionary, files found by name, and localized strings
 * read from JSON tables. The constructor loads the info dictionary once, while string tables are
 * loaded on first use and cached, missing ones included. The main bundle and the preferred
 * languages live in one mutex-guarded Globals object; lookups copy the language list, so a change
 * shows in the next lookup. Resource paths and strings both try the languages in order, each full
 * tag before its bare language.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Bounds what we read from a bundle file; Info.plist and string tables are small.
constexpr std::uintmax_t kMaxBundleFileSize = 16 * 1024 * 1024;

const Logger& logger() {
    static const Logger* l = new Logger("platform", "Bundle");
    return *l;
}

struct Globals {
    std::mutex mutex;
    std::string mainPath;  // empty: default
    std::shared_ptr<Bundle> main;
    // Main bundles replaced by setMainBundlePath(), kept for the process: callers on other
    // threads hold pointers into the main bundle's info dictionary without holding the bundle,
    // and must not lose them when a program points the process at another folder.
    std::vector<std::shared_ptr<Bundle>> replaced;
    std::vector<std::string> languages{"en"};
};

Globals& globals() {
    static Globals* g = new Globals();
    return *g;
}

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string defaultMainPath() {
    const char* env = std::getenv("SONVALE_BUNDLE");
    // A variable that is set but empty counts as unset.
    if (env && *env) return env;
    return executableFolder() + "/bundle";
}

// Reads a file that must hold a JSON object. nullopt (logged) when it is missing or invalid.
std::optional<Value::Dictionary> readJSONObject(const fs::path& path, bool logMissing) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (logMissing) logger().error("Missing " + path.string());
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    // Checked before the text is read into memory; a file of exactly 16,777,216 bytes still
    // passes.
    if (ec || size > kMaxBundleFileSize) {
        logger().error("Unreadable or oversized " + path.string());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        logger().error("Cannot read " + path.string());
        return std::nullopt;
    }
    auto parsed = Value::fromJSON(text.str());
    if (!parsed) {
        logger().error("Malformed " + path.string() + ": " + parsed.error().userInfo().at("NSDebugDescription").stringValue());
        return std::nullopt;
    }
    if (!parsed->isDictionary()) {
        logger().error(path.string() + " is not a JSON object");
        return std::nullopt;
    }
    return std::move(*parsed->asDictionary());
}

// True for an absolute path or one with a ".." component. Absolute paths matter because fs::path's
// / operator drops the left side when the right is absolute. Whole components are compared, so
// "a/../b" is caught and "a..b" is not.
bool hasParentReference(std::string_view path) {
    fs::path p{std::string(path)};
    if (p.is_absolute()) return true;
    for (const auto& part : p)
        if (part == "..") return true;
    return false;
}

// Works byte by byte and keeps '/' as the separator: a space (0x20) becomes "%20", and a UTF-8 "é"
// (C3 A9) becomes "%C3%A9". The unsigned char keeps `c >> 4` within 0 to 15 for bytes above 0x7F.
std::string percentEncodePath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// "pt-BR" → {"pt-BR", "pt"}.
std::vector<std::string> languageCandidates(const std::string& language) {
    std::vector<std::string> out{language};
    const auto cut = language.find_first_of("-_");
    // Only the first separator counts: "zh-Hant-TW" adds "zh", not "zh-Hant". A tag that starts
    // with a separator adds nothing, as its prefix would be empty.
    if (cut != std::string::npos && cut > 0) out.push_back(language.substr(0, cut));
    return out;
}

}  // namespace

// If the info file is missing or invalid, info_ stays empty and the bundle can still look up
// resources.
Bundle::Bundle(std::string path) : path_(std::move(path)) {
    if (auto info = readJSONObject(fs::path(path_) / kInfoPlistName, /*logMissing=*/true)) info_ = std::move(*info);
}

std::shared_ptr<Bundle> Bundle::main() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    // The bundle is built under the globals lock, so its constructor must not call main() or
    // preferredLanguages(), which take the same non-recursive mutex.
    if (!g.main) g.main = std::make_shared<Bundle>(g.mainPath.empty() ? defaultMainPath() : g.mainPath);
    return g.main;
}

// The new bundle is made by the next main() call, not here. An empty path brings back the default
// location.
void Bundle::setMainBundlePath(std::string path) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.mainPath = std::move(path);
    if (g.main) g.replaced.push_back(std::move(g.main));
    g.main.reset();
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    g.languages = std::move(languages);
}

std::vector<std::string> Bundle::preferredLanguages() {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    return g.languages;
}

// The pointer leads into info_ and is good only while this bundle lives; nullptr means the key is
// absent.
const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? nullptr : &it->second;
}

std::string Bundle::bundleIdentifier() const {
    const Value* id = objectForInfoDictionaryKey("CFBundleIdentifier");
    return id && id->isString() ? *id->asString() : std::string();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const {
    if (name.empty() || hasParentReference(name) || hasParentReference(subdirectory)) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        if (type.front() != '.') file += '.';
        file += type;
        // `type` does not go through hasParentReference(), so refusing a slash keeps it part of
        // the file name.
        if (type.find('/') != std::string_view::npos) return std::nullopt;
    }
    // The first existing file wins, and the bundle root comes first, so an unlocalized file hides
    // localized ones of the same name. With languages {"pt-BR"} the order is the root,
    // pt-BR.lproj, pt.lproj, Base.lproj; a subdirectory is looked for inside each of them.
    std::vector<fs::path> folders{fs::path(path_)};
    for (const auto& language : preferredLanguages())
        for (const auto& candidate : languageCandidates(language))
            folders.push_back(fs::path(path_) / (candidate + ".lproj"));
    folders.push_back(fs::path(path_) / "Base.lproj");
    for (const auto& folder : folders) {
        fs::path candidate = subdirectory.empty() ? folder / file : folder / std::string(subdirectory) / file;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::URLForResource(std::string_view name, std::string_view type,
                                                  std::string_view subdirectory) const {
    auto path = pathForResource(name, type, subdirectory);
    if (!path) return std::nullopt;
    std::error_code ec;
    std::string absolute = fs::absolute(*path, ec).lexically_normal().string();
    if (ec) absolute = *path;
    return "file://" + percentEncodePath(absolute);
}

const Value::Dictionary* Bundle::stringTable(const std::string& language, const std::string& table) const {
    if (hasParentReference(language) || hasParentReference(table)) return nullptr;
    // The newline keeps the two parts apart; plain joining would give "a" + "bc" and "ab" + "c"
    // the same key.
    const std::string cacheKey = language + '\n' + table;
    std::lock_guard lock(tablesMutex_);
    auto it = tables_.find(cacheKey);
    if (it == tables_.end()) {
        auto loaded = readJSONObject(fs::path(path_) / (language + ".lproj") / (table + ".strings.json"),
                                     /*logMissing=*/false);
        // A failed load is stored as nullopt, so the file is not tried again for this bundle, even
        // if it appears later.
        it = tables_.emplace(cacheKey, std::move(loaded)).first;
    }
    // Entries of the map are never erased, so the pointer stays valid for the bundle's life.
    return it->second ? &*it->second : nullptr;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    const std::string tableName = table.empty() ? std::string(kDefaultStringsTable) : std::string(table);
    std::vector<std::string> languages;
    for (const auto& language : preferredLanguages())
        for (auto& candidate : languageCandidates(language)) languages.push_back(std::move(candidate));
    const Value* region = objectForInfoDictionaryKey("CFBundleDevelopmentRegion");
    // The development region comes last and is used as written, without a bare-language fallback.
    // Languages {"pt-BR", "fr"} with region "en" are searched as pt-BR, pt, fr, en.
    languages.push_back(region && region->isString() ? *region->asString() : "en");
    for (const auto& language : languages) {
        const Value::Dictionary* strings = stringTable(language, tableName);
        if (!strings) continue;
        auto it = strings->find(key);
        // An entry that is absent or not a string falls through to the next language, so a partly
        // translated table is filled in key by key.
        if (it != strings->end() && it->second.isString()) return *it->second.asString();
    }
    return value.empty() ? std::string(key) : std::string(value);
}

}  // namespace platform
