// The menu of the main screen: its sheet, its rows and the tap rule.
#include "app/ads/AdConfig.h"
#include "app/screens/ContentView.h"
#include "app/screens/HexColor.h"
#include "app/screens/MenuLinkOpener.h"
#include "app/screens/ScreenText.h"
#include "app/screens/SheetPresentationModifier.h"

namespace app {

namespace ui = platform::declarative;

ui::View ContentView::menuSheet() {
    const auto items = configManager()->currentConfig().menuItems;
    std::vector<ui::View> rows;
    for (size_t i = 0; i < items.size(); ++i) rows.push_back(menuRow(items[i], i));
    auto close = ui::Button([this] { showingBottomSheet_.set(false); },
                            ui::SystemImage("xmark.circle.fill").foregroundColor(platform::UIColor::gray()))
                     .accessibilityIdentifier(kCloseButton);
    // The title and the close button belong to the navigation view's content, which is what
    // its bar shows.
    return sheetPresentation(ui::NavigationView(ui::List(std::move(rows))
                                                    .navigationTitle(localized("menu_title", "Título del menú"))
                                                    .toolbar({{ui::ToolbarPlacement::Trailing, [close] { return close; }}})));
}

ui::View ContentView::menuRow(const MenuItem& item, size_t index) {
    const platform::UIColor color = accent();
    std::vector<ui::View> parts;
    if (item.icon && !item.icon->empty()) {
        // A picture of the bundle takes the accent colour as a symbol does.
        auto asset = platform::UIImage::imageNamed(*item.icon);
        if (asset) asset = asset->imageWithRenderingMode(platform::UIImageRenderingMode::AlwaysTemplate);
        ui::View icon = asset ? ui::Image(asset).resizable() : ui::SystemImage(*item.icon).resizable();
        parts.push_back(icon.scaledToFit().frame(24, 24).foregroundColor(color));
    }
    parts.push_back(ui::Text(menuRowTitle(item.title)).foregroundColor(color));
    parts.push_back(ui::Spacer());
    parts.push_back(ui::SystemImage("chevron.right").foregroundColor(platform::UIColor::gray()));
    return ui::Button([this, item] { menuItemTapped(item); }, ui::HStack(std::move(parts)))
        .accessibilityIdentifier(kChoicePrefix + std::to_string(index + 1));
}

void ContentView::menuItemTapped(const MenuItem& item) {
    handleMenuItemTap(item);
    showingBottomSheet_.set(false);
}

void ContentView::handleMenuItemTap(const MenuItem& item) {
    auto manager = interstitialAdManager();
    manager->incrementClickCount();
    if (AdConfig::adsEnabled() && manager->clickCount() >= AdConfig::interstitialClickThreshold()) {
        // The item opens once the interstitial has gone, if the screen is still there.
        manager->showAd([weak = weak_from_this(), item] {
            if (weak.lock()) openMenuItem(item);
        });
        return;
    }
    openMenuItem(item);
}

}  // namespace app
