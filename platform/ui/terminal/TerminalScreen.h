#pragma once
// The application's window drawn as text in the terminal.
//
// Drawing: the window's bounds are scaled onto a grid of columns x rows cells. Views are drawn
// back to front at their on-screen frames (presentation values, so moving text is seen
// moving): views with a background colour as box frames, labels as their text (wrapped for
// several lines, aligned as the label says), images as a box (bitmaps) or one mark (symbols),
// views that hold a video's layer as a box of ▒, and controls as brackets around their content:
// [ ] enabled, ( ) disabled, < > highlighted
// or selected. A view with an opaque background hides what lies behind it (an alert's card
// over the screen). Hidden and fully transparent views are skipped; clipping views clip their
// subviews. A last line lists the keys that act now, named as setKeyNames says, fitted to the
// width (see KeyLine): a key of the map while its control can be tapped (not covered by a sheet
// or an alert), and a named key outside the map (the quit key) always.
//
// Output: in terminal mode the screen is cleared and redrawn, while started, up to 10 times a
// second on a display link, when the picture changed (by a commit or an animation), to the
// terminal's size at that moment (the picture's rows and the key line fill it, and no line ends
// in a new line that would scroll its top away); in plain mode
// (standard output is not a terminal, a log file say) a plain frame, followed by an empty line,
// is written after a commit that changed the picture, at most once per plainFrameInterval (less
// the 5 ms within which a commit draws a frame due, to spare it a wake of its own): the changes
// of a shorter time are written together once it has passed, and stop() writes what is still
// unwritten. Identical frames are never written twice in a row.
//
// Input: keys (from feedInput, or standard input once startReadingStandardInput) become taps
// on the control the key map names (see ControlLookup); other keys go to the other-key handler
// when there is one; escape sequences (arrows, function keys) are ignored.
//
// Pages (views that are a TerminalPage: web views) are drawn in their frames as their text, with
// their controls as keys (see PageTextLayout). Keys are given in the page's order, from
// 1…9, 0, a…z, A…Z, leaving out the reserved keys and those of the key map. A page that covers
// the whole window (a full-screen ad, a form) takes the keys while it is shown: then only it
// and what is drawn over it get keys, which may be those of the key map, and the key map is set
// aside, except for its controls drawn over the page (a full-screen ad's close button), which
// keep their keys and alone, with the keys outside the map, are shown on the key line. A key
// activates the control it was drawn with in the last picture.
//
// Text from outside (stream titles, the station's configuration, localized key names) is drawn
// through TextCanvas, which leaves out or replaces every character that could drive the
// terminal or reorder text; no line is wider than the screen (a wide character takes two
// cells), so a long title is cut and never pushes the rest of the picture off the screen.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/terminal/KeyLine.h"
#include "platform/ui/terminal/TextCanvas.h"

namespace platform {

class UIWindow;
class UIView;
class CADisplayLink;
class Timer;

class TerminalScreen : public std::enable_shared_from_this<TerminalScreen> {
public:
    enum class OutputMode { Automatic, Terminal, Plain };
    struct Options {
        int columns = 0;  // 0: the terminal's width, else 80
        int rows = 0;     // 0: the terminal's height less the key line, else 40
        OutputMode mode = OutputMode::Automatic;
        std::function<void(const std::string&)> write;  // default: standard output
        double plainFrameInterval = 1.0;                  // seconds, on the current clock
        std::string reservedKeys;  // never given to a page (the other-key handler's, say)
    };

    static std::shared_ptr<TerminalScreen> make(std::shared_ptr<UIWindow> window, Options options);
    ~TerminalScreen();

    void start();
    // Writes the last picture when one is unwritten (in terminal mode followed by a new line);
    // destroying a started screen writes nothing.
    void stop();
    OutputMode mode() const { return mode_; }
    std::string renderFrame() const;
    // Draws now (when the picture changed); returns true when something was written.
    bool redraw();
    size_t framesWritten() const { return framesWritten_; }

    void setKeyMap(std::map<char, std::string> keys) { keys_ = std::move(keys); }
    // The key line's names, in its order; an empty name stands for the text its control shows
    // (a menu row's title). Without names, the map's keys are listed by their control names.
    struct KeyName {
        char key;
        std::string name;
    };
    void setKeyNames(std::vector<KeyName> names) { keyNames_ = std::move(names); }
    // Keys that the map does not name go to this handler (the application's quit key, say).
    void setOtherKeyHandler(std::function<void(char key)> handler) { otherKey_ = std::move(handler); }
    bool handleKey(char key);
    void feedInput(const std::string& bytes);
    // Puts a terminal into raw mode (restored by stop) and reads keys on the main run loop.
    bool startReadingStandardInput();

private:
    TerminalScreen(std::shared_ptr<UIWindow> window, Options options);
    void committed();
    // Stops observing, drawing and reading input.
    void teardown();
    void drawView(TextCanvas& canvas, const UIView& view, double originX, double originY, double scaleX,
                  double scaleY) const;
    // Gives the keys of the pages in the window (pageKeys_).
    void assignPageKeys(const std::shared_ptr<UIWindow>& window) const;
    bool activatePageKey(char key);
    // The key line's entries for what the window shows now.
    std::vector<KeyLineEntry> liveKeys(UIWindow* window) const;
    // Follows the terminal's size, unless the options fix it.
    void updateSize();
    std::weak_ptr<UIWindow> window_;
    Options options_;
    OutputMode mode_;
    int columns_ = 80, rows_ = 40;
    std::map<char, std::string> keys_;
    std::vector<KeyName> keyNames_;
    std::function<void(char)> otherKey_;
    // The page controls' keys of the last picture: by key, and by page for drawing.
    struct PageKey {
        std::weak_ptr<UIView> view;
        int control;
    };
    mutable std::map<char, PageKey> pageKeys_;
    mutable std::map<const UIView*, std::map<int, char>> keysOfPage_;
    mutable bool pageCoversWindow_ = false;
    mutable std::set<char> liveMapKeys_;  // map keys whose controls lie over the covering page
    size_t observer_ = 0;
    std::shared_ptr<CADisplayLink> link_;
    std::string last_;
    size_t framesWritten_ = 0;
    double lastWriteTime_ = 0;
    std::shared_ptr<Timer> plainRedraw_;  // the pending plain frame's timer
    struct Input;
    std::unique_ptr<Input> input_;
};

}  // namespace platform
