#pragma once
// Where a session's commands run: the ad's own web view, or a script context of the library's
// own for native ads.

#include <string>

class GADOMIDJSExecutor {
public:
    virtual ~GADOMIDJSExecutor() = default;
    // Runs the script text.
    virtual void injectJavaScriptFromString(const std::string& script) = 0;
    // Whether the executor may be called from any thread; else only from the main thread.
    virtual bool supportBackgroundThread() const = 0;
};
