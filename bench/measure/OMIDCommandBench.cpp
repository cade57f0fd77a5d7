// Building the measurement library's command statements: an "error" with a message that needs
// escaping, a media event with its parameters serialised, and a "startSession" with a full
// session context; beside the same statement text put together from ready pieces with plain
// string appends, as the floor.

#include <benchmark/benchmark.h>

#include <string>

#include "ads/measure/omid/GADOMIDCommand.h"
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "platform/foundation/Value.h"

namespace {

// The bare id goes to errorCommand, while the commands built by name take it as a ready JavaScript
// literal, apostrophes included. The raw string must stay defined first, since these globals are
// initialised in order and kSessionId copies it.
const std::string kRawSessionId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const std::string kSessionId = "'" + kRawSessionId + "'";
// Holds double quotes, apostrophes, a line feed, a CR LF pair and a backslash, then 120 plain
// characters, so escaping meets both special and ordinary input.
const std::string kMessage =
    "Verification script \"vendor\" failed: can't read 'geometry'\nat line 12\r\nwith \\ in the path " + std::string(120, 'x');

// The raw message goes in on each pass, so escaping it is timed here, unlike in
// BM_PlainErrorStatement.
void BM_OMIDErrorCommand(benchmark::State& state) {
    for (auto _ : state) {
        std::string statement = GADOMIDCommand::errorCommand(GADOMIDErrorType::Generic, kMessage, kRawSessionId);
        benchmark::DoNotOptimize(statement);
    }
}
BENCHMARK(BM_OMIDErrorCommand);

void BM_PlainErrorStatement(benchmark::State& state) {
    // The escaped message made once: only the appends remain.
    const std::string escaped = GADOMIDCommand::escapedString(kMessage);
    for (auto _ : state) {
        // The string starts afresh in each pass, so its allocation and growth count towards the
        // floor too.
        std::string statement = "(function(){if(this.omidBridge!==undefined){this.omidBridge.error('generic',";
        statement += escaped;
        statement += ",";
        statement += kSessionId;
        statement += ")}})()";
        benchmark::DoNotOptimize(statement);
    }
}
BENCHMARK(BM_PlainErrorStatement);

void BM_OMIDMediaEventCommand(benchmark::State& state) {
    const platform::Value parameters =
        platform::Value::dictionary({{"duration", 30.5}, {"mediaPlayerVolume", 0.8}, {"deviceVolume", 0.5}});
    // The values are built once and serialised on each pass. 30.5 and 0.5 are exact in binary and
    // 0.8 is not, so number formatting meets both cases.
    for (auto _ : state) {
        // The arguments are passed as finished JavaScript text: the event name is quoted first,
        // the parameters become JSON, and the session id already carries its apostrophes.
        std::string statement = GADOMIDCommand::commandWithName(
            "publishMediaEvent", {GADOMIDCommand::stringWithQuotesFromString("start"),
                                  GADOMIDDictionaryUtil::stringFromJSON(parameters), kSessionId});
        benchmark::DoNotOptimize(statement);
    }
}
BENCHMARK(BM_OMIDMediaEventCommand);

void BM_OMIDStartSessionCommand(benchmark::State& state) {
    const platform::Value context = platform::Value::dictionary({
        {"environment", "app"},
        {"adSessionType", "native"},
        {"supports", platform::Value::array({"clid", "vlid"})},
        {"omidNativeInfo", platform::Value::dictionary({{"partnerName", "Zivire"}, {"partnerVersion", "12.1.0"}})},
        {"app", platform::Value::dictionary({{"appId", "com.sonvale.radio"}, {"libraryVersion", "1.5.2-zivire_20241009"}})},
        {"deviceInfo", platform::Value::dictionary({{"deviceType", "x86_64"}, {"os", "iOS"}, {"osVersion", "17.0"}})},
        {"deviceCategory", "mobile"},
    });
    const platform::Value parameters = platform::Value::dictionary({{"vendor", "a=1&b=2"}});
    const platform::Value injected = platform::Value::dictionary(
        {{"9F1C2A3B-0000-4000-8000-000000000001",
          platform::Value::dictionary({{"resourceUrl", "https://v.example/verify.js"}, {"vendorKey", "vendor"}})}});
    // Three JSON serialisations fall inside each pass: the context, the vendor parameters and the
    // resources keyed by id. Only the building of those values is left out of the timing.
    for (auto _ : state) {
        std::string statement = GADOMIDCommand::commandWithName(
            "startSession", {kSessionId, GADOMIDDictionaryUtil::stringFromJSON(context),
                             GADOMIDDictionaryUtil::stringFromJSON(parameters), GADOMIDDictionaryUtil::stringFromJSON(injected)});
        benchmark::DoNotOptimize(statement);
    }
}
BENCHMARK(BM_OMIDStartSessionCommand);

}  // namespace

BENCHMARK_MAIN();
