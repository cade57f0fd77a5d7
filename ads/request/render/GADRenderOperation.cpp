/*
 * Runs one renderer inside a GADOperation that has a time-out. Two closures share the renderer:
 * work starts it and wraps its answer in a GADAdRenderResult, and done takes that answer or the
 * operation's error, sends the debug signals and calls the completion. The two readers at the end
 * supply the checks the bundle makes before it starts an operation.
 */
#include "ads/request/render/GADRenderOperation.h"

#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/request/render/GADServerTransaction.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "platform/foundation/ClassRegistry.h"

void GADStartRenderOperation(const std::string& rendererClassName,
                             const std::shared_ptr<const GADServerTransaction>& transaction,
                             const platform::Value::Dictionary& adConfiguration,
                             std::function<void(std::shared_ptr<GADAdRenderResult>)> completion) {
    // The cast also gives null for a class that is no GADAdRendering. Null is carried into work,
    // so this failure reaches the completion by the same path as an answer.
    auto renderer =
        std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClassName));
    // The configuration arrives by reference and is copied here, because the operation can outlive
    // the caller's dictionary.
    auto work = [renderer, transaction, adConfiguration](GADOperation::Finish finish) {
        if (!renderer) {
            // A registered name whose factory gives no renderer.
            auto result = std::make_shared<GADAdRenderResult>();
            result->errors = GADErrors{GADErrorWithCode(GADErrorInternalError, "Failed to create renderer.")};
            finish(result, std::nullopt);
            return;
        }
        renderer->renderWithServerTransaction(
            transaction, adConfiguration,
            [finish](std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata) {
                auto result = std::make_shared<GADAdRenderResult>();
                result->ads = std::move(ads);
                result->errors = std::move(errors);
                result->metadata = std::move(metadata);
                finish(result, std::nullopt);
            });
    };
    auto done = [renderer, transaction, adConfiguration, completion = std::move(completion)](
                    std::any answer, std::optional<platform::Error> error) {
        // Casting through a pointer gives null for an empty or differently typed answer instead of
        // throwing, so a time-out without an answer gets a fresh result to carry its error.
        auto* given = std::any_cast<std::shared_ptr<GADAdRenderResult>>(&answer);
        std::shared_ptr<GADAdRenderResult> result =
            given && *given ? *given : std::make_shared<GADAdRenderResult>();
        if (error && error->code() == GADInternalErrorOperationTimedOut) {
            if (renderer && renderer->respondsToInvalidateAndCancel()) renderer->invalidateAndCancel();
            result->errors = GADErrors{
                GADInternalErrorWithCode(GADInternalErrorOperationTimedOut, error->localizedDescription())};
        }
        std::shared_ptr<GADEventContext> context;
        if (transaction && transaction->renderingRequest()) context = transaction->renderingRequest()->context();
        GADSendDebugSignals(adConfiguration, std::move(context));
        completion(std::move(result));
    };
    GADOperation::make(kGADRenderAdOperationName, GADRenderTimeoutFromDictionary(adConfiguration), std::move(work),
                       std::move(done))
        ->start();
}

std::optional<platform::Error> GADRenderErrorFromDictionary(const platform::Value::Dictionary& adConfiguration) {
    std::optional<std::string> text = GADConfigurationString(adConfiguration, "error_string");
    // With a text present, startSlot() ends the slot before it looks for a renderer.
    if (!text || text->empty()) return std::nullopt;
    return GADErrorWithCode(GADErrorNoFill, *text);
}

double GADRenderTimeoutFromDictionary(const platform::Value::Dictionary& adConfiguration) {
    // 2500 gives 2.5. The bundle refuses 0 and negative results, so a configuration without a
    // time-out is not rendered.
    return GADConfigurationNumber(adConfiguration, "render_timeout_ms").value_or(0) / 1000;
}
