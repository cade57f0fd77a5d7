#pragma once
// The application's icon as a "data:image/png;base64," URL, for the consent form's header.
// startComputing() computes it once per process on a global queue: the last name of the
// Info.plist's CFBundleIcons / CFBundlePrimaryIcon / CFBundleIconFiles, looked up as a PNG
// resource of the main bundle ("<name>.png", "@2x", "@3x") and checked to be an image. Until it
// is ready, and when any step fails, the URL is "". Thread-safe.

#include <string>

class UMPAppIcon {
public:
    static void startComputing();
    static std::string dataURL();
    // The computation itself, synchronous (exposed for tests).
    static std::string computeDataURL();
};
