#pragma once
// What the application asks the preload cache to keep ready: ads of one format for one ad unit,
// loaded with a copy of its request (origin "preload"), `bufferSize` of them at a time.
// Equality ignores the buffer size, so a new size for the same ad unit, format and request
// updates the existing buffer instead of replacing it.

#include <cstdint>
#include <memory>
#include <string>

class GADRequest;

inline constexpr int64_t kGADPreloadFormatInterstitial = 1;
inline constexpr int64_t kGADPreloadFormatRewarded = 2;
inline constexpr int64_t kGADPreloadFormatAppOpen = 6;

class GADPreloadConfiguration {
public:
    GADPreloadConfiguration(std::string adUnitID, int64_t format, const std::shared_ptr<const GADRequest>& request);
    GADPreloadConfiguration(std::string adUnitID, int64_t format);

    const std::string& adUnitID() const { return adUnitID_; }
    int64_t format() const { return format_; }
    const std::shared_ptr<GADRequest>& request() const { return request_; }
    uint64_t bufferSize() const { return bufferSize_; }
    void setBufferSize(uint64_t bufferSize) { bufferSize_ = bufferSize; }

    bool isEqual(const GADPreloadConfiguration* other) const;
    size_t hash() const;

private:
    std::string adUnitID_;
    int64_t format_;
    std::shared_ptr<GADRequest> request_;
    uint64_t bufferSize_ = 1;
};

// "<format>_<ad unit ID>".
std::string GADPreloadCacheKey(const GADPreloadConfiguration& configuration);
