// Loaded by the engine into every web process of ours: tells each view the process identifier of
// the process that runs its page, so that the view can judge that process by what it does (the
// processor time it uses) rather than by how long it is silent. Runs in the engine's process,
// which carries no sanitizer runtime: this file is built without one and uses only the engine.

#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/web/extension/WebProcessIdentityMessage.h"

namespace {

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    WebKitUserMessage* message = webkit_user_message_new(
        platform::web::kWebProcessIdentityMessage, g_variant_new_int32(static_cast<gint32>(getpid())));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
