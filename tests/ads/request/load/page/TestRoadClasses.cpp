/*
 * Backs scripted ad sources and a fill-or-fail renderer with three maps keyed by source name: the
 * scripts to answer with, the last nested request seen, and how often the source was asked. A test
 * registers the classes and scripts a source before starting a load. When the load asks, the
 * source reads its script at that moment, records the ask and answers later from the global queue,
 * after which the test reads the records back. The maps live as long as the process and are not
 * cleared here, so counts add up across tests that share a source name.
 */
#include "TestRoadClasses.h"

#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace testroad {
namespace {

// Guards the three maps below. Their accessors return bare references and take no lock themselves,
// so a caller must hold this one for as long as it uses the reference.
std::mutex scriptsLock;
std::map<std::string, SourceScript>& scripts() {
    static std::map<std::string, SourceScript> map;
    return map;
}
struct NestedRecord {
    platform::Value::Dictionary signals;
    std::shared_ptr<GADTargeting> targeting;
};
std::map<std::string, NestedRecord>& nestedRecords() {
    static std::map<std::string, NestedRecord> map;
    return map;
}
std::map<std::string, int>& askedCounts() {
    static std::map<std::string, int> map;
    return map;
}

class ScriptedSource : public platform::Object, public GADServerTransactionSource {
public:
    explicit ScriptedSource(std::string name) : name_(std::move(name)) {}
    void createServerTransactionForServerRequest(const std::shared_ptr<GADServerRequest>& serverRequest,
                                                 Completion completion) override {
        // The script is copied under the lock and the copy goes into the block, so a later
        // scriptSource call cannot change an answer already under way. The completion also runs
        // without the lock held, so it may ask a source again.
        SourceScript script;
        {
            std::lock_guard lock(scriptsLock);
            // A name that was not scripted gets a default SourceScript here: mode "answer" with an
            // empty configuration.
            script = scripts()[name_];
            ++askedCounts()[name_];
            if (serverRequest->requestOrigin() == "recursive") {
                nestedRecords()[name_] = {serverRequest->signals(), serverRequest->targeting()};
                if (script.nestedConfiguration) script.configuration = *script.nestedConfiguration;
            }
        }
        // The ask has already been counted, so timesAsked goes up for a silent source too, while
        // its completion is not called.
        if (script.mode == "silent") return;
        platform::DispatchQueue::global()->async([script, serverRequest, completion] {
            if (script.mode == "fail") {
                completion(nullptr, script.actions,
                           platform::Error::withDescription("test.source", script.code, "source failed"));
            } else if (script.mode == "empty") {
                completion(nullptr, script.actions, std::nullopt);
            } else {
                auto response = std::make_shared<const GADServerResponse>(script.configuration, nullptr,
                                                                          platform::Value::Data{});
                completion(std::make_shared<GADServerTransaction>(serverRequest, response), script.actions,
                           std::nullopt);
            }
        });
    }

private:
    std::string name_;
};

class TestAd : public platform::Object {};

class TestRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override {
        auto fill = adConfiguration.find("test_fill");
        // The mere presence of "ad" is enough, whatever its value, whereas "test_fill" must be
        // true. A configuration with "test_fill" false and an "ad" therefore still fills.
        const bool fills = (fill != adConfiguration.end() && fill->second.boolValue()) || adConfiguration.count("ad");
        platform::DispatchQueue::global()->async([fills, completionHandler] {
            if (fills) {
                completionHandler(GADAds{std::make_shared<TestAd>()}, GADErrors{}, GADAdRenderingMetadata{});
            } else {
                completionHandler(GADAds{}, GADErrors{platform::Error::withDescription("test.renderer", 7, "no ad")},
                                  GADAdRenderingMetadata{});
            }
        });
    }
};

}  // namespace

void scriptSource(const std::string& name, SourceScript script) {
    std::lock_guard lock(scriptsLock);
    scripts()[name] = std::move(script);
}

// Asking about a source without a nested request inserts an empty record and returns no signals,
// so the result alone does not show whether a nested load happened.
platform::Value::Dictionary lastNestedSignals(const std::string& name) {
    std::lock_guard lock(scriptsLock);
    return nestedRecords()[name].signals;
}

// Takes no lock of its own: lastNestedTargeting locks scriptsLock, and locking a std::mutex twice
// on one thread is undefined behaviour.
std::optional<std::string> lastNestedAdUnit(const std::string& name) {
    auto targeting = lastNestedTargeting(name);
    return targeting ? targeting->adUnitID() : std::nullopt;
}

std::shared_ptr<GADTargeting> lastNestedTargeting(const std::string& name) {
    std::lock_guard lock(scriptsLock);
    return nestedRecords()[name].targeting;
}

int timesAsked(const std::string& name) {
    std::lock_guard lock(scriptsLock);
    return askedCounts()[name];
}

void registerTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = platform::ClassRegistry::shared();
        for (const char* name : {"TestSourceA", "TestSourceB", "TestSourceC"}) {
            // Capturing the bare pointer is enough because it points to a string literal, which
            // outlives the registry's use of the factory.
            registry.registerClass(name, [name] { return std::make_shared<ScriptedSource>(name); });
        }
        registry.registerClass(kUncreatableSource, [] { return std::shared_ptr<platform::Object>(); });
        // The SDK's renderer is already there, as it is once any ad source has been made.
        GADInlineBannerAdRenderer::registerClass();
        registry.replaceClass<TestRenderer>(kGADInlineBannerAdRendererClassName);
    });
}

}  // namespace testroad
