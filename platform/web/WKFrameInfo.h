#pragma once
// What a web view knows of the frame a message or a script call belongs to.

#include <string>

namespace platform {

class WKFrameInfo {
public:
    WKFrameInfo(bool mainFrame, std::string urlString)
        : mainFrame_(mainFrame), urlString_(std::move(urlString)) {}

    bool isMainFrame() const { return mainFrame_; }
    // The frame's document URL as the page reports it ("about:srcdoc" for inline frames).
    const std::string& urlString() const { return urlString_; }

private:
    bool mainFrame_;
    std::string urlString_;
};

}  // namespace platform
