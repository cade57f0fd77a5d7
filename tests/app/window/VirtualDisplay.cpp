/*
 * Starts a private X server as a child process, with a window manager if asked, and lets tests
 * find, photograph, click and ping the windows shown there. The constructor learns the display's
 * name from the server and opens the one connection that the later calls share. A window id from
 * the title search is what the other calls take. Without a connection they return an empty result,
 * false or nothing. The destructor undoes the setup in reverse.
 */
#include "VirtualDisplay.h"

// Before Xlib, whose macros clash with its names.
#include "StationEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "ChildEnvironment.h"

namespace apptest {

namespace {
Display* x(void* display) { return static_cast<Display*>(display); }

// The argument strings and the environment are built before the fork, leaving the child to close
// descriptors and exec. A failed fork gives -1, which stop() ignores; a failed exec still gives
// the parent a valid pid, and that child ends with status 127.
pid_t spawn(std::vector<std::string> args, const std::string& display, int keepFd = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildEnvironment environment(display);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        execvpe(argv[0], argv.data(), environment.envp());
        // Unlike exit(), this skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    return pid;
}

// The guard matters: kill() with 0 or -1 would signal the caller's process group or every process
// it may reach. Waiting afterwards reaps the child.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Searches the tree under `window` (a window manager puts each window in a frame of its own).
Window findNamed(Display* d, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes attributes;
        // A matching window that isn't on screen is passed over, and the search goes on among its
        // children and siblings.
        if (match && XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findNamed(d, children[i], title);
    if (children) XFree(children);
    return found;
}
}  // namespace

VirtualDisplay::VirtualDisplay(Manager manager) {
    // The server writes the display number it took to a pipe once it listens.
    int ready[2];
    if (pipe(ready) != 0) return;
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                    "", ready[1]);
    // With the parent's write end left open, the read below would never see end-of-file if the
    // server died early.
    close(ready[1]);
    char number[16] = {};
    ssize_t n = 0;
    // The number may arrive in pieces, so reading goes on to the newline: "7\n" gives n = 2 and
    // the name ":7".
    for (ssize_t got; n < ssize_t(sizeof number - 1) && (got = read(ready[0], number + n, sizeof number - 1 - size_t(n))) > 0;) {
        n += got;
        if (number[n - 1] == '\n') break;
    }
    close(ready[0]);
    if (n <= 0) return;
    name_ = ":" + std::string(number, size_t(n - (number[n - 1] == '\n' ? 1 : 0)));
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        name_.clear();
        return;
    }
    if (manager == Manager::Openbox) manager_ = spawn({"openbox", "--sm-disable"}, name_);
}

VirtualDisplay::~VirtualDisplay() {
    // Closing comes first because Xlib ends the process on a connection whose server has gone.
    if (display_) XCloseDisplay(x(display_));
    stop(manager_);
    stop(server_);
}

std::optional<unsigned long> VirtualDisplay::findWindow(const std::string& title) const {
    if (!display_) return std::nullopt;
    XSync(x(display_), False);
    const Window found = findNamed(x(display_), DefaultRootWindow(x(display_)), title);
    if (!found) return std::nullopt;
    return found;
}

std::optional<WindowPixels> VirtualDisplay::capture(unsigned long window) const {
    Display* d = x(display_);
    XWindowAttributes attributes;
    if (!d || !XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(d, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    WindowPixels pixels{attributes.width, attributes.height, {}};
    pixels.rgb.reserve(size_t(pixels.width) * size_t(pixels.height));
    // Rows run from the top, so pixel (3, 2) of a 200-wide window is at index 403.
    for (int y = 0; y < pixels.height; ++y)
        for (int x0 = 0; x0 < pixels.width; ++x0) pixels.rgb.push_back(uint32_t(XGetPixel(image, x0, y)) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

void VirtualDisplay::click(unsigned long window, int px, int py) const {
    Display* d = x(display_);
    if (!d) return;
    int rootX = 0, rootY = 0;
    Window child;
    // The fake pointer moves in root coordinates: (10, 20) in a window at (100, 50) becomes (110,
    // 70).
    XTranslateCoordinates(d, window, DefaultRootWindow(d), px, py, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // The release carries a 50 ms delay, and the flush doesn't wait for it.
    XTestFakeButtonEvent(d, 1, False, 50);
    XFlush(d);
}

bool VirtualDisplay::answersPing(unsigned long window, double seconds) const {
    Display* d = x(display_);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The answer goes to the root window, to whoever listens for its children's changes.
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(d, root, &rootAttributes);
    // Selecting input replaces this client's earlier mask, so the old bits are kept.
    XSelectInput(d, root, rootAttributes.your_event_mask | SubstructureNotifyMask);
    // A fresh stamp per ping keeps a late answer to an earlier one from counting.
    static long serial = 0;
    const long stamp = ++serial;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(window);
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    return pumpUntil(
        [&] {
            // Messages that don't match are taken off the queue and dropped; false means no answer
            // has come yet.
            XEvent answer;
            while (XCheckTypedWindowEvent(d, root, ClientMessage, &answer))
                if (answer.xclient.message_type == protocols && answer.xclient.data.l[0] == long(ping) &&
                    answer.xclient.data.l[1] == stamp && answer.xclient.data.l[2] == long(window))
                    return true;
            return false;
        },
        seconds);
}

}  // namespace apptest
