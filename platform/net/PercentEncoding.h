#pragma once
// Percent-encoding as Foundation does it: a set of characters left as they are (the URL
// component sets below are the ones Foundation defines), every other UTF-8 byte written as "%XX"
// with upper-case hex digits. Only ASCII characters can be members of a set, which is all the
// URL sets need.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class PercentEncodingSet {
public:
    PercentEncodingSet() = default;
    // The set of the given ASCII characters (other bytes are ignored).
    static PercentEncodingSet fromCharacters(std::string_view characters);

    // Foundation's URL component sets.
    static const PercentEncodingSet& urlUserAllowed();      // !$&'()*+,-.0-9;=A-Z_a-z~
    static const PercentEncodingSet& urlPasswordAllowed();  // !$&'()*+,-.0-9;=A-Z_a-z~
    static const PercentEncodingSet& urlHostAllowed();      // !$&'()*+,-.0-9:;=A-Z[]_a-z~
    static const PercentEncodingSet& urlPathAllowed();      // !$&'()*+,-./0-9:=@A-Z_a-z~
    static const PercentEncodingSet& urlQueryAllowed();     // !$&'()*+,-./0-9:;=?@A-Z_a-z~
    static const PercentEncodingSet& urlFragmentAllowed();  // !$&'()*+,-./0-9:;=?@A-Z_a-z~

    bool contains(unsigned char c) const { return c < 128 && bits_.test(c); }
    PercentEncodingSet removing(std::string_view characters) const;
    PercentEncodingSet adding(std::string_view characters) const;

private:
    std::bitset<128> bits_;
};

// Every byte outside `allowed` becomes "%XX". Foundation answers nil only for strings that are
// not valid Unicode; UTF-8 text that is not well formed gives nullopt here.
std::optional<std::string> addingPercentEncoding(std::string_view text,
                                                 const PercentEncodingSet& allowed);

// Decodes every "%XX". nullopt when a "%" is not followed by two hex digits or the decoded bytes
// are not valid UTF-8 (as Foundation's removingPercentEncoding).
std::optional<std::string> removingPercentEncoding(std::string_view text);

}  // namespace platform
