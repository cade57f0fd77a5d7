/*
 * Describes each sheet class to the registry as a subclass of UIViewController. Sheets with a
 * default constructor get a factory; the browser sheet needs a URL to exist, so it is made through
 * a class method instead.
 */
#include "platform/sheets/SheetClasses.h"

#include <stdexcept>
#include <typeindex>

#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/sheets/SFSafariViewController.h"
#include "platform/sheets/SKStoreProductViewController.h"

namespace platform {

namespace {
// Fills in the name, superclass and C++ type but leaves the factory unset, for a class that cannot
// be made without arguments.
template <typename T>
ClassRegistry::ClassDescription controllerClass(const char* name) {
    ClassRegistry::ClassDescription description;
    description.name = name;
    description.superclass = "UIViewController";
    description.type = std::type_index(typeid(T));
    return description;
}

// T must be default-constructible. The factory makes it with make_shared because the sheets call
// shared_from_this, which needs a shared owner.
template <typename T>
ClassRegistry::ClassDescription constructibleControllerClass(const char* name) {
    auto description = controllerClass<T>(name);
    description.factory = [] { return std::shared_ptr<Object>(std::make_shared<T>()); };
    return description;
}
}  // namespace

void registerSheetClasses(ClassRegistry& registry) {
    auto browser = controllerClass<SFSafariViewController>(SFSafariViewController::kClassName);
    browser.classMethods["initWithURL:"] =
        std::function<std::shared_ptr<Object>(const URL&)>([](const URL& url) -> std::shared_ptr<Object> {
            // The constructor throws for a scheme other than http or https; callers that found the
            // class by name get nullptr instead. Other exceptions pass through.
            try {
                return std::make_shared<SFSafariViewController>(url);
            } catch (const std::invalid_argument&) {
                return nullptr;
            }
        });
    // The description is complete before it is moved into the registry, so the class method has to
    // be added above this call.
    registry.registerClass(std::move(browser));
    registry.registerClass(constructibleControllerClass<MFMailComposeViewController>(MFMailComposeViewController::kClassName));
    registry.registerClass(
        constructibleControllerClass<MFMessageComposeViewController>(MFMessageComposeViewController::kClassName));
    registry.registerClass(
        constructibleControllerClass<SKStoreProductViewController>(SKStoreProductViewController::kClassName));
}

}  // namespace platform
