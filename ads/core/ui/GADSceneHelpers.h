#pragma once
// Scene states as the SDK reads them: whether a scene is on screen, and how strongly it is.

#include <memory>

namespace platform {
class UIScene;
}

// True when the scene is foreground active or foreground inactive.
bool GADIsSceneInForeground(const platform::UIScene& scene);

// Foreground active 2, foreground inactive 1, background 0, anything else -1.
int GADSceneActivationRank(const platform::UIScene& scene);
