/*
 * Picks the sheet's look from the system version at each call, so callers wrap their content the
 * same way on old and new systems.
 */
#include "app/screens/SheetPresentationModifier.h"

#include "platform/ui/kit/UIDevice.h"

namespace app {

namespace ui = platform::declarative;

ui::View sheetPresentation(const ui::View& content) {
    if (platform::UIDevice::currentDevice().systemVersionAtLeast("16.0"))
        return content.presentationDetents({platform::UISheetDetent::Medium});
    return content.background(ui::ColorView(platform::UIColor::systemBackground()).ignoresSafeArea())
        .cornerRadius(10)
        .shadow(5);
}

}  // namespace app
