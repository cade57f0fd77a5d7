// Named fonts are the faces the machine has: a name of no installed face makes no font, and an
// installed face keeps its family and the weight its name says. (The DejaVu faces come with the
// desktop's fonts wherever the tests run; "Avenir Next" is a face no such machine has.)
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/kit/UIFont.h"

namespace {

using namespace platform;

TEST(NamedFonts, OnlyInstalledFacesMakeFontsWithTheirFamilyAndWeight) {
    struct Case {
        const char* name;
        bool made;
        const char* family;
        UIFontWeight weight;
    } cases[] = {
        {"Avenir Next Medium", false, "", UIFontWeight::Regular},
        {"No Such Face Bold", false, "", UIFontWeight::Regular},
        {"DejaVu Sans", true, "DejaVu Sans", UIFontWeight::Regular},
        {"DejaVu Sans Bold", true, "DejaVu Sans", UIFontWeight::Bold},
        {"DejaVuSerif-Bold", true, "DejaVu Serif", UIFontWeight::Bold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UIFont> font = UIFont::fontWithName(c.name, 18);
        ASSERT_EQ(font.has_value(), c.made);
        if (!font) continue;
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->faceFamily(), c.family);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->weight(), c.weight);
        EXPECT_EQ(font->pointSize(), 18);
        EXPECT_EQ(font->fontWithSize(9).faceFamily(), c.family);
    }
}

TEST(NamedFonts, TheSystemFacesAreTakenBackByTheirNames) {
    for (const UIFont& system : {UIFont::systemFontOfSize(12), UIFont::boldSystemFontOfSize(12),
                                 UIFont::monospacedSystemFontOfSize(12)}) {
        SCOPED_TRACE(system.fontName());
        EXPECT_EQ(UIFont::fontWithName(system.fontName(), 12), system);
    }
    EXPECT_FALSE(UIFont::fontWithName("", 12));
    EXPECT_FALSE(UIFont::fontWithName("DejaVu Sans", 0));
}

}  // namespace
