// The Open Measurement script injector over any creative HTML. The element is put in whole, at
// an index inside the text; the only other change is one self-closing tag opened up, which adds
// six characters ("/>" becomes "></" plus four characters and ">").

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/measure/omid/GADOMIDScriptInjector.h"
#include "platform/util/UTF16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    const std::u16string original = platform::utf16FromUTF8(html);

    std::u16string edited = original;
    const platform::NSUInteger index = GADOMIDScriptInjector::indexForScriptInHtml(edited);
    if (index > edited.size()) std::abort();
    if (edited.size() != original.size() && edited.size() != original.size() + 6) std::abort();

    const std::string element = "<script type=\"text/javascript\">s</script>";
    auto result = GADOMIDScriptInjector::injectScriptContent(std::string("s"), html);
    if (!result.ok()) std::abort();
    const std::u16string injected = platform::utf16FromUTF8(*result);
    const std::u16string element16 = platform::utf16FromUTF8(element);
    if (injected.size() != edited.size() + element16.size()) std::abort();
    if (injected.compare(index, element16.size(), element16) != 0) std::abort();
    if (injected.substr(0, index) + injected.substr(index + element16.size()) != edited) std::abort();
    return 0;
}
