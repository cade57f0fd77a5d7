// The asset views of one native ad view: registration, user interaction and weak holding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "platform/ui/kit/UILabel.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;

class AssetViewTrackerTest : public adstest::AdsUITest {
protected:
    // Keeps the order of the views, so the comparisons below check the order as well as the names.
    static std::vector<std::string> names(const GADNativeAssetViewTracker::NamedViews& views) {
        std::vector<std::string> out;
        for (const auto& [name, view] : views) out.push_back(name);
        return out;
    }
};

// Both views start with the opposite of what the tracker sets, media off and label on, so each
// change and each return can be seen.
TEST_F(AssetViewTrackerTest, ConfiguringTurnsMediaTouchesOnAndOtherAssetTouchesOffAndRestoringSetsThemBack) {
    adstest::SDKConsole log;
    GADNativeAssetViewTracker tracker;
    auto media = std::make_shared<GADMediaView>(CGRectMake(0, 0, 100, 50));
    media->setUserInteractionEnabled(false);
    auto label = std::make_shared<UILabel>();
    label->setUserInteractionEnabled(true);
    // Registering already configures user interaction. If the second call saved the settings
    // again, it would save the changed ones, and restoring would bring back the wrong values.
    tracker.registerClickableAssetViews({{"3010", media}, {"3001", label}}, {});
    // Configured again (as when an ad is set on the ad view): the first saved settings stay.
    tracker.configureUserInteractionForAssetViews();

    EXPECT_TRUE(media->isUserInteractionEnabled());
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // The text stops before the view's address, which differs from run to run.
    EXPECT_TRUE(log.contains("<Zivire> User interactions must be enabled on the GADMediaView view to enable media "
                             "interaction.\nuserInteractionEnabled has been set to YES on <GADMediaView: "));
    EXPECT_TRUE(log.contains("<Zivire> User interactions must be disabled on the asset view to enable click "
                             "handling.\nuserInteractionEnabled has been set to NO on <UILabel: "));

    tracker.restoreUserInteractionForAssetViews();
    EXPECT_FALSE(media->isUserInteractionEnabled());
    EXPECT_TRUE(label->isUserInteractionEnabled());
    // The saved settings are gone: configuring again saves nothing, so nothing comes back.
    tracker.configureUserInteractionForAssetViews();
    // Configuring has just set media on and label off again. With nothing saved, this call leaves
    // them so, the reverse of what the first restore gave.
    tracker.restoreUserInteractionForAssetViews();
    EXPECT_TRUE(media->isUserInteractionEnabled());
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST_F(AssetViewTrackerTest, WholeSetRegistrationKeepsClickableAndNonClickableApart) {
    GADNativeAssetViewTracker tracker;
    auto headline = UIView::make();
    auto body = UIView::make();
    auto icon = UIView::make();
    tracker.registerClickableAssetViews({{"3001", headline}, {"3004", body}}, {{"3003", icon}});
    // Clickable views come first and the others after them, so "3003" follows "3004". The list is
    // not sorted by name.
    EXPECT_EQ(names(tracker.assetViews()), (std::vector<std::string>{"3001", "3004", "3003"}));
    EXPECT_EQ(names(tracker.clickableAssetViews()), (std::vector<std::string>{"3001", "3004"}));
    EXPECT_EQ(names(tracker.nonclickableAssetViews()), (std::vector<std::string>{"3003"}));
    EXPECT_EQ(tracker.nonclickableAssetNames(), (std::set<std::string>{"3003"}));
    EXPECT_EQ(tracker.assetNameForView(body.get()), "3004");

    // A new set replaces everything; an empty one leaves nothing.
    tracker.registerClickableAssetViews({{"3002", body}}, {});
    EXPECT_EQ(names(tracker.assetViews()), (std::vector<std::string>{"3002"}));
    EXPECT_TRUE(tracker.nonclickableAssetNames().empty());
    tracker.registerClickableAssetViews({}, {});
    EXPECT_TRUE(tracker.assetViews().empty());
    EXPECT_FALSE(tracker.assetNameForView(body.get()));
}

TEST_F(AssetViewTrackerTest, AnOutletThatChangesViewGivesTheOldViewItsSettingBackAtOnce) {
    GADNativeAssetViewTracker tracker;
    // The tracker writes the new view into this variable, which stands for the ad view's weak
    // outlet property.
    std::weak_ptr<UIView> outlet;
    auto first = UIView::make();
    auto second = UIView::make();
    // Off from the start, so that the last check can tell a setting given back from one simply
    // turned on.
    second->setUserInteractionEnabled(false);
    tracker.setClickableAssetView(first, "3001", outlet);
    EXPECT_EQ(outlet.lock(), first);
    EXPECT_FALSE(first->isUserInteractionEnabled());

    // The same view again changes nothing.
    first->setUserInteractionEnabled(true);
    tracker.setClickableAssetView(first, "3001", outlet);
    EXPECT_TRUE(first->isUserInteractionEnabled());
    // Off again, so that finding it on after the change of view proves the tracker gave the
    // setting back.
    first->setUserInteractionEnabled(false);

    tracker.setClickableAssetView(second, "3001", outlet);
    EXPECT_EQ(outlet.lock(), second);
    EXPECT_TRUE(first->isUserInteractionEnabled());
    EXPECT_FALSE(second->isUserInteractionEnabled());
    EXPECT_FALSE(tracker.assetNameForView(first.get()));
    EXPECT_EQ(names(tracker.clickableAssetViews()), (std::vector<std::string>{"3001"}));

    // Null clears the outlet and removes the asset, and the old view gets its setting back as with
    // any other change.
    tracker.setClickableAssetView(nullptr, "3001", outlet);
    EXPECT_TRUE(outlet.expired());
    EXPECT_TRUE(tracker.assetViews().empty());
    EXPECT_FALSE(second->isUserInteractionEnabled());  // it had interaction off before
}

TEST_F(AssetViewTrackerTest, AnAssetViewThatGoesAwayDropsOut) {
    GADNativeAssetViewTracker tracker;
    auto kept = UIView::make();
    auto gone = UIView::make();
    tracker.registerClickableAssetViews({{"3001", kept}, {"3004", gone}}, {});
    auto adChoices = UIView::make();
    tracker.setAdChoicesContentView(adChoices);
    // These are the test's sole strong references, so the views vanish from the lists only if the
    // tracker holds them weakly. The AdChoices view is kept apart from the named assets and has
    // its own check.
    gone.reset();
    adChoices.reset();
    EXPECT_EQ(names(tracker.assetViews()), (std::vector<std::string>{"3001"}));
    EXPECT_EQ(names(tracker.clickableAssetViews()), (std::vector<std::string>{"3001"}));
    EXPECT_EQ(tracker.adChoicesContentView(), nullptr);
}

}  // namespace
