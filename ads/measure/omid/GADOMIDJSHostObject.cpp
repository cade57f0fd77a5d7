/*
 * Puts native functions on a named script object and reads the arguments that scripts pass to
 * them.
 */
#include "ads/measure/omid/GADOMIDJSHostObject.h"

#include <string>

// The named object must already exist in the context, since the script below only assigns a
// property on it. For "omidNative" and "sendUrl" the function ends up as this.omidNative.sendUrl.
void GADOMIDInstallHostFunction(platform::JSContext& context, std::string_view objectName, std::string_view functionName,
                                platform::JSContext::HostFunction function) {
    // Installed on the global object under a name no script uses, moved, then removed there.
    const std::string staging = "__omidHost_" + std::string(objectName) + "_" + std::string(functionName);
    context.setHostFunction(staging, std::move(function));
    context.evaluateScript("this." + std::string(objectName) + "." + std::string(functionName) + " = this." + staging +
                           "; delete this." + staging + ";");
}

std::shared_ptr<platform::JSValue> GADOMIDHostArgument(const std::vector<std::shared_ptr<platform::JSValue>>& arguments,
                                                       size_t index) {
    return index < arguments.size() ? arguments[index] : nullptr;
}
