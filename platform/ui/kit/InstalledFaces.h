#pragma once
// The font faces installed on the machine, as fontconfig lists them: a face is found by its
// full name ("DejaVu Sans Bold") or its PostScript name ("DejaVuSans-Bold"). Answers are kept
// for the process's life. Safe from any thread.

#include <optional>
#include <string>

#include "platform/ui/kit/UIFont.h"

namespace platform {

struct InstalledFace {
    std::string family;
    UIFontWeight weight = UIFontWeight::Regular;
};

std::optional<InstalledFace> installedFaceNamed(const std::string& name);

}  // namespace platform
