/*
 * Keeps facts in a tree whose nodes point up to their parents and do not know their children.
 * Reading therefore walks towards the root: entries are merged on the way back down, and the
 * component path is collected upwards and then reversed. A child holds its parent strongly, so its
 * ancestors live at least as long as it does.
 */
#include "ads/core/events/GADEventContext.h"

#include <algorithm>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/util/GADJSON.h"
#include "platform/util/UUID.h"

const std::shared_ptr<GADEventContext>& GADEventContext::rootContext() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* root = new std::shared_ptr<GADEventContext>(make());
    return *root;
}

std::shared_ptr<GADEventContext> GADEventContext::make() {
    return std::shared_ptr<GADEventContext>(new GADEventContext());
}

std::shared_ptr<GADEventContext> GADEventContext::make(std::shared_ptr<GADEventContext> parent, std::string component) {
    std::shared_ptr<GADEventContext> context = make();
    // Name, parent and identifier are set before the context is handed out and not changed
    // afterwards, which is why they can be read without a lock.
    context->componentName_ = std::move(component);
    context->parent_ = std::move(parent);
    context->identifier_ = platform::UUID().UUIDString();
    return context;
}

std::shared_ptr<GADEventContext> GADEventContext::context() const {
    return std::const_pointer_cast<GADEventContext>(
        std::static_pointer_cast<const GADEventContext>(shared_from_this()));
}

platform::Value::Dictionary GADEventContext::userInfo() const {
    platform::Value::Dictionary own;
    {
        std::lock_guard<std::mutex> lock(entriesLock_);
        own = entries_;
    }
    platform::Value::Dictionary merged = parent_ ? parent_->userInfo() : platform::Value::Dictionary{};
    // Own entries are written last: a parent with a=1, b=2 and a node with b=3 give a=1, b=3.
    for (auto& [key, value] : own) merged[key] = std::move(value);
    return merged;
}

void GADEventContext::setUserInfoObject(const platform::Value& value, const std::string& key) {
    if (value.isNull() || key.empty()) return;
    std::lock_guard<std::mutex> lock(entriesLock_);
    entries_[key] = value;
}

std::vector<std::string> GADEventContext::componentPath() const {
    std::lock_guard<std::mutex> lock(pathLock_);
    // The path can be cached because the names, identifiers and parents it is built from stay
    // fixed. Nodes without a name, like the root, add nothing.
    if (!componentPath_) {
        std::vector<std::string> path;
        for (const GADEventContext* node = this; node; node = node->parent_.get()) {
            if (node->componentName_) path.push_back(*node->componentName_ + "_" + node->identifier_);
        }
        std::reverse(path.begin(), path.end());
        componentPath_ = std::move(path);
    }
    return *componentPath_;
}

std::shared_ptr<GADEventContext> GADEventContextForObject(const std::shared_ptr<platform::Object>& object) {
    // A null object makes the cast give null, so it also ends at the root.
    if (auto* source = dynamic_cast<const GADEventContextSource*>(object.get())) {
        if (std::shared_ptr<GADEventContext> context = source->context()) return context;
    }
    return GADEventContext::rootContext();
}

void GADEventContextSetError(const std::shared_ptr<GADEventContext>& context,
                             const std::optional<platform::Error>& error) {
    if (!context) return;
    std::optional<platform::Error> publicError = GADPublicErrorFromError(error);
    // With no error to convert, the code falls back to 11.
    if (!publicError) publicError = GADErrorWithCode(GADErrorInternalError);
    if (error) context->setUserInfoObject(GADJSONSafeError(*error), "error");
    context->setUserInfoObject(platform::Value(std::to_string(publicError->code())), "public_error_code");
}
