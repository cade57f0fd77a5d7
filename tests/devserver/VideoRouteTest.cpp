// The videos the devserver serves to video creatives: whole or by range, as players read them;
// names that are not plain words find nothing.
#include <gtest/gtest.h>

#include <string>

#include "devserver/DevServer.h"
#include "devserver/videos/VideoFiles.h"
#include "platform/foundation/Bundle.h"
#include "sdkcore/HTTP.h"

namespace devserver {
namespace {

// Fetches one video from a running server whole, by closed range and by open range, measuring each
// part against the whole body, then asks the name lookup directly, with no server. A missing
// header reads as an empty string, so a comparison fails instead of following a null pointer.
std::string header(const sdkcoretest::HTTPAnswer& answer, const char* name) {
    const std::string* value = platform::headerValue(answer.headers, name);
    return value ? *value : "";
}

TEST(VideoRoute, ServesTheVideoWholeAndByRange) {
    platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    DevServer server;
    ASSERT_TRUE(server.start());
    const std::string url = server.baseURL() + "/videos/green.mp4";

    using sdkcoretest::send;
    const auto whole = send(url);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(header(whole, "Content-Type"), "video/mp4");
    // This has to end the test on failure: substr throws when it starts past the end, as at 100
    // below.
    ASSERT_GT(whole.body.size(), 1000u);
    EXPECT_EQ(whole.body.substr(4, 4), "ftyp");

    // Both range ends are inclusive, so 4-7 is four bytes.
    const auto head = send(url, "GET", "", {{"Range", "bytes=4-7"}});
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.body, "ftyp");
    EXPECT_EQ(header(head, "Content-Range"), "bytes 4-7/" + std::to_string(whole.body.size()));

    const auto tail = send(url, "GET", "", {{"Range", "bytes=100-"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, whole.body.substr(100));

    for (const char* path : {"/videos/blue.mp4", "/videos/Green.mp4", "/videos/green.mov", "/videos/%2e%2e/green.mp4"})
        EXPECT_EQ(send(server.baseURL() + path).status, 404) << path;
    server.stop();
}

TEST(VideoRoute, OnlyPlainWordsNameVideos) {
    EXPECT_TRUE(videoFileBytes("green"));
    // The lookup takes the name without its extension, so "green.mp4" is refused here.
    for (const char* name : {"", "blue", "Green", "../videos/green", "green.mp4", "gr een", "/green"})
        EXPECT_FALSE(videoFileBytes(name)) << name;
}

}  // namespace
}  // namespace devserver
