// URL parsing: a string that parses must join back to itself, re-parse to the same parts, and
// survive resolution, component editing and percent-encoding round trips consistently.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLComponents.h"

using namespace platform;

namespace {

void check(bool condition) {
    // Aborting, unlike assert, still works in builds that define NDEBUG, and the fuzzer records it
    // as a crash.
    if (!condition) std::abort();
}

// Starts from the decoded text, since the original spelling may be lost: "%41" decodes to "A",
// which need not be escaped again. Text that does not decode is skipped.
void checkEncodingRoundTrip(const std::string& text) {
    auto decoded = removingPercentEncoding(text);
    if (!decoded) return;
    for (const auto* set : {&PercentEncodingSet::urlQueryAllowed(), &PercentEncodingSet::urlPathAllowed(),
                            &PercentEncodingSet::urlHostAllowed(), &PercentEncodingSet::urlUserAllowed()}) {
        auto encoded = addingPercentEncoding(*decoded, *set);
        check(encoded.has_value());
        // Both sides are optionals, so a failure to decode the encoded text also fails this check.
        check(removingPercentEncoding(*encoded) == decoded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkEncodingRoundTrip(text);

    auto parts = parseURLParts(text);
    if (!parts) {
        // Both entry points must agree: text without parts may not yield a URL.
        check(!URL::fromString(text));
        return 0;
    }
    check(joinURLParts(*parts) == text);
    auto again = parseURLParts(joinURLParts(*parts));
    check(again && *again == *parts);

    auto url = URL::fromString(text);
    // Empty text that splits into parts must still give no URL; other text that gets here must
    // give one.
    check(url.has_value() == !text.empty());
    if (url) {
        check(url->absoluteString() == text);
        (void)url->host();
        (void)url->port();
        (void)url->path();
        (void)url->lastPathComponent();
        (void)url->resourceSpecifier();

        static const URL base = *URL::fromString("http://a/b/c/d;p?q");
        auto resolved = URL::fromString(text, base);
        check(resolved.has_value());
        auto reparsed = URL::fromString(resolved->absoluteString());
        // Comparing parts catches a resolved URL whose text would split differently, such as a
        // path starting with "//" being read as a host.
        check(reparsed && reparsed->parts() == resolved->parts());

        // Resolving against the URL itself as a base keeps everything parseable too.
        auto self = URL::fromString("x/../y?z", *url);
        if (self) check(parseURLParts(self->absoluteString()).has_value());
    }

    auto components = URLComponents::fromString(text);
    // Empty text that has parts reaches this too, so components must accept it although URL does
    // not.
    check(components.has_value());
    if (auto items = components->queryItems()) {
        URLComponents copy = *components;
        copy.setQueryItems(items);
        // Compares the items, not the query text, so a different escaping of the same items
        // passes.
        check(copy.queryItems() == items);
    }
    if (auto string = components->string()) {
        auto back = URLComponents::fromString(*string);
        check(back && back->parts() == components->parts());
    }
    URLComponents edited = *components;
    edited.setPath(components->path());
    // Writing the path back must leave a parseable string, but equality with the input is not
    // required.
    if (auto string = edited.string()) check(URLComponents::fromString(*string).has_value());
    return 0;
}
