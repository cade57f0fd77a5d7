#pragma once
// The device: idiom, orientation, system version and name, all settable by tests and the
// terminal. The profile of an idiom fixes the main screen and the safe areas:
//
//   phone: screen 390 x 844 points at scale 3; safe-area insets portrait top 47, bottom 34;
//          landscape left 47, right 47, bottom 21; status bar 47 points high in portrait,
//          hidden in landscape.
//   pad:   screen 820 x 1180 points at scale 2; safe-area insets top 24, bottom 20 in every
//          orientation; status bar 24 points high.
//   other idioms use the phone's numbers.
//
// Changing the orientation posts "UIDeviceOrientationDidChangeNotification" (object: the
// device) and rotates the connected scenes to it when their root controllers support it.

#include <memory>
#include <string>

#include "platform/util/Geometry.h"

namespace platform {

enum class UIUserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1, TV = 2, CarPlay = 3, Mac = 5 };

enum class UIDeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

enum class UIInterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

// Bit masks of supported orientations: 1 << UIInterfaceOrientation.
using UIInterfaceOrientationMask = unsigned long;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1 << 1;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1 << 3;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1 << 4;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown | UIInterfaceOrientationMaskLandscape;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;

inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o);
UIInterfaceOrientationMask maskForOrientation(UIInterfaceOrientation o);

// Screen and safe-area numbers of an idiom (see above).
struct UIDeviceProfile {
    CGSize portraitScreenSize;
    double scale;
    UIEdgeInsets portraitSafeArea;
    UIEdgeInsets landscapeSafeArea;
    double portraitStatusBarHeight;
    double landscapeStatusBarHeight;
    static UIDeviceProfile forIdiom(UIUserInterfaceIdiom idiom);
};

class UIDevice {
public:
    static UIDevice& currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    // Also resets the main screen to the idiom's profile.
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom);
    UIDeviceOrientation orientation() const { return orientation_; }
    void setOrientation(UIDeviceOrientation orientation);
    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
    const std::string& model() const { return model_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    UIDeviceProfile profile() const { return UIDeviceProfile::forIdiom(idiom_); }
    // Compares dotted versions numerically ("16.0" <= "16.4").
    bool systemVersionAtLeast(const std::string& version) const;

private:
    UIDevice() = default;
    UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiom::Phone;
    UIDeviceOrientation orientation_ = UIDeviceOrientation::Portrait;
    std::string systemName_ = "iOS";
    std::string systemVersion_ = "17.0";
    std::string model_ = "iPhone";
    std::string name_ = "Sonvale Phone";
};

}  // namespace platform
