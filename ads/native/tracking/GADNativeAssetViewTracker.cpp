/*
 * Keeps weak lists of the views that show a native ad's assets and switches their user interaction
 * to suit click handling. Registration and single-view replacement run each view through the same
 * configure step, which notes the original setting before changing it, and the restore methods
 * play those notes back. The combined list holds a view at most once, under its latest name, while
 * the clickable and non-clickable lists each hold a name at most once. The list of notes is
 * created by a registration or a replacement and dropped by a full restore or an empty
 * registration.
 */
#include "ads/native/tracking/GADNativeAssetViewTracker.h"

#include <algorithm>

#include "ads/core/logging/GADLogger.h"
#include "ads/native/media/GADMediaView.h"

using namespace platform;

namespace {

std::string describe(const UIView& view) { return GADStringWithFormat("<%@: %p>", view.className(), &view); }

}  // namespace

GADNativeAssetViewTracker::NamedViews GADNativeAssetViewTracker::live(const std::vector<Entry>& entries) {
    NamedViews out;
    for (const auto& entry : entries) {
        if (auto view = entry.view.lock()) out.emplace_back(entry.name, std::move(view));
    }
    return out;
}

// Removes the entries that match the view or the name, whichever is given, and sweeps out entries
// whose view is gone on the way. Either argument may be null and then matches nothing.
void GADNativeAssetViewTracker::erase(std::vector<Entry>& entries, const UIView* view, const std::string* name) {
    std::erase_if(entries, [&](const Entry& entry) {
        auto held = entry.view.lock();
        if (!held) return true;
        return (view && held.get() == view) || (name && entry.name == *name);
    });
}

void GADNativeAssetViewTracker::registerClickableAssetViews(const NamedViews& clickable,
                                                            const NamedViews& nonclickable) {
    assetViews_.clear();
    nonclickableAssetNames_.clear();
    clickableAssetViews_.clear();
    nonclickableAssetViews_.clear();
    assetViewUserInteractions_.reset();
    if (clickable.empty() && nonclickable.empty()) return;
    // The list must exist before the loops run, because the configure step saves a setting only
    // when there is a list to save it in.
    assetViewUserInteractions_.emplace();
    for (const auto& [name, view] : clickable) {
        if (!view) continue;
        configureUserInteractionForAssetView(view);
        // Two names for one view, a then b, leave only b here, while the clickable list below
        // keeps both. One name for two views leaves both views here and only the later one in the
        // clickable list.
        erase(assetViews_, view.get(), nullptr);
        assetViews_.push_back({view, name});
        erase(clickableAssetViews_, nullptr, &name);
        clickableAssetViews_.push_back({view, name});
    }
    for (const auto& [name, view] : nonclickable) {
        if (!view) continue;
        configureUserInteractionForAssetView(view);
        erase(assetViews_, view.get(), nullptr);
        assetViews_.push_back({view, name});
        erase(nonclickableAssetViews_, nullptr, &name);
        nonclickableAssetViews_.push_back({view, name});
        nonclickableAssetNames_.insert(name);
    }
}

void GADNativeAssetViewTracker::setClickableAssetView(const View& view, const std::string& assetName,
                                                      WeakView& previous) {
    auto previousView = previous.lock();
    if (view == previousView) return;
    if (!assetViewUserInteractions_) assetViewUserInteractions_.emplace();
    previous = view;
    if (previousView) {
        // The lookup has to come before the next line removes the entry it reads. The name found
        // may differ from assetName if the view was registered again under another one.
        if (auto name = assetNameForView(previousView.get())) erase(clickableAssetViews_, nullptr, &*name);
        erase(assetViews_, previousView.get(), nullptr);
        restoreUserInteractionForAssetView(previousView);
    }
    if (view) {
        configureUserInteractionForAssetView(view);
        erase(assetViews_, view.get(), nullptr);
        assetViews_.push_back({view, assetName});
        erase(clickableAssetViews_, nullptr, &assetName);
        clickableAssetViews_.push_back({view, assetName});
    }
}

void GADNativeAssetViewTracker::configureUserInteractionForAssetView(const View& view) {
    if (!view) return;
    if (assetViewUserInteractions_) {
        auto& saved = *assetViewUserInteractions_;
        // Only the first setting seen is kept. A view that starts enabled is saved as true and
        // then switched off; configuring it again finds it known, so the false set here does not
        // replace the true to be restored.
        const bool known = std::any_of(saved.begin(), saved.end(),
                                       [&](const SavedInteraction& s) { return s.view.lock() == view; });
        if (!known) saved.push_back({view, view->isUserInteractionEnabled()});
    }
    // The media view plays and takes taps itself; every other asset lets the tap through to the
    // ad view, which attributes it.
    if (dynamic_cast<GADMediaView*>(view.get())) {
        if (!view->isUserInteractionEnabled()) {
            view->setUserInteractionEnabled(true);
            GADLogger::sharedInstance().logFeature(
                "", "default",
                "<Zivire> User interactions must be enabled on the GADMediaView view to enable media "
                "interaction.\nuserInteractionEnabled has been set to YES on %@.",
                describe(*view));
        }
    } else if (view->isUserInteractionEnabled()) {
        view->setUserInteractionEnabled(false);
        GADLogger::sharedInstance().logFeature(
            "", "default",
            "<Zivire> User interactions must be disabled on the asset view to enable click handling.\n"
            "userInteractionEnabled has been set to NO on %@.",
            describe(*view));
    }
}

void GADNativeAssetViewTracker::restoreUserInteractionForAssetView(const View& view) {
    if (!view || !assetViewUserInteractions_) return;
    auto& saved = *assetViewUserInteractions_;
    auto it = std::find_if(saved.begin(), saved.end(), [&](const SavedInteraction& s) { return s.view.lock() == view; });
    if (it == saved.end()) return;
    view->setUserInteractionEnabled(it->enabled);
    // Forgetting the note lets a later configure save whatever setting the view has by then.
    saved.erase(it);
}

void GADNativeAssetViewTracker::configureUserInteractionForAssetViews() {
    for (const auto& [name, view] : assetViews()) configureUserInteractionForAssetView(view);
}

void GADNativeAssetViewTracker::restoreUserInteractionForAssetViews() {
    if (assetViewUserInteractions_) {
        for (const auto& saved : *assetViewUserInteractions_) {
            if (auto view = saved.view.lock()) view->setUserInteractionEnabled(saved.enabled);
        }
    }
    assetViewUserInteractions_.reset();
}

GADNativeAssetViewTracker::NamedViews GADNativeAssetViewTracker::assetViews() const { return live(assetViews_); }

std::optional<std::string> GADNativeAssetViewTracker::assetNameForView(const UIView* view) const {
    // An expired entry also locks to null, so without this check a null view would match it and
    // get its name.
    if (!view) return std::nullopt;
    for (const auto& entry : assetViews_) {
        if (entry.view.lock().get() == view) return entry.name;
    }
    return std::nullopt;
}

GADNativeAssetViewTracker::NamedViews GADNativeAssetViewTracker::clickableAssetViews() const {
    return live(clickableAssetViews_);
}

GADNativeAssetViewTracker::NamedViews GADNativeAssetViewTracker::nonclickableAssetViews() const {
    return live(nonclickableAssetViews_);
}
