// Page text snapshots from a page: a parse either refuses the snapshot or keeps at most the
// limits, with controls of a known kind and a number in range; laying the result out never
// makes a line wider than the box nor more lines than asked for.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/ui/terminal/PageText.h"
#include "platform/ui/terminal/PageTextLayout.h"
#include "platform/ui/terminal/TextCanvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    if (size > 65536) return 0;
    auto page = PageText::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!page) return 0;
    if (page->items.size() > PageText::kMaxItems) std::abort();
    size_t bytes = 0;
    std::map<int, char> keys;
    for (const auto& item : page->items) {
        bytes += item.text.size();
        const bool control = item.kind != PageText::Kind::Text && item.kind != PageText::Kind::Break;
        if (control != (item.control >= 0) || item.control > PageText::kMaxControl) std::abort();
        if (control) keys[item.control] = 'k';
    }
    if (bytes > PageText::kMaxTextBytes) std::abort();
    for (int width : {1, 3, 17}) {
        const auto lines = layoutPageText(*page, width, 8, keys);
        if (lines.size() > 8) std::abort();
        for (const auto& line : lines)
            if (TextCanvas::widthOf(line) > width) std::abort();
    }
    return 0;
}
