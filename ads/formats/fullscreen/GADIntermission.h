#pragma once
// Tracks full-screen episodes from the presenter announcements: which presenters are on screen,
// which are leaving, and the ad formats they belong to. It posts, with its context source as
// object and in this order per episode, "com.zivire.mt.intermission.begin.will" when the first
// presenter arrives, "com.zivire.mt.intermission.end.will" when the last one starts to leave and
// "com.zivire.mt.intermission.end.did" when it is gone. Presenters are held weakly; one that is
// destroyed on screen is cleaned up and still ends the episode.
//
// The shared intermission (object: the GADApplication singleton) sees every presenter and owns
// the state monitor (idle timer, foreground dismissals); a per-ad intermission (object: the ad)
// sees the presentations announced for its ad.
// Main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADPresenting.h"
#include "platform/foundation/Object.h"

class GADAdContent;
class GADIntermissionStateMonitor;

inline constexpr const char* kGADIntermissionEndWillNotification = "com.zivire.mt.intermission.end.will";

class GADIntermission : public platform::Object, public GADPresenterSource {
public:
    static const std::shared_ptr<GADIntermission>& sharedInstance();
    // A per-ad intermission (the shared one is made first).
    static std::shared_ptr<GADIntermission> make(const std::shared_ptr<GADAdContent>& ad);
    ~GADIntermission() override;

    bool active() const { return !activeAdFormats_.empty(); }
    const std::set<int64_t>& activeAdFormats() const { return activeAdFormats_; }
    std::vector<std::shared_ptr<GADPresenting>> activePresenters() override;
    const std::shared_ptr<GADIntermissionStateMonitor>& stateMonitor() const { return stateMonitor_; }

    void presenterWillPresentScreen(const std::shared_ptr<platform::Object>& presenter, int64_t adFormat);
    void presenterWillRelinquishScreen(const std::shared_ptr<platform::Object>& presenter);
    void presenterDidRelinquishScreen(const std::shared_ptr<platform::Object>& presenter);
    void cleanUpDeallocatedParticipants();

private:
    struct Participant {
        const void* identity;
        std::weak_ptr<platform::Object> object;
    };
    using Participants = std::vector<Participant>;

    GADIntermission() = default;
    void attachObservers(bool shared);
    static bool contains(const Participants& set, const platform::Object* object);
    static void remove(Participants& set, const platform::Object* object);
    bool isOwnAd(const platform::Object* object) const;
    void setDeactivationQueueSuspended(bool suspended);
    void notifyStateMonitor();
    void willBegin();
    void willEnd();
    void didEnd();

    Participants activePresenters_;
    Participants deactivatingParticipants_;
    uint64_t activePresentersCount_ = 0;
    uint64_t deactivatingParticipantsCount_ = 0;
    std::shared_ptr<GADIntermissionStateMonitor> stateMonitor_;
    GADObserverCollection observers_;
    std::weak_ptr<platform::Object> contextSource_;
    std::weak_ptr<GADAdContent> ad_;
    const void* adIdentity_ = nullptr;
    std::shared_ptr<GADAdContent> strongAd_;
    std::set<int64_t> activeAdFormats_;
    bool shared_ = false;
    bool willEndPostedOnce_ = false;
    bool didEndPostedOnce_ = false;
};
