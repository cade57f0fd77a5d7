// The local radio station: its configuration document, live stream, catalogue search and
// pictures (see devserver/radio/RadioStation.h).
#include <algorithm>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/radio/RadioStation.h"

namespace devserver::routes {
namespace {

// Seconds of audio in each piece after the first, and the least the first piece asks for.
constexpr double kPacingSeconds = 0.1;

std::string bytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void answer(Response& response, const RadioStation::Answer& answer) {
    response.status = answer.status;
    response.contentType = answer.contentType;
    response.body = answer.body;
}

// Gives 0 for an empty or over-long text, which the artwork route then turns down as below 1. Four
// characters at most keep std::stoi from overflowing; it would still throw on a text without
// digits, which the route's pattern rules out.
int parseDimension(const std::string& text) {
    if (text.empty() || text.size() > 4) return 0;
    return std::stoi(text);
}

}  // namespace

void add_radio(DevServer& server) {
    auto station = RadioStation::attach(server);

    server.addRoute("GET", "/lumo-app-ios/config.json", [station](const Request& request, Response& response) {
        if (auto custom = station->configurationAnswer()) return answer(response, *custom);
        response.setJSON(RadioStation::configurationDocument(request.baseURL));
    });

    server.addRoute("GET", "/live", [station](const Request& request, Response& response) {
        // Titles only for listeners that ask for them, as stations do.
        const bool wantsTitles = request.header("Icy-MetaData") == std::optional<std::string>("1");
        StationStream::Options options;
        options.metaint = wantsTitles ? station->metadataInterval() : 0;
        options.titles = station->titleSchedule();
        // The closure below shares ownership, so the stream and its position outlive this handler.
        auto stream = std::make_shared<StationStream>(std::move(options));
        for (const auto& [name, value] : stream->responseHeaders()) {
            if (name == "Content-Type") {
                response.contentType = value;
            } else {
                response.addHeader(name, value);
            }
        }
        response.addHeader("icy-name", RadioStation::kStationName);
        const double prebuffer = std::max(0.0, station->prebufferSeconds());
        const std::optional<double> length = station->streamLength();
        // Each call sends one piece, and returning false ends the body. The closure is mutable
        // because first must change between calls.
        response.stream = [stream, prebuffer, length, first = true](StreamWriter& writer) mutable -> bool {
            // With a prebuffer of 2 the first piece holds 2 seconds and later ones 0.1; with 0 the
            // first holds 0.1 as well.
            double seconds = first ? std::max(prebuffer, kPacingSeconds) : kPacingSeconds;
            // A set length trims the last piece: with length 1 and 0.95 seconds produced, 0.05 is
            // left instead of 0.1. A length shorter than the prebuffer cuts the first burst too.
            if (length) seconds = std::min(seconds, *length - stream->secondsProduced());
            // The small tolerance ends the stream when rounding leaves a sliver instead of exactly
            // zero.
            if (seconds <= 1e-6) return false;
            const auto bytes = stream->next(seconds);
            if (!writer.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) return false;
            // After the first burst the stream goes out in real time.
            const bool wasFirst = first;
            first = false;
            // No wait follows the burst, so the listener stays ahead by about its length. Later
            // pieces wait as long as the audio they carry.
            return wasFirst ? true : writer.wait(seconds);
        };
    });

    server.addRoute("GET", "/search", [station](const Request& request, Response& response) {
        const std::string term = request.param("term").value_or("");
        // Asked before the empty-term check, so a custom answer can also replace the empty result.
        if (auto custom = station->searchAnswer(term)) return answer(response, *custom);
        if (term.empty()) return response.setJSON(R"({"resultCount":0,"results":[]})");
        response.setJSON(RadioStation::searchDocument(request.baseURL, term));
    });

    server.addRoute("GET", R"(/radio/artwork/([0-9a-z]{1,32})/(\d{1,4})x(\d{1,4})bb\.png)",
                    [](const Request& request, Response& response) {
                        const int width = parseDimension(request.matches[2]);
                        const int height = parseDimension(request.matches[3]);
                        // The pattern lets through 0 to 9999, so the range is checked here:
                        // 2048x2048 is drawn, 0x100 and 3000x100 get 404.
                        if (width < 1 || height < 1 || width > 2048 || height > 2048) {
                            response.status = 404;
                            response.body = "no such artwork size";
                            return;
                        }
                        response.contentType = "image/png";
                        response.body = bytesText(RadioStation::artworkPNG(request.matches[1], width, height));
                    });

    server.addRoute("GET", "/radio/logo.png", [](const Request&, Response& response) {
        response.contentType = "image/png";
        response.body = bytesText(RadioStation::logoPNG());
    });
}

}  // namespace devserver::routes
