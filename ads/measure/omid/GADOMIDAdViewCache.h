#pragma once
// What one walk of one container needs to know about its sessions, built before the walk: the
// visible ad views (and every view above them), the registered obstructions, and why the other
// sessions' ads are not visible. Entries are taken out as the walk reaches them, so each is
// reported once per walk. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class GADOMIDAdSession;
class GADOMIDFriendlyObstruction;

namespace platform {
class UIView;
}

enum class GADOMIDHiddenReason : unsigned { NotAttached = 0, ViewHidden = 1, ViewAlphaZero = 2, NoAdView = 3, Visible = 4 };

// "notAttached", "viewHidden", "viewAlphaZero", "noAdView"; nullptr for visible or another number.
const char* GADOMIDHiddenReasonString(GADOMIDHiddenReason reason);

// A view's place in the walk: above a visible ad, after one (a candidate obstruction), or before
// every ad and so of no interest.
enum class GADOMIDViewType { Root = 0, AfterAdView = 1, BeforeAdViews = 2 };

struct GADOMIDObstructionInfo {
    std::shared_ptr<GADOMIDFriendlyObstruction> friendlyObstruction;
    std::set<std::string> sessionIds;
};

class GADOMIDAdViewCache {
public:
    explicit GADOMIDAdViewCache(const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions);

    // The session of a visible ad view, taken out of the cache.
    std::optional<std::string> takeSessionIdForView(const platform::UIView* view);
    // The obstruction registered for the view, taken out of the cache.
    std::optional<GADOMIDObstructionInfo> takeObstructionInfoForView(const platform::UIView* view);
    std::shared_ptr<platform::UIView> notVisibleAdView(const std::string& adSessionId) const;
    GADOMIDHiddenReason hiddenReason(const std::string& adSessionId) const;
    GADOMIDViewType typeForView(const platform::UIView* view) const;
    void onAdViewProcessed() { isAdViewProcessed_ = true; }

    const std::vector<std::string>& visibleSessionIds() const { return visibleSessionIds_; }
    const std::vector<std::string>& notVisibleSessionIds() const { return notVisibleSessionIds_; }
    // The session in picture-in-picture when the walk began, if any.
    const std::optional<std::string>& pipActiveSessionId() const { return pipActiveSessionId_; }

private:
    GADOMIDHiddenReason buildRootViewsFromAdView(const std::shared_ptr<platform::UIView>& adView);

    std::map<const platform::UIView*, std::string> visibleAdViews_;
    std::map<const platform::UIView*, GADOMIDObstructionInfo> friendlyObstructionInfo_;
    std::map<std::string, std::weak_ptr<platform::UIView>> notVisibleAdViews_;
    std::map<std::string, GADOMIDHiddenReason> notVisibleReasons_;
    bool isAdViewProcessed_ = false;
    std::set<const platform::UIView*> rootViews_;
    std::vector<std::string> visibleSessionIds_;
    std::vector<std::string> notVisibleSessionIds_;
    std::optional<std::string> pipActiveSessionId_;
};
