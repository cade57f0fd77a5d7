#pragma once
// Looks up the cover art of a song with the catalogue's search API: one GET of
// "<baseURL>?term=<artist> <title>&media=music&limit=1" and, from the answer
// {"results": [{"artworkUrl100": "…"}, …]}, the first hit's address with "100x100" turned into
// "600x600".
//
// Contract: the completion runs exactly once, on a background queue (never the main thread).
// It receives the artwork URL, no URL (no hit, or an address that is not a URL), or the error:
// the bad-URL error of the URL domain, a transport error (an answer over kMaxAnswerBytes is
// refused with the data-length error), or a decoding error for an answer that is not such a
// document. The HTTP status is not looked at.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace app {

inline constexpr const char* kArtworkSearchPath = "/search";

class iTunesService {
public:
    using Completion = std::function<void(platform::Result<std::optional<std::string>>)>;

    // A search answer for one hit is a few kilobytes; a much larger one is not an answer.
    static constexpr int64_t kMaxAnswerBytes = 1 << 20;

    explicit iTunesService(std::string baseURL) : baseURL_(std::move(baseURL)) {}
    // The search endpoint on the bundle's ArtworkSearchHost ("" when the host is unusable, which
    // makes every lookup fail with the bad-URL error).
    static iTunesService forBundleHost();

    const std::string& baseURL() const { return baseURL_; }

    void fetchArtworkURL(const std::string& artist, const std::string& title, Completion completion) const;

    // The request URL for a search term; nullopt when the base URL does not parse.
    std::optional<std::string> searchURL(const std::string& term) const;

    // Decodes an answer: the first hit's artwork address with the size replaced, nullopt for no
    // hit or an address that is not a URL, or the decoding error.
    static platform::Result<std::optional<std::string>> artworkURLFromResponse(std::string_view body);

private:
    std::string baseURL_;
};

}  // namespace app
