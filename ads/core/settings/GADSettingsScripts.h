#pragma once
// The settings scripts, compressed at build time into raw DEFLATE streams that lie one after
// another in one read-only block.

#include <cstddef>
#include <span>

struct GADSettingsScriptStream {
    const char* key;      // the settings key whose default the script is
    size_t offset;        // where its stream starts in the block
    size_t length;        // stored bytes
    size_t textLength;    // bytes of text once inflated
};

std::span<const unsigned char> GADSettingsScriptBlock();
std::span<const GADSettingsScriptStream> GADSettingsScriptStreams();
