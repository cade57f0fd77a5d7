// A crash record left by an earlier process, read back at the next start and turned into a
// report: the reader, the frame conversion and the report URL must take any bytes. No entry key
// may hold a line feed, and every parameter of the report is a string. A record whose texts are
// all UTF-8 gives a report URL without raw white space; one with other bytes may give none (it is
// then not sent).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADCrashReportParameters.h"
#include "ads/core/net/GADURLHelpers.h"
#include "platform/net/PercentEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<platform::Value::Dictionary> record = GADCrashReportDictionaryFromText(text);
    if (!record) {
        if (!text.empty()) std::abort();
        return 0;
    }
    for (const auto& [key, value] : *record) {
        if (key.find('\n') != std::string::npos) std::abort();
    }
    GADCrashReportOptions options;
    options.symbolPatterns = {"GAD", "VUZ", "zvl_", "UMP"};
    options.identifier = "zvob-apps-report-exception";
    std::optional<platform::Value::Dictionary> parameters = GADCrashReportParameters(*record, options);
    if (!parameters) return 0;
    static const platform::PercentEncodingSet none = platform::PercentEncodingSet::fromCharacters("");
    bool allUTF8 = true;
    for (const auto& [key, value] : *parameters) {
        if (key.empty() || key[0] == '_' || !value.asString()) std::abort();
        allUTF8 = allUTF8 && platform::addingPercentEncoding(key, none) && platform::addingPercentEncoding(*value.asString(), none);
    }
    static const platform::URL base = *platform::URL::fromString("https://syndication.example/zadv/gen_204");
    std::optional<platform::URL> url = GADURLByAddingQueryParameters(base, *parameters);
    if (!url) {
        if (allUTF8) std::abort();
        return 0;
    }
    if (url->absoluteString().find_first_of("\n\t ") != std::string::npos) std::abort();
    return 0;
}
