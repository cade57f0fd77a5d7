#pragma once
// The SDK's hand on the one system audio session that it shares with the application. Before
// the first switch made for an ad video it saves the application's category, mode and options
// (once, until they are given back), switches to a mixable or a solo category for the videos,
// and puts the saved state back when the last video stops, after deactivating the session so
// that silenced audio may resume. It never activates the session itself. It also keeps cached
// readers of the output volume and the current route.
//
// Contract:
//  - Every call on the system session runs on one operation queue of width 1, off the main
//    thread, in the order in which the calls were asked for.
//  - The saved state and the interruption note are guarded by the lock queue.
//  - Every completion runs exactly once, asynchronously: setMixable's on the given queue (the
//    main queue when none), the resume's on the main queue.
//  - While the application manages the session itself, no call reaches the system session.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Error.h"

class GADKeyValueObserverController;

class GADAudioSession : public std::enable_shared_from_this<GADAudioSession> {
public:
    using Completion = std::function<void(const std::optional<platform::Error>& error)>;

    static const std::shared_ptr<GADAudioSession>& sharedInstance();
    ~GADAudioSession();

    // Mixable: ambient with mixing; else solo ambient. Both with the default mode. The
    // completion gets the last error the system reported.
    void setMixable(bool mixable, std::shared_ptr<platform::DispatchQueue> queue, Completion completion);
    void restoreState();
    // Deactivates with notify-others when a switch to solo found other audio to silence.
    void resumeBackgroundAppAudioIfInterrupted(Completion completion);
    // Forgets the saved state and the note without touching the system session.
    void clearCachedState();
    bool wasOtherAppAudioInterrupted() const;

    float outputVolume();
    platform::AVAudioSessionRouteDescription currentRoute();

private:
    GADAudioSession();
    bool applicationManaged() const;
    void addSessionCall(std::function<void()> call);

    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const std::shared_ptr<platform::OperationQueue> audioSessionQueue_;
    GADObserverCollection observers_;

    // Lock queue.
    bool audioSessionStateSaved_ = false;
    std::string savedAudioSessionCategory_;
    std::string savedAudioSessionMode_;
    uint64_t savedAudioSessionCategoryOption_ = 0;
    bool wasOtherAppAudioInterrupted_ = false;

    std::unique_ptr<GADKeyValueObserverController> outputKeyValueObserverController_;
    std::atomic<float> cachedOutputVolume_{0};
    std::atomic_flag initializedCachedOutputVolume_ = ATOMIC_FLAG_INIT;
    std::mutex routeLock_;
    std::optional<platform::AVAudioSessionRouteDescription> cachedCurrentRoute_;  // routeLock_
    const bool cacheOutputVolumeEnabled_;
    const bool cacheCurrentRouteEnabled_;
};
