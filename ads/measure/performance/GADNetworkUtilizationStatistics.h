#pragma once
// Bytes moved per network interface, by interface name: an immutable value. The kernel's
// counters wrap at 32 bits on some links, so a later reading is brought above an earlier one
// before the two are subtracted.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class GADNetworkUtilizationStatistics {
public:
    using Counts = std::map<std::string, int64_t>;

    GADNetworkUtilizationStatistics() = default;
    GADNetworkUtilizationStatistics(Counts transmitted, Counts received)
        : transmitted_(std::move(transmitted)), received_(std::move(received)) {}

    // The machine's counters now; null (and a log line) when the interfaces cannot be listed.
    static std::shared_ptr<GADNetworkUtilizationStatistics> currentStatistics();
    // The counters of `current` (a later reading), each raised by whole 2^32 steps until it is at
    // least this reading's count for the same interface; interfaces this reading lacks keep their
    // counts, interfaces `current` lacks are dropped.
    GADNetworkUtilizationStatistics updatedStatistics(const GADNetworkUtilizationStatistics& current) const;
    // As above, with a fresh reading; null when it fails.
    std::shared_ptr<GADNetworkUtilizationStatistics> updatedStatistics() const;
    // Per interface of either reading, absent counts as 0.
    GADNetworkUtilizationStatistics plusStatistics(const GADNetworkUtilizationStatistics& other) const;
    // Per interface of this reading (absent in `other` counts as 0); interfaces only `other` has
    // are left out.
    GADNetworkUtilizationStatistics minusStatistics(const GADNetworkUtilizationStatistics& other) const;

    const Counts& transmittedByteCounts() const { return transmitted_; }
    const Counts& receivedByteCounts() const { return received_; }

private:
    Counts transmitted_;
    Counts received_;
};
