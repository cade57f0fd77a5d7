#pragma once
// A node in the tree of event contexts under one shared root. Objects with a life of their own
// (an ad, a view, a request) make a child of their owner's context, name their component and
// store facts about themselves as entries; events, logs and pings are labelled with a context.
//
// Thread-safety: any thread may read or write a context. Each node guards its own entries with
// its own lock; no lock is held while the parent is asked for its entries, so locks never nest.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADEventContext;

// Adopted by objects that carry an event context.
class GADEventContextSource {
public:
    virtual ~GADEventContextSource() = default;
    virtual std::shared_ptr<GADEventContext> context() const = 0;
};

class GADEventContext : public platform::Object, public GADEventContextSource {
public:
    // The process-wide root: no parent, no component name, identifier "".
    static const std::shared_ptr<GADEventContext>& rootContext();
    // A context with identifier "" and no entries (what the root is made of).
    static std::shared_ptr<GADEventContext> make();
    // A child with the component name and a fresh upper-case UUID as identifier.
    static std::shared_ptr<GADEventContext> make(std::shared_ptr<GADEventContext> parent, std::string component);

    std::shared_ptr<GADEventContext> context() const override;

    const std::shared_ptr<GADEventContext>& parent() const { return parent_; }
    const std::string& identifier() const { return identifier_; }
    const std::optional<std::string>& componentName() const { return componentName_; }

    // The parent's merged entries overlaid with this node's own (nearer nodes win).
    platform::Value::Dictionary userInfo() const;
    // Stores an entry in this node; a null value or an empty key changes nothing.
    void setUserInfoObject(const platform::Value& value, const std::string& key);
    // "component_identifier" for each named node from the root down; computed once.
    std::vector<std::string> componentPath() const;

private:
    GADEventContext() = default;

    mutable std::mutex entriesLock_;
    platform::Value::Dictionary entries_;
    mutable std::mutex pathLock_;
    mutable std::optional<std::vector<std::string>> componentPath_;
    std::shared_ptr<GADEventContext> parent_;
    std::string identifier_;
    std::optional<std::string> componentName_;
};

// The object's context when it adopts GADEventContextSource (and has one), else the root.
std::shared_ptr<GADEventContext> GADEventContextForObject(const std::shared_ptr<platform::Object>& object);

// Stores the error under "error" (as its JSON-safe form) and the code of its public form (or 11
// when there is no error) as decimal text under "public_error_code".
void GADEventContextSetError(const std::shared_ptr<GADEventContext>& context,
                             const std::optional<platform::Error>& error);
