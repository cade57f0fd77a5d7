/*
 * Holds strings, a URL and an image for copy and paste, guarded by one mutex. Every setter goes
 * through replace, which swaps the whole contents, so setting one kind clears the others. Getters
 * return copies taken under the lock.
 */
#include "platform/ui/kit/UIPasteboard.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

const std::shared_ptr<UIPasteboard>& UIPasteboard::generalPasteboard() {
    // Allocated once and never freed, so it stays usable while other statics are destroyed at
    // exit.
    static const auto* pasteboard = new std::shared_ptr<UIPasteboard>(std::make_shared<UIPasteboard>());
    return *pasteboard;
}

void UIPasteboard::replace(Items items) {
    {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
        ++changeCount_;
    }
    // Posted after the lock is released, so an observer can read the pasteboard from its callback
    // without waiting on a mutex its own thread holds.
    NotificationCenter::defaultCenter()->post(UIPasteboardChangedNotification, *this);
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    if (items_.strings.empty()) return std::nullopt;
    return items_.strings.front();
}

void UIPasteboard::setString(std::optional<std::string> string) {
    // Null empties the pasteboard and still counts as a change; an empty string is kept as one
    // item.
    replace(string ? Items{{std::move(*string)}, std::nullopt, nullptr} : Items{});
}

std::vector<std::string> UIPasteboard::strings() const {
    std::lock_guard lock(mutex_);
    return items_.strings;
}

void UIPasteboard::setStrings(std::vector<std::string> strings) { replace(Items{std::move(strings), std::nullopt, nullptr}); }

std::optional<std::string> UIPasteboard::URL() const {
    std::lock_guard lock(mutex_);
    return items_.url;
}

void UIPasteboard::setURL(std::optional<std::string> url) { replace(Items{{}, std::move(url), nullptr}); }

std::shared_ptr<UIImage> UIPasteboard::image() const {
    std::lock_guard lock(mutex_);
    return items_.image;
}

void UIPasteboard::setImage(std::shared_ptr<UIImage> image) { replace(Items{{}, std::nullopt, std::move(image)}); }

bool UIPasteboard::hasStrings() const {
    std::lock_guard lock(mutex_);
    return !items_.strings.empty();
}

bool UIPasteboard::hasURLs() const {
    std::lock_guard lock(mutex_);
    return items_.url.has_value();
}

bool UIPasteboard::hasImages() const {
    std::lock_guard lock(mutex_);
    return items_.image != nullptr;
}

long UIPasteboard::numberOfItems() const {
    std::lock_guard lock(mutex_);
    // Each string counts separately: three strings make 3, a URL or image alone makes 1.
    return long(items_.strings.size()) + (items_.url ? 1 : 0) + (items_.image ? 1 : 0);
}

long UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace platform
