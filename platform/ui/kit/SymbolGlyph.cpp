/*
 * Tests a symbol name's beginning against a short table and falls back to a fixed dot.
 */
#include "platform/ui/kit/SymbolGlyph.h"

namespace platform {

char32_t symbolGlyph(const std::string& name) {
    struct Mark {
        const char* prefix;
        char32_t mark;
    };
    static const Mark marks[] = {{"play", U'▶'},          {"pause", U'❚'},           {"stop", U'■'},
                                 {"line.3", U'≡'},        {"square.and.arrow", U'⇪'}, {"xmark", U'✕'},
                                 {"chevron.right", U'›'}, {"chevron.left", U'‹'},     {"arrow.clockwise", U'↻'},
                                 {"timer", U'◷'},         {"airplay", U'◭'}};
    // rfind at position 0 is a starts-with test: "play.fill" gives ▶. The first match wins, so a
    // longer prefix must precede any shorter one it begins with.
    for (const auto& m : marks)
        if (name.rfind(m.prefix, 0) == 0) return m.mark;
    return U'●';
}

}  // namespace platform
