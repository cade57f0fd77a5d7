#pragma once
// A display of the test's own for a program it starts: an Xvfb server on a free display number,
// with or without a window manager, and what a person does with it: find a window by its title,
// look at its pixels, click in it with the pointer (XTest, as a real mouse would).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

struct WindowPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

class VirtualDisplay {
public:
    enum class Manager { None, Openbox };
    explicit VirtualDisplay(Manager manager);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for the program's DISPLAY; empty when the server did not start.
    const std::string& name() const { return name_; }
    // The window titled `title` that is mapped, once there is one.
    std::optional<unsigned long> findWindow(const std::string& title) const;
    // What the window shows now (null when it is not viewable).
    std::optional<WindowPixels> capture(unsigned long window) const;
    // A press and release of the left button at a point of the window.
    void click(unsigned long window, int x, int y) const;
    // Whether the window's program answers a _NET_WM_PING within `seconds`: it has handled its
    // events since the ping went out, and with them what fell due before.
    bool answersPing(unsigned long window, double seconds) const;

private:
    std::string name_;
    pid_t server_ = -1, manager_ = -1;
    void* display_ = nullptr;
};

}  // namespace apptest
