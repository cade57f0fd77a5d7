// The station's identity on the main screen: title, background image and logo.
#include "app/config/ConsoleLine.h"
#include "app/player/ArtworkImage.h"
#include "app/screens/ContentView.h"
#include "app/screens/HexColor.h"
#include "app/screens/ScreenStyle.h"
#include "app/screens/ScreenText.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"

namespace app {

namespace ui = platform::declarative;

namespace {

// Absent text, the text "null" and text that does not parse as a URL all give nullopt, so callers
// handle a single "no URL" case. The result is the text and not the parsed URL; a caller that
// parses it again, as fetchStationLogo() does, relies on this check before it dereferences the
// result.
std::optional<std::string> usableURL(const std::optional<std::string>& text) {
    if (!text || *text == "null" || !platform::URL::fromString(*text)) return std::nullopt;
    return *text;
}

}  // namespace

std::string ContentView::titleText() const {
    const auto& title = configManager()->currentConfig().appTitle;
    // A configured title wins even when it is an empty string; the localized text is used only
    // when the field is absent.
    return title ? *title : localized("app_title");
}

ui::View ContentView::titleView() const {
    return ui::Text(titleText()).font(ui::Font::custom("AvenirNext-Bold", isPad() ? 24 : 20))
        .shadow(platform::UIColor::black().withAlphaComponent(0.3), 2, 1, 1);
}

ui::View ContentView::backgroundView() const {
    const auto& config = configManager()->currentConfig();
    const auto url = usableURL(config.backgroundImageURL);
    if (!url) return ui::EmptyView();
    // The screen size and the blur are read here and copied into the closures, which can run after
    // this call returns and so must not refer to its locals.
    const auto screen = platform::UIScreen::mainScreen()->bounds().size;
    const double blur = config.backgroundBlur.value_or(0);
    return ui::GeometryReader([url = *url, screen, blur](const ui::GeometryProxy&) {
        return ui::AsyncImage(url, [screen, blur](const ui::AsyncImagePhase& phase) {
                   // Loading and failure both draw a clear colour, so a picture that is late or
                   // never arrives leaves what lies behind it visible.
                   if (phase.kind != ui::AsyncImagePhaseKind::Success || !phase.image)
                       return ui::ColorView(platform::UIColor::clear());
                   return ui::Image(phase.image)
                       .resizable()
                       .scaledToFill()
                       .frame(ui::FrameSpec{.maxWidth = screen.width, .maxHeight = screen.height})
                       .frame(ui::FrameSpec{.maxWidth = ui::kInfinity, .maxHeight = ui::kInfinity})
                       .ignoresSafeArea()
                       .opacity(0.6)
                       .blur(blur)
                       .accessibilityIdentifier(kBackgroundImage);
               })
            .ignoresSafeArea();
    });
}

ui::View ContentView::logoView(const std::function<ui::View(const ui::View&)>& framed) const {
    std::shared_ptr<platform::UIImage> image = stationLogo();
    if (!image) {
        // The downloaded logo comes first, then the player's artwork, then the bundled picture.
        // Artwork without an image leaves the pointer null and so ends at the bundled picture too.
        if (const auto& artwork = audioPlayer()->artworkImage()) image = artwork->image;
    }
    // The rounded corners and the shadow belong to the frame, not to the picture fitted in it: a
    // picture narrower or flatter than its frame keeps its own corners square.
    if (image)
        return framed(ui::Image(image).resizable().scaledToFit()).cornerRadius(24).shadow(10).accessibilityIdentifier(
            kStationLogoView);
    return framed(ui::Image(kFallbackLogoName).resizable().scaledToFit())
        .foregroundColor(accent())
        .background(ui::ColorView(ultraThinMaterial()).ignoresSafeArea())
        .cornerRadius(24)
        .shadow(10)
        .accessibilityIdentifier(kStationLogoView);
}

void ContentView::fetchStationLogo() {
    const auto text = usableURL(configManager()->currentConfig().logoURL);
    if (!text) return;
    const auto url = platform::URL::fromString(*text);
    // The completion holds the screen weakly, so a slow download does not keep a closed screen
    // alive.
    std::weak_ptr<ContentView> weak = weak_from_this();
    logoTask_ = platform::URLSession::shared()->dataTask(
        *url, [weak](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                     std::optional<platform::Error> error) {
            // A screen that went cancelled its load; it has nothing left to show or say.
            if (weak.expired()) return;
            if (error) {
                printConsoleLine(kStationLogoFailurePrefix + error->localizedDescription());
                return;
            }
            // Missing data and bytes that do not decode to an image end here without a message,
            // and the logo shown so far stays.
            auto image = data ? platform::UIImage::imageWithData(*data) : nullptr;
            if (!image) return;
            // The state is written on the main queue, and the strong reference is taken only
            // there. Locking earlier could leave the completion holding the last reference and
            // destroy the screen off the main queue.
            platform::DispatchQueue::main()->async([weak, image] {
                if (auto self = weak.lock()) self->stationLogo_.set(image);
            });
        });
    // The size limit is set before resume(), so it already holds when the first bytes arrive.
    logoTask_->setMaximumBodyLength(kMaxImageBytes);
    logoTask_->resume();
}

}  // namespace app
