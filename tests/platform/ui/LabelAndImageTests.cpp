/*
 * Checks text measuring, labels, attributed strings and image decoding against numbers worked out
 * by hand. The text tests mostly use 10-point fonts, so that a width is ten times the character's
 * share of an em. The image tests make their input in memory, encoded by gdk-pixbuf or put
 * together byte by byte, sometimes altered to claim another size or format, and expect UIImage to
 * give a picture or null. One test points the process-wide main bundle at a temporary folder and
 * must put it back. Another watches allocations through the address sanitizer, where it is
 * present, to show that a refusal comes before memory for the claimed pixels is taken.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "UITestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/NSAttributedString.h"
#include "platform/ui/kit/TextMetrics.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace platform::testing {
namespace {

TEST(TextMetricsModel, WidthsFollowTheDocumentedTable) {
    struct Case {
        const char* name;
        std::string text;
        UIFont font;
        double width;
    };
    const UIFont system10 = UIFont::systemFontOfSize(10);
    // The precomposed é counts as another code point, 0.6 em or 6 points, while e followed by a
    // combining mark measures as a plain e, 5.56. The two invalid bytes take 6 each instead of
    // being dropped. Bold scales the sum of the regular widths: 9.44 x 1.06.
    const std::vector<Case> cases = {
        {"digits", "0123456789", system10, 55.6},
        {"narrow and wide letters", "iW", system10, 2.22 + 9.44},
        {"space", " ", system10, 2.78},
        {"bold is six percent wider", "Hi", UIFont::boldSystemFontOfSize(10), (7.22 + 2.22) * 1.06},
        {"monospaced", "iW", UIFont::monospacedSystemFontOfSize(10), 12},
        {"CJK is one em", "日本", system10, 20},
        {"other code points", "é", system10, 6},
        {"combining mark adds nothing", "e\xCC\x81", system10, 5.56},
        {"invalid bytes count one each", "\xFF\xFE", system10, 12},
        {"empty", "", system10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(TextMetrics::widthOfText(c.text, c.font), c.width, 1e-9);
    }
    // A line is 1.2 times the point size high, which is where the heights of 12 and 24 in the
    // label tests come from.
    EXPECT_DOUBLE_EQ(UIFont::systemFontOfSize(20).lineHeight(), 24);
}

TEST(TextMetricsModel, WrapsAtWordsAndBreaksLongWords) {
    const UIFont f = UIFont::systemFontOfSize(10);  // "a" is 5.56 wide
    // "aa aa" takes 4 x 5.56 + 2.78 = 25.02 and fits in 26; a third word would make it 38.92. The
    // space at the break belongs to neither line.
    EXPECT_EQ(TextMetrics::wrapLines("aa aa aa", f, 26), (std::vector<std::string>{"aa aa", "aa"}));
    // Without a space to break at, the word is split where it stops fitting: two letters take
    // 11.12 of the 12, three would take 16.68.
    EXPECT_EQ(TextMetrics::wrapLines("aaaaaa", f, 12), (std::vector<std::string>{"aa", "aa", "aa"}));
    // A width of 0 means no limit, so the newline alone breaks the text.
    EXPECT_EQ(TextMetrics::wrapLines("a\nb", f, 0), (std::vector<std::string>{"a", "b"}));
}

TEST(Labels, SizeThatFitsRoundsUpAndHonoursLines) {
    auto label = std::make_shared<UILabel>();
    // A label without text takes no room, not even the height of an empty line.
    EXPECT_EQ(label->sizeThatFits({100, 100}), CGSizeMake(0, 0));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("aa aa aa");  // 3 x 11.12 + 2 x 2.78 = 38.92
    // A size of zero leaves the width unbounded. 38.92 is rounded up to 39, since a label rounded
    // down would be too narrow for its own text.
    EXPECT_EQ(label->sizeThatFits({0, 0}), CGSizeMake(39, 12));
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(39, 12));
    label->setNumberOfLines(0);
    // Zero lines lifts the limit on their number, so the text wraps at 26 into two lines: the
    // wider is 25.02, rounded up to 26, and the height is 2 x 12.
    EXPECT_EQ(label->sizeThatFits({26, 0}), CGSizeMake(26, 24));
    label->setNumberOfLines(1);
    // Attributed runs measure in their own fonts.
    NSMutableAttributedString s("ab", {.font = UIFont::systemFontOfSize(10)});
    // The range is a location and a length, so this changes the "b" alone. It then measures 11.12
    // beside the 5.56 of the "a", and the taller font sets the line height of 24.
    s.setFont(UIFont::systemFontOfSize(20), {1, 1});
    label->setAttributedText(s);
    EXPECT_EQ(label->text(), "ab");
    EXPECT_EQ(label->sizeThatFits({0, 0}), CGSizeMake(std::ceil(5.56 + 11.12), 24));
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST(Labels, KeyValueAccessRoundTrips) {
    auto a = std::make_shared<UILabel>();
    auto b = std::make_shared<UILabel>();
    a->setTextAlignment(NSTextAlignment::Center);
    a->setLineBreakMode(NSLineBreakMode::Clipping);
    a->setShadowOffset({2, 3});
    a->setHighlightedTextColor(UIColor::red_());
    a->setMinimumScaleFactor(0.5);
    a->setEnabled(false);
    // Each value read from one label is written to the other under the same key, so the form a
    // getter returns must be one the setter accepts, for enums, sizes, colours, numbers and flags
    // alike.
    for (const char* key : {"textAlignment", "lineBreakMode", "shadowOffset", "highlightedTextColor",
                            "minimumScaleFactor", "enabled", "numberOfLines", "contentMode"})
        b->setValueForKey(key, a->valueForKey(key));
    EXPECT_EQ(b->textAlignment(), NSTextAlignment::Center);
    EXPECT_EQ(b->lineBreakMode(), NSLineBreakMode::Clipping);
    EXPECT_EQ(b->shadowOffset(), CGSizeMake(2, 3));
    EXPECT_EQ(b->highlightedTextColor(), UIColor::red_());
    EXPECT_EQ(b->minimumScaleFactor(), 0.5);
    EXPECT_FALSE(b->isEnabled());
    // Reading an unknown key gives a null value and does not fail.
    EXPECT_TRUE(a->valueForKey("noSuchKey").isNull());
}

TEST(AttributedStrings, RunsCountUTF16Units) {
    NSMutableAttributedString s("a😀b", {.font = UIFont::systemFontOfSize(10)});
    // The emoji lies outside the basic plane and takes a surrogate pair, so the length is 1 + 2 +
    // 1. In UTF-8 the same string has six bytes.
    EXPECT_EQ(s.length(), 4u);
    // Location 1 with length 2 covers both halves of the pair; a shorter range would split the
    // character.
    s.setFont(UIFont::boldSystemFontOfSize(12), {1, 2});
    std::vector<std::pair<double, NSRange>> runs;
    // The range asked for runs far past the end, and the runs reported stop at the string's own
    // four units.
    s.enumerateFontRuns({0, 100}, [&](const std::optional<UIFont>& f, NSRange r) { runs.push_back({f->pointSize(), r}); });
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first, 12);
    EXPECT_EQ(runs[1].second, (NSRange{1, 2}));
    EXPECT_EQ(s.string(), "a😀b");
    // The emoji is one em wide in bold 12, thus 12 x 1.06 = 12.72, between two regular letters of
    // 5.56.
    EXPECT_NEAR(s.size().width, 5.56 + 12 * 1.06 + 5.56, 1e-9);
}

// A 6 x 4 opaque red PNG, written by hand.
const std::vector<uint8_t> kRedPNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x06, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xad, 0x04, 0x4e, 0x43, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x1b, 0x66, 0xa0, 0x9e, 0x04, 0x00, 0x57, 0x8b,
    0x2f, 0xd1, 0x6a, 0xda, 0xf2, 0x87, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Makes a one-coloured JPEG of the given size. The last null in the save call ends its variable
// list of options. The library allocates the buffer, so the bytes are copied out before it is
// freed with g_free.
std::vector<uint8_t> encodeJPEG(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x2040ffff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

TEST(Images, DecodeRealBytesAndRefuseOthers) {
    // The second argument is the scale: 6 x 4 pixels at 2 give a size of 3 x 2 points, while
    // pixelWidth stays 6.
    auto png = UIImage::imageWithData(kRedPNG, 2);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->pixelWidth(), 6);
    EXPECT_EQ(png->size(), CGSizeMake(3, 2));
    EXPECT_TRUE(png->hasAlpha());

    auto jpeg = UIImage::imageWithData(encodeJPEG(9, 5));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->size(), CGSizeMake(9, 5));
    EXPECT_FALSE(jpeg->hasAlpha());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // A PNG's signature takes 8 bytes and its header chunk 25, so 40 bytes keep the header whole
    // and lose the picture data. The size can still be read, yet no image may come of it.
    std::vector<uint8_t> truncated(kRedPNG.begin(), kRedPNG.begin() + 40);
    std::vector<uint8_t> text = {'<', 'h', 't', 'm', 'l', '>'};
    for (const auto& c : std::vector<Case>{{"empty", {}}, {"truncated PNG", truncated}, {"HTML", text}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIImage::imageWithData(c.bytes), nullptr);
    }
    // The bytes are good here; the scale of 0 alone is the reason for the refusal, as a size in
    // points is pixels divided by scale.
    EXPECT_EQ(UIImage::imageWithData(kRedPNG, 0), nullptr);

    auto view = std::make_shared<UIImageView>(png);
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(3, 2));
    auto symbol = UIImage::systemImageNamed("xmark.circle.fill");
    EXPECT_TRUE(symbol->isSymbolImage());
    // A name that climbs out of the bundle with ".." makes no image.
    EXPECT_EQ(UIImage::imageNamed("../etc/passwd"), nullptr);
}

// A grey PNG that claims width x height pixels; well-formed (a few kilobytes) when all its rows
// are written, cut short after `rows` rows otherwise.
std::vector<uint8_t> blankPNG(uint32_t width, uint32_t height, std::optional<uint32_t> rowsWritten = std::nullopt) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one PNG chunk: the length of the data, the four-letter type, the data and a
    // checksum, with both numbers big-endian. The length leaves the type out while the checksum
    // takes it in, which is why type and data are first joined in `body`. A wrong checksum could
    // get the file refused for a reason the test does not mean.
    auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(data.size() >> shift));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    chunk("IHDR", header);
    // A row of 8-bit grey is one filter byte and then one byte per pixel, so 600 x 400 makes 601 x
    // 400 = 240400 bytes. The header above keeps the full height even when fewer rows are written.
    // The cast comes before the product so that it is worked out in size_t.
    const std::vector<uint8_t> rows(static_cast<size_t>(width + 1) * rowsWritten.value_or(height), 0);  // filter 0, black
    // `size` goes into compress2 as the room available and comes back as the bytes used, so the
    // buffer is trimmed to it before it becomes a chunk.
    uLongf size = compressBound(rows.size());
    std::vector<uint8_t> compressed(size);
    EXPECT_EQ(compress2(compressed.data(), &size, rows.data(), rows.size(), 9), Z_OK);
    compressed.resize(size);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

// The steps depend on their order, since named images are remembered between calls: files are
// written before the bundle is switched, and later rewritten to tell a remembered picture from one
// read again.
TEST(Images, NamedImagesComeFromTheMainBundleAtTheirScale) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/sonvale-images-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const auto write = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write("Info.plist", {'{', '}'});
    write("Logo@2x.png", blankPNG(600, 400));
    write("Logo.png", blankPNG(300, 200));
    // Bytes that do not decode give way to the next candidate.
    write("Broken@2x.png", {'<', 'h', 't', 'm', 'l', '>'});
    write("Broken.jpg", encodeJPEG(9, 5));
    // The main bundle is shared by the whole process, so its path is kept here and put back at the
    // end for the tests that follow.
    const std::string previousBundle = Bundle::main()->bundlePath();
    Bundle::setMainBundlePath(folder.string());

    auto logo = UIImage::imageNamed("Logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->name(), "Logo");
    // Both files come to 300 x 200 points, 600 / 2 and 300 / 1, so the scale is what shows that
    // the @2x file was chosen.
    EXPECT_EQ(logo->scale(), 2);
    EXPECT_EQ(logo->size(), CGSizeMake(300, 200));
    auto broken = UIImage::imageNamed("Broken");
    ASSERT_NE(broken, nullptr);
    // The JPEG has no @2x in its name, so it is taken at scale 1 and its 9 x 5 pixels are also its
    // points.
    EXPECT_EQ(broken->size(), CGSizeMake(9, 5));
    EXPECT_EQ(UIImage::imageNamed("Missing"), nullptr);
    EXPECT_EQ(UIImage::imageNamed(""), nullptr);

    // Held, the picture is the one read; let go, it is read again (here from a changed file).
    EXPECT_EQ(UIImage::imageNamed("Logo"), logo);
    // This lets go of the test's reference, after which the next lookup reads the file again: 100
    // x 60 pixels at scale 2 are 50 x 30 points.
    logo.reset();
    write("Logo@2x.png", blankPNG(100, 60));
    EXPECT_EQ(UIImage::imageNamed("Logo")->size(), CGSizeMake(50, 30));
    // A name without a picture is looked for once.
    write("Missing.png", blankPNG(4, 4));
    // The file is there now, but the earlier lookup found none and that answer is kept while the
    // bundle stays the same.
    EXPECT_EQ(UIImage::imageNamed("Missing"), nullptr);

    // This folder does not exist. The lookup must follow the bundle's new path and not give back
    // the logo found under the old one.
    Bundle::setMainBundlePath((folder / "elsewhere").string());
    EXPECT_EQ(UIImage::imageNamed("Logo"), nullptr);
    // The bundle is restored before the folder goes, so the main bundle is not left pointing at a
    // removed path.
    Bundle::setMainBundlePath(previousBundle);
    fs::remove_all(folder);
}

TEST(Images, PixelsDecodedOnDemandAreOneBitmapForEveryThread) {
    auto image = UIImage::imageWithData(blankPNG(64, 48));
    ASSERT_NE(image, nullptr);
    std::vector<std::shared_ptr<const CGImage>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized meanwhile, so the results
    // need no lock; the joins make them visible to this thread.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = image->cgImage(); });
    for (auto& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->width(), 64u);
    EXPECT_EQ(seen[0]->height(), 48u);
    // This is the last pixel, so the bitmap has to be whole. Grey 0 comes out as black with full
    // alpha.
    EXPECT_EQ(seen[0]->pixel(63, 47), (CGPixel{0, 0, 0, 255}));
    // The pointers are compared, not the pixels: threads that ask at the same time must get the
    // same bitmap and not equal copies.
    for (const auto& pixels : seen) EXPECT_EQ(pixels, seen[0]);
    // A copy with another rendering mode shares them.
    EXPECT_EQ(image->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate)->cgImage(), seen[0]);
}

TEST(Images, ClaimsOfHugeSizesAreRefusedBeforeDecoding) {
    auto ordinary = UIImage::imageWithData(blankPNG(600, 600));
    ASSERT_NE(ordinary, nullptr);
    EXPECT_EQ(ordinary->size(), CGSizeMake(600, 600));
    // 90 million pixels: past the limit, refused, and never allocated at full size.
    EXPECT_EQ(UIImage::imageWithData(blankPNG(10000, 9000)), nullptr);
}

// A 3 x 2 GIF (red and blue in turn), its codes written uncompressed.
const std::vector<uint8_t> kGIF = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,
                                   0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                   0x02, 0x00, 0x00, 0x02, 0x04, 0x44, 0x88, 0x10, 0x29, 0x00, 0x3b};

// Like encodeJPEG, for a format named by `type`. A failed save, for instance where the machine
// cannot write that format, is reported as a test failure, and the result is then empty.
std::vector<uint8_t> encode(const char* type, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x2040ffff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) << type;
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Where the baseline frame header (FF C0) of an encoded JPEG starts.
size_t jpegFrameHeader(const std::vector<uint8_t>& jpeg) {
    // The search starts after the two-byte start marker. The bound of nine bytes keeps the height
    // and width fields, at offsets 5 to 8 from the result, inside the vector for callers that
    // overwrite them.
    for (size_t i = 2; i + 9 <= jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    ADD_FAILURE() << "no frame header";
    return 0;
}

// The same JPEG marked as arithmetic-coded (SOF9): the decoder still makes a picture of it.
std::vector<uint8_t> arithmeticCodedJPEG() {
    auto jpeg = encodeJPEG(9, 5);
    // Changes the second byte of the marker and nothing else, so the size and the coded data stay
    // as they were.
    jpeg[jpegFrameHeader(jpeg) + 1] = 0xC9;
    return jpeg;
}

// What the machine's own image loaders, all of them, make of the bytes: their size, if an image.
std::optional<std::pair<int, int>> decodedByAnyLoader(const std::vector<uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // A failed write closes the loader by itself, so close is called after a good write alone.
    // Closing reports input that ended too early.
    const bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<std::pair<int, int>> size;
    if (pixbuf) size = std::make_pair(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    // The pixbuf belongs to the loader and is not released separately; its size has to be read
    // before this line.
    g_object_unref(loader);
    return size;
}

TEST(Images, OnlyPNGHuffmanCodedJPEGAndGIFAreDecoded) {
    auto gif = UIImage::imageWithData(kGIF);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->size(), CGSizeMake(3, 2));
    ASSERT_NE(UIImage::imageWithData(kRedPNG), nullptr);
    ASSERT_NE(UIImage::imageWithData(encodeJPEG(9, 5)), nullptr);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> others = {
        {"BMP", encode("bmp", 3, 2)},
        {"TIFF", encode("tiff", 3, 2)},
        {"ICO", encode("ico", 16, 16)},
        {"SVG", bytesOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"><rect width="3" height="2"/></svg>)")},
        {"arithmetic-coded JPEG", arithmeticCodedJPEG()},
        {"XPM", bytesOf("/* XPM */\nstatic char *x[] = {\n\"3 2 1 1\",\n\"a c #FF0000\",\n\"aaa\",\n\"aaa\"};\n")},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        // Without this check a malformed sample would also be refused, and the test would pass
        // without showing that the format is the reason. It needs a machine whose gdk-pixbuf has
        // loaders for these formats.
        ASSERT_TRUE(decodedByAnyLoader(c.bytes)) << "a real picture in that format";
        EXPECT_FALSE(UIImage::imageWithData(c.bytes));
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature, so both ways are
// tried.
#define SONVALE_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONVALE_ALLOCATION_HOOKS 1
#endif
#endif

// Hooks run on whichever thread allocates, so this flag and the maximum below are atomic.
std::atomic<bool> watchingAllocations{false};
std::atomic<size_t> largestAllocation{0};

// The largest single allocation made (by any thread) while `body` runs, where the address
// sanitizer reports allocations (the tests' usual build); nullopt elsewhere.
std::optional<size_t> largestAllocationDuring(const std::function<void()>& body) {
#ifdef SONVALE_ALLOCATION_HOOKS
    // The sanitizer offers no way to take hooks out again, so they are installed once per process,
    // on the first call, and the flag decides when they count. A result of zero means they could
    // not be installed.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, size_t size) {
                                          if (!watchingAllocations) return;
                                          size_t seen = largestAllocation;
                                          // Raises the maximum without a lock. When another thread
                                          // has changed it, the failed exchange loads the new
                                          // value into `seen`, and the loop ends once that is at
                                          // least `size`. The hook must not allocate, as it runs
                                          // inside an allocation.
                                          while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
                                          }
                                      },
                                      [](const volatile void*) {}) != 0;
    if (installed) {
        // The maximum is cleared before the flag is raised; the other way round, an allocation on
        // another thread could be counted and then lost.
        largestAllocation = 0;
        watchingAllocations = true;
        body();
        watchingAllocations = false;
        return largestAllocation.load();
    }
#endif
    // Without hooks the body still runs, so the caller's other checks hold, and nullopt tells it
    // to skip the one on memory.
    body();
    return std::nullopt;
}

// `jpeg` with the size in its frame header changed.
std::vector<uint8_t> jpegClaiming(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    const size_t i = jpegFrameHeader(jpeg);
    // After the marker come two bytes of length and one of precision, then height before width,
    // both big-endian: 8192 is written as 0x20, 0x00.
    jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
    jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
    return jpeg;
}

// kGIF with its screen (at 6) or its frame (at 24) claiming another size; `frames` copies of its frame.
std::vector<uint8_t> gifClaiming(size_t at, uint16_t width, uint16_t height, size_t frames = 1) {
    std::vector<uint8_t> gif = kGIF;
    // GIF numbers are little-endian with width first, the reverse of JPEG in both respects: 8192
    // is written as 0x00, 0x20.
    gif[at] = uint8_t(width), gif[at + 1] = uint8_t(width >> 8), gif[at + 2] = uint8_t(height), gif[at + 3] = uint8_t(height >> 8);
    // The frame starts at 19, after 13 bytes of header and screen and 6 of a two-colour table, and
    // ends before the one-byte trailer. It is copied after the new size is written, so repeated
    // frames carry the claim too, and they are inserted ahead of the trailer.
    const std::vector<uint8_t> frame(gif.begin() + 19, gif.end() - 1);  // image descriptor and data
    for (size_t i = 1; i < frames; ++i) gif.insert(gif.end() - 1, frame.begin(), frame.end());
    return gif;
}

TEST(Images, ClaimsOverSixteenMegapixelsAreRefusedFromTheHeaderAlone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The budget is 4096 x 4096 = 16777216 pixels. 4097 x 4096 is one column over it. A single
    // frame of 1024 x 1100 has 1126400 pixels and is well within, but sixteen have 18022400, so
    // the frames must be counted together. The screen of 0 x 2 is refused for being empty, not for
    // its size.
    const std::vector<Case> cases = {
        {"PNG of 8192 x 8192, one row long", blankPNG(8192, 8192, 1)},
        {"PNG of 4097 x 4096, one row long", blankPNG(4097, 4096, 1)},
        {"JPEG claiming 8192 x 8192", jpegClaiming(encodeJPEG(9, 5), 8192, 8192)},
        {"GIF whose screen claims 8192 x 8192", gifClaiming(6, 8192, 8192)},
        {"GIF whose screen claims 0 x 2", gifClaiming(6, 0, 2)},
        {"GIF whose frame claims 8192 x 8192", gifClaiming(24, 8192, 8192)},
        {"GIF of 16 frames of 1024 x 1100", gifClaiming(24, 1024, 1100, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input itself is small, so it cannot account for an allocation near the limit of 1
        // MiB checked below.
        EXPECT_LT(c.bytes.size(), 10'000u);
        std::shared_ptr<UIImage> image;
        const auto largest = largestAllocationDuring([&] { image = UIImage::imageWithData(c.bytes); });
        EXPECT_FALSE(image);
        if (largest) EXPECT_LT(*largest, 1u << 20) << "nothing of the claimed size is allocated";
    }
    // 4096 x 4096 itself is within the budget.
    auto largestAllowed = UIImage::imageWithData(blankPNG(4096, 4096));
    // A blank picture of exactly the budget must decode, so the comparison has to let the limit
    // itself through.
    ASSERT_NE(largestAllowed, nullptr);
    EXPECT_EQ(largestAllowed->size(), CGSizeMake(4096, 4096));
}

}  // namespace
}  // namespace platform::testing
