#pragma once
// Streams for the audio tests: real MP3 with ICY titles from the local station's encoder, served
// from memory under "memory://<name>" URLs, helpers that pump the main run loop, and a delegate
// that keeps the titles a metadata output hands over.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devserver/station/StationStream.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/MemoryStreamSource.h"

namespace audiotest {

// Makes `seconds` of station stream (ICY interleaved when metaint > 0).
std::vector<uint8_t> stationBytes(double seconds, size_t metaint, std::vector<devserver::TitleChange> titles);

// Serves `contents` at "memory://<name>"; the last registration for a name wins.
std::string serveFromMemory(const std::string& name, platform::MemoryStreamSource::Contents contents);

// The contents a station stream is served with: status 200, its headers, its bytes.
platform::MemoryStreamSource::Contents stationContents(double seconds, size_t metaint,
                                                       std::vector<devserver::TitleChange> titles);

// Pumps the main run loop until `condition` holds or `seconds` of real time pass.
bool runUntil(const std::function<bool()>& condition, double seconds = 20);

// The string values of every item handed over, in order.
class Titles : public platform::AVPlayerItemMetadataOutputPushDelegate {
public:
    void metadataOutputDidOutputTimedMetadataGroups(const std::shared_ptr<platform::AVPlayerItemMetadataOutput>&,
                                                    const std::vector<platform::AVTimedMetadataGroup>& groups) override {
        for (const auto& group : groups)
            for (const auto& item : group.items)
                if (item->stringValue()) seen.push_back(*item->stringValue());
    }
    std::vector<std::string> seen;
};

}  // namespace audiotest
