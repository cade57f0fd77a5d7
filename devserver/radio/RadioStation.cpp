/*
 * Keeps the settings of a local station and builds its default JSON documents and pictures. A
 * process-wide registry maps a server's address to its station, so code that holds only the server
 * can reach the settings its routes use. Each station guards its settings with its own mutex, and
 * the getters hand out copies that stay valid after the lock is gone. The document and picture
 * builders are static and read none of these settings, so a replaced answer has to be looked up
 * separately before falling back to them.
 */
#include "devserver/radio/RadioStation.h"

#include <cstdio>

#include "platform/foundation/Value.h"

namespace devserver {
namespace {

using platform::Value;

// Holds weak references only, so an entry here does not keep a station alive.
struct Registry {
    std::mutex mutex;
    std::map<const DevServer*, std::weak_ptr<RadioStation>> stations;
};

Registry& registry() {
    // Allocated once and never deleted, so the registry stays usable while other static objects
    // are destroyed at exit.
    static auto* instance = new Registry();
    return *instance;
}

}  // namespace

std::shared_ptr<RadioStation> RadioStation::of(const DevServer& server) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.stations.find(&server);
    // lock() also yields nullptr when the entry is still there but its station has gone.
    return found == r.stations.end() ? nullptr : found->second.lock();
}

// The caller must keep the returned pointer: it is the only owning reference made here, and
// without it of() finds an expired entry.
std::shared_ptr<RadioStation> RadioStation::attach(const DevServer& server) {
    auto station = std::make_shared<RadioStation>();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Entries of dead stations are swept on each attach, so the map does not grow with every
    // server a test run creates.
    std::erase_if(r.stations, [](const auto& entry) { return entry.second.expired(); });
    // A server made at the address of a destroyed one replaces its entry.
    r.stations[&server] = station;
    return station;
}

void RadioStation::setTitleSchedule(std::vector<TitleChange> titles) {
    std::lock_guard lock(mutex_);
    titles_ = std::move(titles);
}

std::vector<TitleChange> RadioStation::titleSchedule() const {
    std::lock_guard lock(mutex_);
    return titles_;
}

void RadioStation::setMetadataInterval(size_t metaint) {
    std::lock_guard lock(mutex_);
    metaint_ = metaint;
}

size_t RadioStation::metadataInterval() const {
    std::lock_guard lock(mutex_);
    return metaint_;
}

void RadioStation::setPrebufferSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    prebufferSeconds_ = seconds;
}

double RadioStation::prebufferSeconds() const {
    std::lock_guard lock(mutex_);
    return prebufferSeconds_;
}

void RadioStation::setStreamLength(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    streamLength_ = seconds;
}

std::optional<double> RadioStation::streamLength() const {
    std::lock_guard lock(mutex_);
    return streamLength_;
}

void RadioStation::setConfigurationAnswer(std::optional<Answer> answer) {
    std::lock_guard lock(mutex_);
    configurationAnswer_ = std::move(answer);
}

std::optional<RadioStation::Answer> RadioStation::configurationAnswer() const {
    std::lock_guard lock(mutex_);
    return configurationAnswer_;
}

// Terms are matched exactly, including case and spaces, so the key must equal the term that is
// looked up later.
void RadioStation::setSearchAnswer(const std::string& term, std::optional<Answer> answer) {
    std::lock_guard lock(mutex_);
    if (answer) {
        searchAnswers_[term] = std::move(*answer);
    } else {
        searchAnswers_.erase(term);
    }
}

// nullopt means that no replacement is set for the term, which differs from a replacement with an
// empty body.
std::optional<RadioStation::Answer> RadioStation::searchAnswer(const std::string& term) const {
    std::lock_guard lock(mutex_);
    auto found = searchAnswers_.find(term);
    if (found == searchAnswers_.end()) return std::nullopt;
    return found->second;
}

// The paths are appended directly, so baseURL must not end in a slash. The background picture uses
// the artwork path with the fixed identifier "background", which is hashed to a colour like any
// other.
std::string RadioStation::configurationDocument(const std::string& baseURL) {
    auto menuItem = [](const char* title, const char* url, const char* type, const char* icon) {
        return Value::dictionary({{"title", title}, {"url", url}, {"type", type}, {"icon", icon}});
    };
    return Value::dictionary(
               {{"appTitle", "Sonvale Live"},
                {"stationName", kStationName},
                {"streamURL", baseURL + "/live"},
                {"logoURL", baseURL + "/radio/logo.png"},
                {"backgroundColor", "#101820"},
                {"accentColor", "#a7e2e5"},
                {"backgroundImageURL", baseURL + "/radio/artwork/background/600x600bb.png"},
                {"backgroundBlur", 12},
                {"menuItems", Value::array({menuItem("Website", "https://sonvale.example/", "web", "globe"),
                                            menuItem("WhatsApp", "whatsapp://send?phone=10000000000", "social",
                                                     "message"),
                                            menuItem("Rate", "rate://", "app", "star")})}})
        .toJSON();
}

// Turns the term's colour into six lower-case hex digits, a form that fits a URL path whatever
// characters the term holds. An empty term gives "c59d1c".
std::string RadioStation::artworkIdentifier(const std::string& term) {
    const RGB colour = colourForName(term);
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

// Always describes one hit, whose track name is the term itself. Both artwork addresses carry the
// same identifier and differ only in the size part.
std::string RadioStation::searchDocument(const std::string& baseURL, const std::string& term) {
    const std::string artwork = baseURL + "/radio/artwork/" + artworkIdentifier(term) + "/100x100bb.png";
    return Value::dictionary({{"resultCount", 1},
                              {"results", Value::array({Value::dictionary({{"wrapperType", "track"},
                                                                           {"kind", "song"},
                                                                           {"trackName", term},
                                                                           {"artworkUrl60", baseURL + "/radio/artwork/" +
                                                                                                artworkIdentifier(term) +
                                                                                                "/60x60bb.png"},
                                                                           {"artworkUrl100", artwork}})})}})
        .toJSON();
}

// The identifier is hashed again and not read back as hex, so the picture does not have the colour
// its digits spell. A test that computes the expected bytes must pass artworkIdentifier(term)
// here, not the term.
std::vector<uint8_t> RadioStation::artworkPNG(const std::string& identifier, int width, int height) {
    return solidPNG(width, height, colourForName(identifier));
}

std::vector<uint8_t> RadioStation::logoPNG() { return solidPNG(kLogoSize, kLogoSize, {0x20, 0x60, 0xc0}); }

std::vector<TitleChange> RadioStation::defaultSchedule() {
    static const char* const songs[] = {
        "Marlow Vance - Harbour Lights",  "Tessa Quill - Paper Moons",   "The Lantern Set - Northbound",
        "Ilse Marrow - Slow Tide",         "Juno & Fenn - Copper Sky",    "Oskar Brandt - Café Nocturne",
    };
    constexpr double kSongSeconds = 20;
    std::vector<TitleChange> schedule;
    const size_t count = sizeof songs / sizeof songs[0];
    // Yields 180 entries, the last starting at 3580 s. The six songs repeat every 120 s: entry 7,
    // at 140 s, is songs[1] again.
    for (size_t i = 0; i * kSongSeconds < 3600; ++i) schedule.push_back({i * kSongSeconds, songs[i % count]});
    return schedule;
}

}  // namespace devserver
