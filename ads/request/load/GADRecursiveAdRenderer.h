#pragma once
// The renderer of configurations that ask the SDK to load again with other parameters: it builds
// a nested targeting from the configuration ("data" "pubid" as ad unit, "ad_type", string
// "extras", the parent's configuration and signals under "pac") and runs a fresh ad source. Its
// errors come back without the nested response information, which its metadata carries instead,
// so the outer load reports the nested networks.

#include <memory>

#include "ads/request/render/GADAdRendering.h"

class GADAdSource;

inline constexpr const char* kGADRecursiveAdRendererClassName = "GADRecursiveAdRenderer";

class GADRecursiveAdRenderer : public GADAdRendering {
public:
    // Registers the class under its name, once.
    static void registerClass();

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

private:
    // Kept for the life of the renderer.
    std::shared_ptr<GADAdSource> adSource_;
};
