#pragma once
// A name-to-view dictionary as a bus user-info object: the clickable and non-clickable asset
// views of a track-view notice.

#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "platform/foundation/Object.h"

class GADAssetViewsObject : public platform::Object {
public:
    explicit GADAssetViewsObject(GADNativeAssetViewTracker::NamedViews views) : views_(std::move(views)) {}
    const GADNativeAssetViewTracker::NamedViews& views() const { return views_; }

private:
    GADNativeAssetViewTracker::NamedViews views_;
};
