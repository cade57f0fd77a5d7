#pragma once
// UIPasteboard: the general pasteboard, in memory, shared by the whole process. It holds one
// set of items at a time: setting strings, a URL or an image replaces what was there, bumps
// changeCount and posts "UIPasteboardChangedNotification" (sender: the pasteboard) on the
// default notification centre. Thread-safe; the notification is posted on the caller's thread
// after the change.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIImage.h"

namespace platform {

inline constexpr const char* UIPasteboardChangedNotification = "UIPasteboardChangedNotification";

class UIPasteboard : public Object {
public:
    static const std::shared_ptr<UIPasteboard>& generalPasteboard();

    // The first string item, if any.
    std::optional<std::string> string() const;
    // An absent string empties the pasteboard.
    void setString(std::optional<std::string> string);
    std::vector<std::string> strings() const;
    void setStrings(std::vector<std::string> strings);
    // URLs are kept as text (absolute URL strings).
    std::optional<std::string> URL() const;
    void setURL(std::optional<std::string> url);
    std::shared_ptr<UIImage> image() const;
    void setImage(std::shared_ptr<UIImage> image);

    bool hasStrings() const;
    bool hasURLs() const;
    bool hasImages() const;
    long numberOfItems() const;
    long changeCount() const;

private:
    struct Items {
        std::vector<std::string> strings;
        std::optional<std::string> url;
        std::shared_ptr<UIImage> image;
    };
    void replace(Items items);

    mutable std::mutex mutex_;
    Items items_;
    long changeCount_ = 0;
};

}  // namespace platform
