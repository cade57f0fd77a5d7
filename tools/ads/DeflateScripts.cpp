// Build-time generator: compresses the settings scripts into raw DEFLATE streams (no zlib
// header) laid one after another in one block, and writes them as a C++ source file.
//
// Usage: ads_deflate_scripts OUTPUT.cpp NAME=FILE...
// The generated file defines GADSettingsScriptBlock() and GADSettingsScriptStreams().

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool deflateRaw(const std::string& input, std::vector<unsigned char>& out) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    std::vector<unsigned char> buffer(deflateBound(&stream, input.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    int status = deflate(&stream, Z_FINISH);
    size_t produced = buffer.size() - stream.avail_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return false;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(produced));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp NAME=FILE...\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> block;
    std::ostringstream streams;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "bad argument: %s\n", argv[i]);
            return 2;
        }
        std::string name = arg.substr(0, eq);
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", arg.substr(eq + 1).c_str());
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t offset = block.size();
        if (!deflateRaw(text, block)) {
            std::fprintf(stderr, "cannot compress %s\n", name.c_str());
            return 1;
        }
        streams << "        {\"" << name << "\", " << offset << ", " << (block.size() - offset) << ", "
                << text.size() << "},\n";
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Generated at build time from ads/core/settings/scripts. Do not edit.\n"
           "#include \"ads/core/settings/GADSettingsScripts.h\"\n\n"
           "namespace {\nconst unsigned char kBlock[] = {";
    for (size_t i = 0; i < block.size(); ++i) {
        if (i % 16 == 0) out << "\n    ";
        out << static_cast<unsigned>(block[i]) << ",";
    }
    out << "\n};\n"
           "const GADSettingsScriptStream kStreams[] = {\n"
        << streams.str()
        << "};\n}  // namespace\n\n"
           "std::span<const unsigned char> GADSettingsScriptBlock() { return {kBlock, sizeof kBlock}; }\n"
           "std::span<const GADSettingsScriptStream> GADSettingsScriptStreams() {\n"
           "    return {kStreams, sizeof kStreams / sizeof kStreams[0]};\n}\n";
    return out ? 0 : 1;
}
