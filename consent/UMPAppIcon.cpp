/*
 * Turns the bundle's icon into a data URL in the background and hands out the stored result.
 * startComputing() claims the work in a mutex-guarded state, computeDataURL() does it without
 * touching that state, and dataURL() copies out what is stored, so an early caller has to ask
 * again later.
 */
#include "consent/UMPAppIcon.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/util/Base64.h"

namespace {

struct State {
    std::mutex mutex;
    bool started = false;
    std::string url;
};

// Never destroyed, so a queued task still running at exit finds the mutex intact.
State& state() {
    static State* s = new State();
    return *s;
}

std::optional<std::string> lastIconName() {
    auto bundle = platform::Bundle::main();
    const platform::Value* icons = bundle->objectForInfoDictionaryKey("CFBundleIcons");
    const platform::Value* primary = icons ? icons->find("CFBundlePrimaryIcon") : nullptr;
    const platform::Value* files = primary ? primary->find("CFBundleIconFiles") : nullptr;
    if (!files || !files->asArray() || files->asArray()->empty()) return std::nullopt;
    if (const std::string* name = files->asArray()->back().asString()) return *name;
    return std::nullopt;
}

}  // namespace

std::string UMPAppIcon::computeDataURL() {
    auto name = lastIconName();
    if (!name || name->empty()) return "";
    auto bundle = platform::Bundle::main();
    std::optional<std::string> path;
    for (const char* suffix : {"", "@2x", "@3x"}) {
        if ((path = bundle->pathForResource(*name + suffix, "png"))) break;
    }
    if (!path) return "";
    std::ifstream file(*path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only PNG bytes go out as they are; anything else would need re-encoding.
    static const uint8_t kPNGSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test must come first, as the comparison reads eight bytes.
    if (bytes.size() < sizeof kPNGSignature || !std::equal(std::begin(kPNGSignature), std::end(kPNGSignature), bytes.begin())) {
        return "";
    }
    // The signature covers only the start of the file; this also rejects one that cannot be
    // decoded.
    if (!platform::UIImage::imageWithData(bytes)) return "";
    return "data:image/png;base64," + platform::base64Encode(bytes);
}

void UMPAppIcon::startComputing() {
    {
        std::lock_guard lock(state().mutex);
        // The flag is never cleared, so a failed computation is not repeated.
        if (state().started) return;
        state().started = true;
    }
    platform::DispatchQueue::global(platform::QoS::Default)->async([] {
        // Computed before locking, so that dataURL() does not wait for file reading.
        std::string url = computeDataURL();
        std::lock_guard lock(state().mutex);
        state().url = std::move(url);
    });
}

std::string UMPAppIcon::dataURL() {
    std::lock_guard lock(state().mutex);
    return state().url;
}
