#pragma once
// The protocol of every renderer: turn one ad configuration of a server transaction into ads.
// Renderers are found by class name (the renderer table) and created with their factory, so a
// renderer class registers itself in platform::ClassRegistry under its name. A renderer answers
// exactly once; an absent list (ads or errors) differs from an empty one: a renderer that
// answered with a list of ads, even an empty one, took part in the waterfall.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ads/request/render/GADAdRenderingMetadata.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADServerTransaction;

using GADAds = std::vector<std::shared_ptr<platform::Object>>;
using GADErrors = std::vector<platform::Error>;
using GADRenderCompletion =
    std::function<void(std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata)>;

inline constexpr const char* kGADAdRenderingProtocol = "GADAdRendering";

class GADAdRendering : public platform::Object {
public:
    virtual void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                             const platform::Value::Dictionary& adConfiguration,
                                             GADRenderCompletion completionHandler) = 0;
    // The optional invalidateAndCancel: asked when the render timed out.
    virtual bool respondsToInvalidateAndCancel() const { return false; }
    virtual void invalidateAndCancel() {}
};
