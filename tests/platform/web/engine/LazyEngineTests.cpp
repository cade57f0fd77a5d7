// The web engine's functions are loaded on their first call (platform/core/LazyLibrary.h): that
// call must reach the function with every argument as the caller passed it and return its result.
// Each test runs in a process of its own, where its first call of the engine is the process's
// first.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

TEST(LazyEngine, TheFirstCallKeepsEveryArgument) {
    // Five arguments in five registers, the last an integer.
    SoupCookie* cookie = soup_cookie_new("session", "4f2a", "radio.example", "/listen", 3600);
    ASSERT_NE(cookie, nullptr);
    EXPECT_STREQ(soup_cookie_get_name(cookie), "session");
    EXPECT_STREQ(soup_cookie_get_value(cookie), "4f2a");
    EXPECT_STREQ(soup_cookie_get_domain(cookie), "radio.example");
    EXPECT_STREQ(soup_cookie_get_path(cookie), "/listen");
    GDateTime* expires = soup_cookie_get_expires(cookie);
    ASSERT_NE(expires, nullptr);
    GDateTime* now = g_date_time_new_now_utc();
    const GTimeSpan left = g_date_time_difference(expires, now);
    EXPECT_GT(left, 3500 * G_TIME_SPAN_SECOND);
    EXPECT_LE(left, 3600 * G_TIME_SPAN_SECOND);
    g_date_time_unref(now);
    soup_cookie_free(cookie);
}

TEST(LazyEngine, TheFirstCallReturnsTheFunctionsResult) {
    WebKitURIRequest* request = webkit_uri_request_new("https://radio.example/now-playing?station=1");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(std::string(webkit_uri_request_get_uri(request)), "https://radio.example/now-playing?station=1");
    EXPECT_EQ(std::string(webkit_uri_request_get_http_method(request)), "GET");
    g_object_unref(request);
}
