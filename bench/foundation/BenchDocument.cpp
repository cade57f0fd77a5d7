/*
 * Builds in memory one fixed ad answer, with shared fields under "common" and 21 configurations
 * under "ad_configs". Only the loop indices vary the content, so every call yields an equal
 * document, and the JSON benchmarks that turn it into text and back get the same input in each
 * run.
 */
#include "BenchDocument.h"

#include <string>

namespace bench {

using platform::Value;

platform::Value adResponseDocument() {
    Value configs = Value::array();
    for (int i = 0; i < 21; ++i) {
        const std::string n = std::to_string(i);
        Value trackers = Value::array();
        // Four distinct URLs per configuration, 84 in all: i = 7 and t = 2 give ai=C7x2 and a cid
        // ending in q7.
        for (int t = 0; t < 4; ++t)
            trackers.push("https://ads.example/pagead/adview?ai=C" + n + "x" + std::to_string(t) +
                          "&sigh=Zq8hFQ2tY1k&cid=CAQSKQB7FLtq" + n);
        // The ecpm runs in eighths from 0.125 to 2.625, all exact in binary. The HTML brings
        // quotes and multibyte UTF-8 characters; a hex digit placed right after one of its \x
        // escapes would be read as part of the escape.
        configs.push(Value::dictionary({
            {"ad_type", "banner"},
            {"renderers", Value::array({"FirstPartyRendererBanner", "RecursiveRenderer"})},
            {"refresh_interval", 60},
            {"render_timeout_ms", 10000},
            {"is_mraid", i % 2 == 0},
            {"width", 320},
            {"height", 50},
            {"ecpm", 0.125 * (i + 1)},
            {"impression_urls", trackers},
            {"click_urls", Value::array({"https://ads.example/aclk?sa=L&ai=" + n})},
            {"html", "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body>"
                     "<div id=\"ad\" style=\"width:320px;height:50px\">Creative " + n +
                         " \xE2\x80\x94 caf\xC3\xA9</div><script>window.mraid&&mraid.addEventListener('ready',"
                         "function(){});</script></body></html>"},
            {"settings", Value::dictionary({{"gads:visibility_sampling_ms", 200},
                                            {"gads:active_view:enabled", true},
                                            {"cr:max_retries", 3},
                                            {"labels", Value::array({"a", "b", "c"})}})},
        }));
    }
    return Value::dictionary({
        {"common", Value::dictionary({{"request_id", "vira-sdk-i-v12.1.0-0123456789abcdef"},
                                      {"response_time_ms", 87},
                                      {"gws_query_id", "ZXhhbXBsZS1xdWVyeS1pZA"},
                                      {"settings", Value::dictionary({{"refresh_interval", 60}})}})},
        {"ad_configs", configs},
    });
}

}  // namespace bench
