/*
 * Holds the one simulated device and passes changes of idiom or orientation on to the screen, the
 * observers and the application. Each setter stores the new value before telling anyone, so
 * whoever reads the device in response sees the new state.
 */
#include "platform/ui/kit/UIDevice.h"

#include <sstream>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"

namespace platform {

bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}

UIInterfaceOrientationMask maskForOrientation(UIInterfaceOrientation o) {
    // LandscapeLeft is 4, giving 1 << 4 = 16, its mask constant. Unknown gives 1, a bit outside
    // UIInterfaceOrientationMaskAll.
    return 1ul << static_cast<unsigned>(o);
}

UIDeviceProfile UIDeviceProfile::forIdiom(UIUserInterfaceIdiom idiom) {
    if (idiom == UIUserInterfaceIdiom::Pad) return {{820, 1180}, 2, {24, 0, 20, 0}, {24, 0, 20, 0}, 24, 24};
    return {{390, 844}, 3, {47, 0, 34, 0}, {0, 47, 21, 47}, 47, 0};
}

UIDevice& UIDevice::currentDevice() {
    // Never deleted, so the reference stays valid even during static destruction at exit.
    static UIDevice* device = new UIDevice();
    return *device;
}

void UIDevice::setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) {
    idiom_ = idiom;
    model_ = idiom == UIUserInterfaceIdiom::Pad ? "iPad" : "iPhone";
    UIScreen::mainScreen()->resetToProfile();
    UIApplication::sharedApplication()->deviceGeometryDidChange();
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    NotificationCenter::defaultCenter()->post(UIDeviceOrientationDidChangeNotification, this);
    UIApplication::sharedApplication()->deviceOrientationDidChange(orientation);
}

bool UIDevice::systemVersionAtLeast(const std::string& version) const {
    auto parts = [](const std::string& s) {
        std::vector<long> out;
        std::stringstream ss(s);
        std::string item;
        while (std::getline(ss, item, '.')) out.push_back(std::strtol(item.c_str(), nullptr, 10));
        return out;
    };
    auto a = parts(systemVersion_), b = parts(version);
    // Padding with zeros makes "17" equal to "17.0"; unpadded, the shorter vector would compare as
    // less. The comparison then goes part by part, so 16.10 ranks above 16.4.
    const size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a >= b;
}

}  // namespace platform
