/*
 * Tracks which presenters hold the screen and turns their separate notices into one begin and one
 * end per intermission. A presenter moves from the active set to the deactivating set when it
 * starts to leave, and out of both when it has left. The will-end notice goes out when the active
 * set empties, the did-end notice when both are empty. One shared instance follows presentations
 * from all sources and drives the state monitor, while further instances each follow a single ad.
 * Participants are held weakly, so a cleanup pass stands in for those that die without leaving.
 */
#include "ads/formats/fullscreen/GADIntermission.h"

#include <algorithm>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDeallocationMonitor.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "platform/core/DispatchQueue.h"

const std::shared_ptr<GADIntermission>& GADIntermission::sharedInstance() {
    // Never destroyed: presenters may announce themselves while the process exits.
    static const auto* shared = [] {
        auto intermission = std::shared_ptr<GADIntermission>(new GADIntermission());
        intermission->shared_ = true;
        intermission->contextSource_ = GADApplication::sharedInstance();
        intermission->stateMonitor_ = GADIntermissionStateMonitor::make(intermission);
        // Needs shared_from_this(), so it can only run once a shared_ptr owns the object.
        intermission->attachObservers(true);
        return new std::shared_ptr<GADIntermission>(intermission);
    }();
    return *shared;
}

std::shared_ptr<GADIntermission> GADIntermission::make(const std::shared_ptr<GADAdContent>& ad) {
    // Makes sure the shared instance is already listening before any ad's own intermission exists.
    sharedInstance();
    auto intermission = std::shared_ptr<GADIntermission>(new GADIntermission());
    intermission->contextSource_ = ad;
    intermission->ad_ = ad;
    intermission->adIdentity_ = static_cast<const platform::Object*>(ad.get());
    intermission->attachObservers(false);
    return intermission;
}

GADIntermission::~GADIntermission() = default;

void GADIntermission::attachObservers(bool shared) {
    // The callbacks hold the intermission weakly; a strong pointer stored in its own observers_
    // would keep it alive for good.
    std::weak_ptr<GADIntermission> weakSelf = std::static_pointer_cast<GADIntermission>(shared_from_this());
    std::shared_ptr<platform::Object> presentSource = GADObserverCollection::allObjects();
    if (!shared) presentSource = ad_.lock();
    observers_.addObserverForName(kGADAdPresentWillNotification, presentSource, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (!self) return;
                                      auto ad = std::dynamic_pointer_cast<GADAdContent>(notification.object);
                                      // Stays -1 when the sender is not ad content.
                                      int64_t format = ad ? ad->adFormat() : -1;
                                      auto presenter = notification.userInfoObject<platform::Object>(kGADPresenterUserInfoKey);
                                      // A notice that names no presenter counts its sender as the
                                      // presenter.
                                      self->presenterWillPresentScreen(presenter ? presenter : notification.object, format);
                                  });
    // Dismissals are heard from all senders, even by a single ad's intermission, because the
    // presenter need not be the ad; the set lookups then ignore strangers.
    observers_.addObserverForName(kGADPresenterDismissWillNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (self && notification.object) self->presenterWillRelinquishScreen(notification.object);
                                  });
    observers_.addObserverForName(kGADPresenterDismissDidNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (self && notification.object) self->presenterDidRelinquishScreen(notification.object);
                                  });
    observers_.addObserverForName(kGADPresenterDeallocateDidNotification, GADObserverCollection::allObjects(),
                                  platform::OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->cleanUpDeallocatedParticipants();
                                  });
}

// Compares addresses only. A new object can land at a dead one's address, which is why the
// presenter methods clear out expired entries before they look anything up.
bool GADIntermission::contains(const Participants& set, const platform::Object* object) {
    return std::any_of(set.begin(), set.end(), [object](const Participant& p) { return p.identity == object; });
}

void GADIntermission::remove(Participants& set, const platform::Object* object) {
    std::erase_if(set, [object](const Participant& p) { return p.identity == object; });
}

// The expiry check keeps a later object at the same address from passing as the ad. On the shared
// instance ad_ is never set, so the answer is false.
bool GADIntermission::isOwnAd(const platform::Object* object) const {
    return adIdentity_ && adIdentity_ == object && !ad_.expired();
}

// Leaves out participants that have died or are not GADPresenting, so the list can be shorter than
// activePresentersCount_.
std::vector<std::shared_ptr<GADPresenting>> GADIntermission::activePresenters() {
    std::vector<std::shared_ptr<GADPresenting>> presenters;
    for (const Participant& participant : activePresenters_) {
        if (auto presenter = std::dynamic_pointer_cast<GADPresenting>(participant.object.lock())) {
            presenters.push_back(presenter);
        }
    }
    return presenters;
}

void GADIntermission::presenterWillPresentScreen(const std::shared_ptr<platform::Object>& presenter, int64_t adFormat) {
    if (!presenter) {
        GADLogErrorEventWithFormat(nullptr, "Tried to register a nil presenter %@.", std::string("(null)"));
        return;
    }
    // Ends an intermission whose presenters have all died before the test below decides whether a
    // new one begins.
    cleanUpDeallocatedParticipants();
    // Only the shared instance hooks the deallocation; its one notification reaches the other
    // intermissions too. The handler captures nothing, as the presenter is already going away when
    // it runs.
    if (shared_) {
        GADAddDeallocationHandler(*presenter, [] {
            platform::DispatchQueue::main()->async([] {
                GADPostNotification(kGADPresenterDeallocateDidNotification, GADApplication::sharedInstance());
            });
        });
    }
    activeAdFormats_.insert(adFormat);
    // A presenter that arrives while another is still deactivating joins the running intermission,
    // with no second begin.
    if (activePresenters_.empty() && deactivatingParticipants_.empty()) {
        auto ad = ad_.lock();
        // Keeps the ad alive until didEnd(). An ad that is its own presenter is left out, since a
        // strong reference would stop it from ever expiring as a participant.
        if (ad && static_cast<const platform::Object*>(ad.get()) != presenter.get()) strongAd_ = ad;
        willBegin();
    }
    if (!contains(activePresenters_, presenter.get())) {
        activePresenters_.push_back({presenter.get(), presenter});
        ++activePresentersCount_;
    }
    notifyStateMonitor();
}

void GADIntermission::presenterWillRelinquishScreen(const std::shared_ptr<platform::Object>& presenter) {
    if (!presenter) {
        GADLogErrorEventWithFormat(nullptr, "Will relinquish called on nil presenter %@.", std::string("(null)"));
        return;
    }
    cleanUpDeallocatedParticipants();
    setDeactivationQueueSuspended(true);
    if (contains(activePresenters_, presenter.get())) {
        remove(activePresenters_, presenter.get());
        // The stored count must follow each planned removal. Left at 1 with the set empty, it
        // would make the next cleanup take this for a death and post the will-end notice again.
        activePresentersCount_ = activePresenters_.size();
        if (!contains(deactivatingParticipants_, presenter.get())) {
            deactivatingParticipants_.push_back({presenter.get(), presenter});
        }
        deactivatingParticipantsCount_ = deactivatingParticipants_.size();
        if (activePresenters_.empty()) willEnd();
    } else if (!willEndPostedOnce_ && isOwnAd(presenter.get())) {
        // An ad that was never counted as active still gets its will-end notice, but only if none
        // was posted before.
        willEnd();
    }
}

void GADIntermission::presenterDidRelinquishScreen(const std::shared_ptr<platform::Object>& presenter) {
    if (!presenter) {
        GADLogErrorEventWithFormat(nullptr, "Did relinquish called on nil presenter %@.", std::string("(null)"));
        return;
    }
    cleanUpDeallocatedParticipants();
    // A presenter that skipped the first step is taken through it now, so will-end still precedes
    // did-end. With A and B active, A leaving fully posts nothing; B then reporting only that it
    // has left posts both in order.
    if (contains(activePresenters_, presenter.get())) presenterWillRelinquishScreen(presenter);
    if (contains(deactivatingParticipants_, presenter.get())) {
        remove(deactivatingParticipants_, presenter.get());
        deactivatingParticipantsCount_ = deactivatingParticipants_.size();
        if (activePresenters_.empty() && deactivatingParticipants_.empty()) didEnd();
    } else if (!didEndPostedOnce_ && isOwnAd(presenter.get())) {
        if (!willEndPostedOnce_) willEnd();
        didEnd();
    }
    if (deactivatingParticipants_.empty()) setDeactivationQueueSuspended(false);
    notifyStateMonitor();
}

// Finds deaths by comparing the stored counts with the set sizes after expired entries are
// dropped. If the only active presenter is freed, the count falls from 1 to 0 and both end notices
// are posted; if a live one is still deactivating, did-end waits for it.
void GADIntermission::cleanUpDeallocatedParticipants() {
    auto live = [](Participants& set) { std::erase_if(set, [](const Participant& p) { return p.object.expired(); }); };
    live(activePresenters_);
    live(deactivatingParticipants_);
    const uint64_t activeBefore = activePresentersCount_;
    const uint64_t deactivatingBefore = deactivatingParticipantsCount_;
    activePresentersCount_ = activePresenters_.size();
    deactivatingParticipantsCount_ = deactivatingParticipants_.size();
    const bool activeFell = activePresentersCount_ < activeBefore;
    if (!activeFell && deactivatingParticipantsCount_ >= deactivatingBefore) return;
    if (activeFell && activePresentersCount_ == 0) willEnd();
    if (deactivatingParticipantsCount_ > 0) return;
    setDeactivationQueueSuspended(false);
    if (activePresentersCount_ == 0) didEnd();
    // Else the idle timer would stay off for good after a presenter that never relinquished.
    notifyStateMonitor();
}

void GADIntermission::setDeactivationQueueSuspended(bool suspended) {
    // Only the shared instance has a state monitor; for the others this does nothing.
    if (stateMonitor_) stateMonitor_->setDeactivationQueueSuspended(suspended);
}

void GADIntermission::notifyStateMonitor() {
    if (stateMonitor_) stateMonitor_->notifyIntermissionEvent();
}

void GADIntermission::willBegin() {
    GADPostNotification(kGADIntermissionBeginWillNotification, contextSource_.lock());
}

void GADIntermission::willEnd() {
    GADPostNotification(kGADIntermissionEndWillNotification, contextSource_.lock());
    willEndPostedOnce_ = true;
}

void GADIntermission::didEnd() {
    activeAdFormats_.clear();
    GADPostNotification(kGADIntermissionEndDidNotification, contextSource_.lock());
    // Released after the post: the ad's own observers may still run during it.
    auto ad = std::move(strongAd_);
    // The local pointer holds the ad until the function returns, so its destructor cannot run
    // before the flag below is written.
    strongAd_.reset();
    didEndPostedOnce_ = true;
}
