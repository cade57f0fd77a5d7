/*
 * Looks up an installed font face through fontconfig and remembers the answer per name.
 * installedFaceNamed asks listFace for a match on the full name first, then on the PostScript
 * name, and listFace turns fontconfig's weight into a UIFontWeight. One mutex covers both the map
 * and the fontconfig queries, so a slow first lookup makes other callers wait.
 */
#include "platform/ui/kit/InstalledFaces.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace platform {
namespace {

// The thresholds run from heaviest to lightest, so a weight between two constants falls to the
// lower one; anything below medium, light faces included, becomes Regular.
UIFontWeight weightOf(int fontconfigWeight) {
    if (fontconfigWeight >= FC_WEIGHT_EXTRABOLD) return UIFontWeight::Heavy;
    if (fontconfigWeight >= FC_WEIGHT_BOLD) return UIFontWeight::Bold;
    if (fontconfigWeight >= FC_WEIGHT_DEMIBOLD) return UIFontWeight::Semibold;
    if (fontconfigWeight >= FC_WEIGHT_MEDIUM) return UIFontWeight::Medium;
    return UIFontWeight::Regular;
}

// The first face whose `property` (a full or PostScript name) is `name`.
std::optional<InstalledFace> listFace(const char* property, const std::string& name) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    std::optional<InstalledFace> found;
    if (faces && faces->nfont > 0) {
        FcChar8* family = nullptr;
        int weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetString(faces->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch && family) {
            FcPatternGetInteger(faces->fonts[0], FC_WEIGHT, 0, &weight);
            // The family string belongs to the font set, so it is copied into the result before
            // the set is destroyed.
            found = InstalledFace{reinterpret_cast<const char*>(family), weightOf(weight)};
        }
    }
    if (faces) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::optional<InstalledFace> installedFaceNamed(const std::string& name) {
    static std::mutex mutex;
    static auto* known = new std::map<std::string, std::optional<InstalledFace>>();  // read during exit too
    std::lock_guard lock(mutex);
    // Misses are stored as well, as an empty optional, so an unknown name costs its two font
    // listings only once.
    if (auto it = known->find(name); it != known->end()) return it->second;
    std::optional<InstalledFace> face = listFace(FC_FULLNAME, name);
    if (!face) face = listFace(FC_POSTSCRIPT_NAME, name);
    (*known)[name] = face;
    return face;
}

}  // namespace platform
