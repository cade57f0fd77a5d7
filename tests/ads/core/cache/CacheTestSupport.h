#pragma once
// Shared pieces of the download-cache tests: the process's devserver, files under the test's
// Caches folder and a recorder of what one object posts on the SDK's bus.

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/foundation/FileLocations.h"
#include "platform/net/URL.h"
#include "tests/devserver/ProcessServer.h"

namespace cachetest {

inline platform::URL serverURL(const std::string& path) {
    return *platform::URL::fromString(devservertest::processServer().baseURL() + path);
}

// An empty file under the Caches folder, as a buffer's callers make it.
inline platform::URL emptyCacheFile(const std::string& name) {
    const std::string path = platform::FileLocations::cachesDirectory() + "/" + name;
    std::ofstream(path, std::ios::trunc);
    return *platform::URL::fileURLWithPath(path);
}

// The devserver's SDK Core page, loaded on the standard road (null when it does not load).
inline std::shared_ptr<GADSDKCoreContext> loadDevServerPage() {
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"allow_early_networking_before_init", platform::Value("1")},
         {"sc_html_url", platform::Value(serverURL("/mads/static/sdk/native/sdk-core-v40.html").absoluteString())}});
    GADSettings::sharedInstance()->flush();
    std::shared_ptr<GADSDKCoreContext> page;
    bool done = false;
    GADSDKCoreContext::loadWithEventContext(GADEventContext::rootContext(),
                                            [&](std::shared_ptr<GADSDKCoreContext> loaded, std::optional<platform::Error>) {
                                                platform::DispatchQueue::main()->async([&, loaded] {
                                                    page = loaded;
                                                    done = true;
                                                });
                                            });
    adstest::waitUntil([&] { return done; }, 20);
    return page;
}

// Byte i of every devserver media body.
inline uint8_t mediaByte(size_t i) { return static_cast<uint8_t>(i % 251); }

// Every post whose object is the given one (or any object, for null): name and user info.
// A post already on its way on another thread when the recorder goes still lands safely: what it
// writes into is shared with the observer.
class BusRecorder {
public:
    explicit BusRecorder(const std::shared_ptr<platform::Object>& object) {
        token_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            "", object, nullptr, [state = state_](const GADNotification& notification) {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->posts.push_back(notification);
            });
    }
    ~BusRecorder() { GADNotificationCenter::sharedInstance()->removeEventObserver(token_); }

    std::vector<GADNotification> posts() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->posts;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& post : posts()) out.push_back(post.name);
        return out;
    }
    // The last post of that name, or none.
    std::optional<GADNotification> last(const std::string& name) const {
        std::optional<GADNotification> found;
        for (const auto& post : posts()) {
            if (post.name == name) found = post;
        }
        return found;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<GADNotification> posts;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<GADObserverToken> token_;
};

}  // namespace cachetest
