#pragma once
// The local radio station behind one devserver: what its routes (devserver/routes/radio.cpp)
// answer, and the settings a test changes before the player connects.
//
//   GET /lumo-app-ios/config.json        the station configuration, with this server's own
//                                        stream and logo addresses
//   GET /live                            the live MP3 stream; ICY titles for listeners that send
//                                        "Icy-MetaData: 1", on the title schedule (stream time)
//   GET /search?term=…&media=music&limit=1   the catalogue search: {"resultCount", "results":
//                                        [{"artworkUrl100", …}]}
//   GET /radio/artwork/<id>/<W>x<H>bb.png    a song's artwork, W x H pixels
//   GET /radio/logo.png                  the station logo
//
// Thread-safe: settings may change while the routes answer on the server's worker threads; a
// stream takes the settings in force when its listener connects.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/radio/PNGImage.h"
#include "devserver/station/StationStream.h"

namespace devserver {

class DevServer;

class RadioStation {
public:
    struct Answer {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
    };

    static constexpr int kLogoSize = 300;
    static constexpr const char* kStationName = "Sonvale Local Radio";

    // The station of `server`, made when its routes were registered; nullptr for a server
    // without the radio routes.
    static std::shared_ptr<RadioStation> of(const DevServer& server);
    // Called by the routes.
    static std::shared_ptr<RadioStation> attach(const DevServer& server);

    // Titles of streams that start from now on, in stream time from each listener's start.
    void setTitleSchedule(std::vector<TitleChange> titles);
    std::vector<TitleChange> titleSchedule() const;
    void setMetadataInterval(size_t metaint);
    size_t metadataInterval() const;
    // Stream that a listener receives at once on connecting, before real-time pacing begins.
    void setPrebufferSeconds(double seconds);
    double prebufferSeconds() const;
    // When set, each stream closes after this much stream time (a station that drops).
    void setStreamLength(std::optional<double> seconds);
    std::optional<double> streamLength() const;

    // Replaces the configuration document answer (any status and body); nullopt restores it.
    void setConfigurationAnswer(std::optional<Answer> answer);
    std::optional<Answer> configurationAnswer() const;
    // Replaces the search answer for one term; nullopt restores the default (one hit).
    void setSearchAnswer(const std::string& term, std::optional<Answer> answer);
    std::optional<Answer> searchAnswer(const std::string& term) const;

    // The default answers and pictures, for the routes and for tests that check what arrived.
    static std::string configurationDocument(const std::string& baseURL);
    static std::string searchDocument(const std::string& baseURL, const std::string& term);
    static std::string artworkIdentifier(const std::string& term);
    static std::vector<uint8_t> artworkPNG(const std::string& identifier, int width, int height);
    static std::vector<uint8_t> logoPNG();
    // Every 20 seconds a new song, for an hour; what a listener hears when no test set titles.
    static std::vector<TitleChange> defaultSchedule();

private:
    mutable std::mutex mutex_;
    std::vector<TitleChange> titles_ = defaultSchedule();
    size_t metaint_ = 16000;
    double prebufferSeconds_ = 1.0;
    std::optional<double> streamLength_;
    std::optional<Answer> configurationAnswer_;
    std::map<std::string, Answer> searchAnswers_;
};

}  // namespace devserver
