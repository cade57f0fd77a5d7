#pragma once
// The video controller an application holds (a banner view's): it sends commands to the
// creative's current ad video controller and tells its delegate when that video plays, pauses,
// ends, mutes and unmutes. Moving to another ad's controller ends the callbacks of the previous.
//
// Contract: commands and the swap of the inner controller are serialised on the lock queue;
// delegate calls arrive on the main thread.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdVideoController;
class GADVideoController;
namespace platform {
class DispatchQueue;
}

// Every call is optional: a delegate says which it implements.
class GADVideoControllerDelegate {
public:
    virtual ~GADVideoControllerDelegate() = default;
    virtual bool respondsToDidPlayVideo() const { return false; }
    virtual void videoControllerDidPlayVideo(GADVideoController&) {}
    virtual bool respondsToDidPauseVideo() const { return false; }
    virtual void videoControllerDidPauseVideo(GADVideoController&) {}
    virtual bool respondsToDidEndVideoPlayback() const { return false; }
    virtual void videoControllerDidEndVideoPlayback(GADVideoController&) {}
    virtual bool respondsToDidMuteVideo() const { return false; }
    virtual void videoControllerDidMuteVideo(GADVideoController&) {}
    virtual bool respondsToDidUnmuteVideo() const { return false; }
    virtual void videoControllerDidUnmuteVideo(GADVideoController&) {}
};

class GADVideoController : public std::enable_shared_from_this<GADVideoController> {
public:
    static std::shared_ptr<GADVideoController> make();

    void setInternalVideoController(const std::shared_ptr<GADAdVideoController>& controller);
    std::shared_ptr<GADAdVideoController> internalVideoController() const;

    void play();
    void pause();
    void stop();
    void setMuted(bool muted);
    bool isMuted() const;
    bool areCustomControlsEnabled() const;
    bool isClickToExpandEnabled() const;

    std::shared_ptr<GADVideoControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GADVideoControllerDelegate>& delegate) { delegate_ = delegate; }

private:
    GADVideoController();
    void startObservingAdVideoController(const std::shared_ptr<GADAdVideoController>& controller);
    void command(void (*send)(GADAdVideoController&));

    std::shared_ptr<GADAdVideoController> internalVideoController_;
    std::unique_ptr<GADObserverCollection> observers_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::weak_ptr<GADVideoControllerDelegate> delegate_;
};
