/*
 * Builds the statement for each session event and passes it to the session's script executor. The
 * publish methods turn their objects into JSON text, let GADOMIDCommand assemble the call, and all
 * end in publishCommand, which picks the thread. Objects that cannot be written are replaced by an
 * error command on the same path, so the scripts hear of the failure.
 */
#include "ads/measure/omid/GADOMIDBridge.h"

#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "ads/measure/omid/GADOMIDMethodInvoker.h"

namespace {

// Empty for a missing object; callers look at the object as well to tell "not given" from "could
// not be written".
std::optional<std::string> jsonText(const std::optional<platform::Value>& object) {
    if (!object) return std::nullopt;
    return GADOMIDDictionaryUtil::stringFromJSON(*object);
}

}  // namespace

GADOMIDBridge::GADOMIDBridge(std::shared_ptr<GADOMIDJSExecutor> jsExecutor, std::string adSessionId)
    : jsExecutor_(std::move(jsExecutor)), adSessionId_(std::move(adSessionId)) {}

std::string GADOMIDBridge::quotedAdSessionId() const { return GADOMIDCommand::stringWithQuotesFromString(adSessionId_); }

void GADOMIDBridge::publishCommand(const std::string& statement) {
    if (jsExecutor_ && jsExecutor_->supportBackgroundThread()) {
        internalPublishCommand(statement);
        return;
    }
    // The task holds its own copy of the statement, since the caller's string may be gone when it
    // runs. The weak pointer keeps a waiting task from prolonging the bridge's life; a bridge
    // destroyed before then sends nothing. The bridge must be owned by a shared_ptr, or the lock
    // fails and the statement is lost.
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this(), statement] {
        if (auto self = weakSelf.lock()) self->internalPublishCommand(statement);
    });
}

void GADOMIDBridge::internalPublishCommand(const std::string& statement) {
    // A bridge without an executor also takes the asynchronous path and ends here without effect.
    if (jsExecutor_) jsExecutor_->injectJavaScriptFromString(statement);
}

platform::Value GADOMIDBridge::configurationJSON(const GADOMIDAdSessionConfiguration& configuration) {
    // Zero means unset, and one unset type is enough for the older form: a creative type with an
    // impression type of 0 gives three keys, and the creative type is left out.
    const bool typesSet = static_cast<unsigned>(configuration.creativeType()) != 0 &&
                          static_cast<unsigned>(configuration.impressionType()) != 0;
    if (!typesSet) {
        return platform::Value::dictionary({
            {"impressionOwner", GADOMIDOwnerString(configuration.impressionOwner())},
            {"videoEventsOwner", GADOMIDOwnerString(configuration.mediaEventsOwner())},
            {"isolateVerificationScripts", configuration.isolateVerificationScripts()},
        });
    }
    const char* creativeType = GADOMIDCreativeTypeString(configuration.creativeType());
    const char* impressionType = GADOMIDImpressionTypeString(configuration.impressionType());
    return platform::Value::dictionary({
        {"impressionOwner", GADOMIDOwnerString(configuration.impressionOwner())},
        {"creativeType", creativeType ? platform::Value(creativeType) : platform::Value()},
        {"impressionType", impressionType ? platform::Value(impressionType) : platform::Value()},
        {"mediaEventsOwner", GADOMIDOwnerString(configuration.mediaEventsOwner())},
        {"isolateVerificationScripts", configuration.isolateVerificationScripts()},
    });
}

void GADOMIDBridge::publishInitWithConfiguration(const GADOMIDAdSessionConfiguration& configuration) {
    publishCommand(GADOMIDCommand::commandWithName(
        "init", {GADOMIDDictionaryUtil::stringFromJSON(configurationJSON(configuration)), quotedAdSessionId()}));
}

void GADOMIDBridge::publishStartEvent(const std::optional<platform::Value>& context,
                                      const std::optional<platform::Value>& verificationParameters,
                                      const std::optional<platform::Value>& injectedResources) {
    const auto contextText = jsonText(context);
    // The context is required, so a missing one is an error just like an unwritable one.
    // Verification parameters may be absent; they are an error only when given and unwritable.
    if (!contextText) {
        publishError(GADOMIDErrorType::Generic, "Bad context for GADOMID start event");
        return;
    }
    const auto parametersText = jsonText(verificationParameters);
    if (verificationParameters && !parametersText) {
        publishError(GADOMIDErrorType::Generic, "Bad verification parameters for GADOMID start event");
        return;
    }
    // The identifier comes first here, so optional texts missing at the end cannot cut it off.
    publishCommand(GADOMIDCommand::commandWithName(
        "startSession", {quotedAdSessionId(), contextText, parametersText, jsonText(injectedResources)}));
}

void GADOMIDBridge::publishError(GADOMIDErrorType type, const std::string& message) {
    publishCommand(GADOMIDCommand::errorCommand(type, message, adSessionId_));
}

void GADOMIDBridge::publishFinishEvent() {
    publishCommand(GADOMIDCommand::commandWithName("finishSession", {quotedAdSessionId()}));
}

void GADOMIDBridge::publishImpressionEvent() {
    publishCommand(GADOMIDCommand::commandWithName("publishImpressionEvent", {quotedAdSessionId()}));
}

void GADOMIDBridge::publishLoadedEvent() {
    // "null" is passed as text because a missing argument would end the list and drop the
    // identifier behind it.
    publishCommand(GADOMIDCommand::commandWithName("publishLoadedEvent", {std::string("null"), quotedAdSessionId()}));
}

void GADOMIDBridge::publishLoadedEvent(const GADOMIDVASTProperties& vastProperties) {
    publishCommand(GADOMIDCommand::commandWithName(
        "publishLoadedEvent", {GADOMIDDictionaryUtil::stringFromJSON(vastProperties.toJSON()), quotedAdSessionId()}));
}

void GADOMIDBridge::publishMediaEvent(const std::string& name, const std::optional<platform::Value>& parameters) {
    const auto parametersText = jsonText(parameters);
    if (parameters && !parametersText) {
        publishError(GADOMIDErrorType::Generic, "Bad parameters for '" + name + "' event");
        return;
    }
    // Without parameters the call for "pause" reads publishMediaEvent('pause',null,'id'): the
    // literal null holds the second place so that the identifier stays third.
    publishCommand(GADOMIDCommand::commandWithName(
        "publishMediaEvent", {GADOMIDCommand::stringWithQuotesFromString(name),
                              parametersText ? parametersText : std::optional<std::string>("null"), quotedAdSessionId()}));
}
