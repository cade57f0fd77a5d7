#pragma once
// Solid-colour PNG pictures for the local station's artwork and logo: real, decodable images
// whose bytes a test can compute itself, so that it knows which picture reached the player.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct RGB {
    uint8_t red = 0, green = 0, blue = 0;
};

// An 8-bit RGB PNG of `width` x `height` pixels of one colour (sizes are clamped to 1…2048).
std::vector<uint8_t> solidPNG(int width, int height, RGB colour);

// A colour that depends only on `name`, so that each song's artwork differs from the others.
RGB colourForName(std::string_view name);

}  // namespace devserver
