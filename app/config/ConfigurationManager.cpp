#include "app/config/ConfigurationManager.h"

#include <fstream>
#include <iterator>

#include "app/config/ConsoleLine.h"
#include "app/config/StationHosts.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

namespace app {
namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[8192];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(file.gcount()));
        // Reading stops as soon as the file cannot be a configuration document.
        if (bytes.size() > kMaxConfigurationBytes) return std::nullopt;
    }
    if (file.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::shared_ptr<ConfigurationManager> ConfigurationManager::make() {
    std::shared_ptr<ConfigurationManager> manager(new ConfigurationManager());
    manager->applyBundleFile();
    manager->fetchRemoteConfiguration();
    return manager;
}

ConfigurationManager::ConfigurationManager()
    : defaultConfig_(RadioConfiguration::builtInDefault(stationHost(kStreamingHostKey).value_or(""))),
      currentConfig_(this, defaultConfig_) {}

void ConfigurationManager::applyBundleFile() {
    auto path = platform::Bundle::main()->pathForResource("config", "json");
    if (!path) return;
    auto bytes = readFile(*path);
    if (!bytes) return;
    auto decoded = RadioConfiguration::decode(*bytes);
    if (decoded.ok()) currentConfig_.set(std::move(*decoded));
}

void ConfigurationManager::fetchRemoteConfiguration() {
    auto address = stationHTTPSURL(kStationConfigurationHostKey, kRemoteConfigurationPath);
    auto url = address ? platform::URL::fromString(*address) : std::nullopt;
    if (!url) {
        remoteFetchFinished_ = true;
        return;
    }

    // The fetch keeps the manager alive until it has finished.
    auto self = std::static_pointer_cast<ConfigurationManager>(shared_from_this());
    auto task = platform::URLSession::shared()->dataTask(
        *url, [self](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                     std::optional<platform::Error> error) {
            auto finish = [self](std::optional<RadioConfiguration> config) {
                platform::DispatchQueue::main()->async([self, config = std::move(config)]() mutable {
                    if (config) self->currentConfig_.set(std::move(*config));
                    self->remoteFetchFinished_ = true;
                });
            };
            // A body the session stopped for its size is a document too large to be a
            // configuration, refused silently like any other invalid document.
            const bool tooLarge = error && error->domain() == platform::kURLErrorDomain &&
                                  error->code() == platform::URLErrorDataLengthExceedsMaximum;
            if (tooLarge) return finish(std::nullopt);
            if (error) {
                printConsoleLine(kRemoteConfigurationFailurePrefix + error->localizedDescription());
                return finish(std::nullopt);
            }
            const std::string_view body =
                data ? std::string_view(reinterpret_cast<const char*>(data->data()), data->size()) : std::string_view();
            // Decoded here, on the session's queue, so that the main thread only ever assigns
            // the result; a body too large to be a configuration is refused unparsed.
            auto decoded = RadioConfiguration::decode(body);
            finish(decoded.ok() ? std::optional<RadioConfiguration>(std::move(*decoded)) : std::nullopt);
        });
    // Stopped as soon as its length shows it cannot be a configuration, so that an oversized
    // document is never held whole.
    task->setMaximumBodyLength(kMaxConfigurationBytes);
    task->resume();
}

}  // namespace app
