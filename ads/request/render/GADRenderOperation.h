#pragma once
// One configuration's render: the renderer class made by name, run as the named operation
// "com.zivire.vorov.n.render-ad" with the configuration's own time-out. The completion runs
// once, on a global queue, with the renderer's answer; after a time-out the renderer is asked
// to cancel (when it can) and the result carries internal error 17.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/request/render/GADAdRenderResult.h"

inline constexpr const char* kGADRenderAdOperationName = "com.zivire.vorov.n.render-ad";

void GADStartRenderOperation(const std::string& rendererClassName,
                             const std::shared_ptr<const GADServerTransaction>& transaction,
                             const platform::Value::Dictionary& adConfiguration,
                             std::function<void(std::shared_ptr<GADAdRenderResult>)> completion);

// Public error 1 with the configuration's "error_string" when it is non-empty.
std::optional<platform::Error> GADRenderErrorFromDictionary(const platform::Value::Dictionary& adConfiguration);

// "render_timeout_ms" in seconds; 0 when absent.
double GADRenderTimeoutFromDictionary(const platform::Value::Dictionary& adConfiguration);
