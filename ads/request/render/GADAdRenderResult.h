#pragma once
// What one configuration's render produced, and how it ended. Made and changed on the rendering
// bundle's lock queue only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/request/render/GADAdRendering.h"

class GADAdConfigurationRenderStatistics;

struct GADAdRenderResult {
    bool finished = false;
    std::optional<GADAds> ads;
    std::optional<GADErrors> errors;
    GADAdRenderingMetadata metadata;
    std::optional<std::vector<std::string>> fillURLStrings;
    std::shared_ptr<GADAdConfigurationRenderStatistics> renderStatistics;
    std::string rendererClassString;

    // 0 with an ad, 6 without an error, 2 for a time-out first, 3 for a first error of code 8,
    // 1 for any other first error.
    int64_t exitStatus() const;
    bool hasAds() const { return ads && !ads->empty(); }
    std::optional<platform::Error> firstError() const;
};

// A fixed number of slots, each empty or holding one result. An index past the end reads as
// empty and writes nothing; both are reported.
class GADNullableRenderResultArray {
public:
    explicit GADNullableRenderResultArray(size_t size) : results_(size) {}

    std::shared_ptr<GADAdRenderResult> renderResultAtIndex(size_t index) const;
    void setRenderResult(std::shared_ptr<GADAdRenderResult> result, size_t index);
    size_t count() const { return results_.size(); }

private:
    std::vector<std::shared_ptr<GADAdRenderResult>> results_;
};
