#include "platform/ui/terminal/TerminalScreen.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CADisplayLink.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/SymbolGlyph.h"
#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/terminal/PageTextLayout.h"
#include "platform/ui/terminal/TerminalPage.h"

namespace platform {

struct TerminalScreen::Input {
    bool rawMode = false;
    termios saved{};
    guint source = 0;
    ~Input() {
        if (source) g_source_remove(source);
        if (rawMode) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
};

namespace {
std::pair<int, int> terminalSize() {
    winsize ws{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 1)
        return {ws.ws_col, ws.ws_row - 1};
    return {80, 40};
}

CellRect intersection(CellRect a, CellRect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

struct FoundPage {
    std::shared_ptr<UIView> view;
    const TerminalPage* page;
    bool coversWindow;
};

// The pages shown in the window, back to front, with the same geometry that drawing uses.
void findPages(const std::shared_ptr<UIView>& view, double originX, double originY, CGSize window,
               std::vector<FoundPage>& found) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    auto presented = view->layer()->presentationLayer();
    const CALayer& layer = presented ? *presented : *view->layer();
    const CGRect frame = dynamic_cast<const UIWindow*>(view.get()) ? layer.bounds() : layer.frame();
    if (frame.size.width <= 0 || frame.size.height <= 0) return;
    const double x = originX + frame.origin.x, y = originY + frame.origin.y;
    if (auto* page = dynamic_cast<const TerminalPage*>(view.get())) {
        const bool covers = x <= 0.5 && y <= 0.5 && x + frame.size.width >= window.width - 0.5 &&
                            y + frame.size.height >= window.height - 0.5;
        found.push_back({view, page, covers});
    }
    const CGRect bounds = layer.bounds();
    for (auto& sub : view->subviews()) findPages(sub, x - bounds.origin.x, y - bounds.origin.y, window, found);
}

// The texts of the labels shown at and under `view`, in drawing order, joined by spaces: what a
// control says (a menu row's title, "15 min").
std::string textOfView(const UIView& view) {
    if (view.isHidden() || view.alpha() < 0.01) return {};
    std::string text;
    if (auto* label = dynamic_cast<const UILabel*>(&view))
        if (auto shown = label->text(); shown && label->drawsText()) text = *shown;
    for (auto& sub : view.subviews()) {
        const std::string more = textOfView(*sub);
        if (!more.empty()) text += (text.empty() ? "" : " ") + more;
    }
    return text;
}

void drawPage(TextCanvas& canvas, const TerminalPage& page, CellRect cells, const std::map<int, char>& keys) {
    const CellRect savedClip = canvas.clip();
    canvas.setClip(intersection(savedClip, cells));
    // A page is opaque: what lies under it must not show between or after its lines.
    canvas.fill(cells, U' ');
    const auto lines = layoutPageText(page.pageText(), cells.width, cells.height, keys);
    for (size_t i = 0; i < lines.size(); ++i) canvas.drawText(cells.x, cells.y + int(i), lines[i], cells.width);
    canvas.setClip(savedClip);
}

}  // namespace

std::shared_ptr<TerminalScreen> TerminalScreen::make(std::shared_ptr<UIWindow> window, Options options) {
    return std::shared_ptr<TerminalScreen>(new TerminalScreen(std::move(window), std::move(options)));
}

TerminalScreen::TerminalScreen(std::shared_ptr<UIWindow> window, Options options)
    : window_(window), options_(std::move(options)) {
    mode_ = options_.mode;
    if (mode_ == OutputMode::Automatic) mode_ = isatty(STDOUT_FILENO) ? OutputMode::Terminal : OutputMode::Plain;
    updateSize();
    if (!options_.write)
        options_.write = [](const std::string& s) {
            std::fwrite(s.data(), 1, s.size(), stdout);
            std::fflush(stdout);
        };
}

// Writes nothing: the output's owner may already be gone.
TerminalScreen::~TerminalScreen() { teardown(); }

void TerminalScreen::start() {
    if (observer_) return;
    std::weak_ptr<TerminalScreen> weak = weak_from_this();
    observer_ = CATransaction::addCommitObserver([weak] {
        if (auto self = weak.lock()) self->committed();
    });
    if (mode_ == OutputMode::Terminal) {
        link_ = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink&) {
            if (auto self = weak.lock()) self->redraw();
        });
        link_->setPreferredFramesPerSecond(10);
        link_->addToMainRunLoop();
    }
    redraw();
}

void TerminalScreen::stop() {
    if (observer_) {
        redraw();  // the last picture, if still unwritten
        // What the shell writes next starts below the picture, not after its key line.
        if (mode_ == OutputMode::Terminal && framesWritten_ > 0) options_.write("\n");
    }
    teardown();
}

void TerminalScreen::teardown() {
    if (observer_) CATransaction::removeCommitObserver(observer_);
    observer_ = 0;
    if (link_) link_->invalidate();
    link_.reset();
    if (plainRedraw_) plainRedraw_->invalidate();
    plainRedraw_.reset();
    input_.reset();
}

namespace {

// A video's layer lives in the video library, above this one: it is known by its class name.
bool showsVideo(const CALayer& layer) {
    for (const auto& sublayer : layer.sublayers())
        if (sublayer->className() == "AVPlayerLayer" && !sublayer->isHidden()) return true;
    return false;
}

}  // namespace

void TerminalScreen::drawView(TextCanvas& canvas, const UIView& view, double originX, double originY, double sx,
                              double sy) const {
    if (view.isHidden() || view.alpha() < 0.01) return;
    auto presented = view.layer()->presentationLayer();
    const CALayer& layer = presented ? *presented : *view.layer();
    // Window coordinates of this view's bounds.
    CGRect frame = layer.frame();
    if (dynamic_cast<const UIWindow*>(&view)) frame = layer.bounds();
    const double x = originX + frame.origin.x, y = originY + frame.origin.y;
    const CellRect cells{static_cast<int>(std::floor(x * sx)), static_cast<int>(std::floor(y * sy)),
                         std::max(1, static_cast<int>(std::round((x + frame.size.width) * sx)) - static_cast<int>(std::floor(x * sx))),
                         std::max(1, static_cast<int>(std::round((y + frame.size.height) * sy)) - static_cast<int>(std::floor(y * sy)))};
    if (frame.size.width <= 0 || frame.size.height <= 0) return;
    const int midRow = cells.y + (cells.height - 1) / 2;

    if (auto* page = dynamic_cast<const TerminalPage*>(&view)) {
        static const std::map<int, char> kNoKeys;
        auto keys = keysOfPage_.find(&view);
        drawPage(canvas, *page, cells, keys == keysOfPage_.end() ? kNoKeys : keys->second);
    } else if (auto* label = dynamic_cast<const UILabel*>(&view)) {
        if (auto text = label->text(); text && !text->empty() && label->drawsText()) {
            auto lines = label->numberOfLines() == 1
                             ? std::vector<std::string>{*text}
                             : TextMetrics::wrapLines(*text, label->effectiveFont(), frame.size.width);
            // As on screen, a label shows the lines that its frame and its line limit hold, and
            // the last one shown ends in an ellipsis when text is left out: a long title never
            // runs over what lies below it.
            size_t shown = std::min(lines.size(), static_cast<size_t>(cells.height));
            if (label->numberOfLines() > 0) shown = std::min(shown, static_cast<size_t>(label->numberOfLines()));
            const bool truncated = shown < lines.size();
            lines.resize(shown);
            const int first = cells.y + (cells.height - int(lines.size())) / 2;
            for (size_t i = 0; i < lines.size(); ++i) {
                std::u32string t = TextMetrics::decodeUTF8(lines[i]);
                if (truncated && i + 1 == lines.size()) t += U'…';
                int start = cells.x;
                const int len = TextCanvas::widthOf(t);
                if (label->textAlignment() == NSTextAlignment::Center) start = cells.x + std::max(0, (cells.width - len) / 2);
                if (label->textAlignment() == NSTextAlignment::Right) start = cells.x + std::max(0, cells.width - len);
                // Text may run past the label's cells: the label's own clipping decides, as on
                // screen, and the screen's edge cuts the rest.
                canvas.drawText(start, first + int(i), t,
                                label->clipsToBounds() ? cells.width : canvas.columns() - start);
            }
        }
    } else if (auto* imageView = dynamic_cast<const UIImageView*>(&view)) {
        if (auto image = imageView->image()) {
            if (image->isSymbolImage()) canvas.put(cells.x + (cells.width - 1) / 2, midRow, symbolGlyph(image->symbolName()));
            else canvas.drawBox(cells, U'▒');
        }
    } else if (showsVideo(*view.layer())) {
        canvas.drawBox(cells, U'▒');
    } else if (view.backgroundColor() && view.backgroundColor()->alpha > 0.01 && !dynamic_cast<const UIControl*>(&view)) {
        // An opaque view hides what lies under it (a sheet over a page's text).
        if (view.backgroundColor()->alpha * view.alpha() > 0.99) canvas.fill(cells, U' ');
        canvas.drawBox(cells);
    }

    const CellRect savedClip = canvas.clip();
    if (view.clipsToBounds()) canvas.setClip(intersection(savedClip, cells));
    const CGRect bounds = layer.bounds();
    for (auto& sub : view.subviews()) drawView(canvas, *sub, x - bounds.origin.x, y - bounds.origin.y, sx, sy);
    canvas.setClip(savedClip);

    // A button that shows only a symbol image (no title) gets the symbol's mark.
    if (auto* button = dynamic_cast<const UIButton*>(&view)) {
        const auto image = button->currentImage();
        const auto title = button->titleLabel() ? button->titleLabel()->text() : std::nullopt;
        if (image && image->isSymbolImage() && (!title || title->empty()))
            canvas.put(cells.x + (cells.width - 1) / 2, midRow, symbolGlyph(image->symbolName()));
    }
    if (auto* control = dynamic_cast<const UIControl*>(&view)) {
        char32_t open = U'[', close = U']';
        if (!control->isEnabled()) open = U'(', close = U')';
        else if (control->isHighlighted() || control->isSelected()) open = U'<', close = U'>';
        if (cells.width >= 2) {
            canvas.put(cells.x, midRow, open);
            canvas.put(cells.x + cells.width - 1, midRow, close);
        } else {
            canvas.put(cells.x, midRow, open);
        }
    }
}

std::string TerminalScreen::renderFrame() const {
    auto window = window_.lock();
    TextCanvas canvas(columns_, rows_);
    assignPageKeys(window);
    if (window) {
        const CGRect b = window->bounds();
        const double sx = b.size.width > 0 ? columns_ / b.size.width : 1;
        const double sy = b.size.height > 0 ? rows_ / b.size.height : 1;
        drawView(canvas, *window, 0, 0, sx, sy);
    }
    std::string out = canvas.toString();
    const std::u32string line = fitKeyLine(liveKeys(window.get()), columns_);
    if (!line.empty()) {
        TextCanvas keyLine(columns_, 1);
        keyLine.drawText(0, 0, line, columns_);
        out += keyLine.toString();
    }
    return out;
}

std::vector<KeyLineEntry> TerminalScreen::liveKeys(UIWindow* window) const {
    // While a page covers the window, its own controls show their keys and the map keeps only
    // the controls drawn over it.
    const auto live = [&](char key, const std::string& control) {
        if (pageCoversWindow_) return liveMapKeys_.count(key) > 0;
        return window && canTapControlNamed(*window, control);
    };
    std::vector<KeyLineEntry> entries;
    if (keyNames_.empty()) {
        for (auto& [key, control] : keys_)
            if (live(key, control)) entries.push_back({key, TextMetrics::decodeUTF8(control)});
        return entries;
    }
    for (const auto& [key, name] : keyNames_) {
        auto it = keys_.find(key);
        if (it == keys_.end()) {
            entries.push_back({key, TextMetrics::decodeUTF8(name)});
            continue;
        }
        if (!live(key, it->second)) continue;
        std::string shown = name;
        if (shown.empty())
            if (auto control = findControlNamed(*window, it->second)) shown = textOfView(*control);
        entries.push_back({key, TextMetrics::decodeUTF8(shown)});
    }
    return entries;
}

void TerminalScreen::assignPageKeys(const std::shared_ptr<UIWindow>& window) const {
    pageKeys_.clear();
    keysOfPage_.clear();
    liveMapKeys_.clear();
    pageCoversWindow_ = false;
    if (!window) return;
    std::vector<FoundPage> pages;
    findPages(window, 0, 0, window->bounds().size, pages);
    // A page wholly under a presented sheet or alert cannot be reached.
    std::erase_if(pages, [&](const FoundPage& found) {
        const CGRect frame = found.view->convertRectToView(found.view->bounds(), nullptr);
        const auto above = window->framesAbove(*found.view);
        return std::any_of(above.begin(), above.end(), [&](const CGRect& cover) { return CGRectContainsRect(cover, frame); });
    });
    size_t first = 0;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].coversWindow) first = i, pageCoversWindow_ = true;
    // A native control over a covering page (a full-screen ad's close button) keeps its map key.
    if (pageCoversWindow_)
        for (auto& [key, name] : keys_)
            if (canTapControlNamed(*window, name)) liveMapKeys_.insert(key);
    std::string pool = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::erase_if(pool, [&](char key) {
        return options_.reservedKeys.find(key) != std::string::npos || (pageCoversWindow_ ? liveMapKeys_.count(key) : keys_.count(key));
    });
    size_t next = 0;
    for (size_t i = first; i < pages.size(); ++i) {
        for (const auto& item : pages[i].page->pageText().items) {
            if (item.control < 0 || next >= pool.size()) continue;
            auto& keys = keysOfPage_[pages[i].view.get()];
            if (keys.count(item.control)) continue;
            keys[item.control] = pool[next];
            pageKeys_[pool[next]] = {pages[i].view, item.control};
            ++next;
        }
    }
}

bool TerminalScreen::activatePageKey(char key) {
    auto it = pageKeys_.find(key);
    if (it == pageKeys_.end()) return false;
    auto view = it->second.view.lock();
    auto* page = dynamic_cast<TerminalPage*>(view.get());
    if (!page) return false;
    page->activatePageControl(it->second.control);
    return true;
}

void TerminalScreen::committed() {
    // The display link draws the change: a frame per commit would be a frame per visualiser step.
    if (mode_ == OutputMode::Terminal) return;
    // A log gets the picture at a readable pace, not a frame per animation step. A frame due within
    // a few milliseconds is drawn with this commit, and its timer dropped, rather than on a wake of
    // its own just after this one.
    constexpr double kDueWithin = 0.005;
    const double wait = lastWriteTime_ + options_.plainFrameInterval - Clock::current().monotonic();
    if (framesWritten_ == 0 || wait <= kDueWithin) {
        if (plainRedraw_) plainRedraw_->invalidate();
        plainRedraw_.reset();
        redraw();
        return;
    }
    if (plainRedraw_) return;
    std::weak_ptr<TerminalScreen> weak = weak_from_this();
    plainRedraw_ = Timer::scheduled(wait, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        self->plainRedraw_.reset();
        if (self->observer_) self->redraw();
    });
}

void TerminalScreen::updateSize() {
    auto [c, r] = terminalSize();
    columns_ = options_.columns > 0 ? options_.columns : c;
    rows_ = options_.rows > 0 ? options_.rows : r;
}

bool TerminalScreen::redraw() {
    if (mode_ == OutputMode::Terminal) updateSize();
    std::string frame = renderFrame();
    if (frame == last_) return false;
    last_ = frame;
    lastWriteTime_ = Clock::current().monotonic();
    if (mode_ == OutputMode::Terminal) {
        // A new line after the last row would scroll the picture's first row away.
        if (!frame.empty() && frame.back() == '\n') frame.pop_back();
        options_.write("\x1b[H\x1b[2J" + frame);
    } else {
        options_.write(frame + "\n");
    }
    framesWritten_++;
    return true;
}

bool TerminalScreen::handleKey(char key) {
    if (activatePageKey(key)) return true;
    auto it = keys_.find(key);
    if (it == keys_.end()) {
        if (otherKey_) otherKey_(key);
        return false;
    }
    // What the key map names lies under the page that covers the window, unless drawn over it.
    if (pageCoversWindow_ && !liveMapKeys_.count(key)) return false;
    auto window = window_.lock();
    if (!window) return false;
    return tapControlNamed(*window, it->second);
}

void TerminalScreen::feedInput(const std::string& bytes) {
    // Escape sequences (arrows, function keys) are not keys of the map: skip them whole, so
    // that their letters never tap anything.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            handleKey(bytes[i]);
            continue;
        }
        if (i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
        }
    }
}

bool TerminalScreen::startReadingStandardInput() {
    if (input_) return true;
    input_ = std::make_unique<Input>();
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &input_->saved) == 0) {
        termios raw = input_->saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        input_->rawMode = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    // The watch holds the screen weakly; it ends when the screen stops (Input's destructor).
    auto* weak = new std::weak_ptr<TerminalScreen>(weak_from_this());
    input_->source = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, STDIN_FILENO, G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            char buffer[64];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            auto self = static_cast<std::weak_ptr<TerminalScreen>*>(data)->lock();
            if (n <= 0) {
                // End of input: the source goes away here, not again when the screen stops.
                if (self && self->input_) self->input_->source = 0;
                return G_SOURCE_REMOVE;
            }
            if (self) self->feedInput(std::string(buffer, static_cast<size_t>(n)));
            return G_SOURCE_CONTINUE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<TerminalScreen>*>(data); });
    return input_->source != 0;
}

}  // namespace platform
