/*
 * Reads and changes the cookies of a WebKitGTK website data manager, translating between
 * HTTPCookie and libsoup's SoupCookie. Each operation starts an asynchronous engine call and hands
 * it a heap-allocated Call, which holds the completion and a reference to the data manager. The
 * engine's callback takes the Call back, finishes the operation, runs the completion and frees it.
 * The store itself can therefore be destroyed while a call is still in flight.
 */
#include "platform/web/WKHTTPCookieStore.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace platform {

namespace {

// The cookie manager belongs to its website data manager, which is what is kept alive.
WebKitCookieManager* engine(void* dataManager) {
    return webkit_website_data_manager_get_cookie_manager(static_cast<WebKitWebsiteDataManager*>(dataManager));
}

// Makes a new cookie that the caller must free with soup_cookie_free. The max age of -1 makes it a
// session cookie unless an expiry is set below.
SoupCookie* soupCookie(const HTTPCookie& cookie) {
    SoupCookie* out = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                      cookie.path.c_str(), -1);
    if (cookie.expiresDate) {
        // The cast drops fractions of a second: 1700000000.9 becomes 1700000000. A time outside
        // GDateTime's range gives null, and the cookie then stays a session cookie.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(*cookie.expiresDate));
        if (expires) {
            soup_cookie_set_expires(out, expires);
            g_date_time_unref(expires);
        }
    }
    soup_cookie_set_secure(out, cookie.isSecure);
    soup_cookie_set_http_only(out, cookie.isHTTPOnly);
    if (cookie.sameSitePolicy) {
        const std::string& policy = *cookie.sameSitePolicy;
        // Any text other than "strict" or "lax" is sent as none; with no policy given, libsoup's
        // default stays.
        soup_cookie_set_same_site_policy(out, policy == "strict"   ? SOUP_SAME_SITE_POLICY_STRICT
                                              : policy == "lax"    ? SOUP_SAME_SITE_POLICY_LAX
                                                                   : SOUP_SAME_SITE_POLICY_NONE);
    }
    return out;
}

// Building a std::string from a null pointer is undefined behaviour, so null becomes empty text.
std::string text(const char* s) { return s ? s : ""; }

HTTPCookie fromSoup(SoupCookie* cookie) {
    HTTPCookie out;
    out.name = text(soup_cookie_get_name(cookie));
    out.value = text(soup_cookie_get_value(cookie));
    out.domain = text(soup_cookie_get_domain(cookie));
    out.path = text(soup_cookie_get_path(cookie));
    if (GDateTime* expires = soup_cookie_get_expires(cookie)) out.expiresDate = static_cast<double>(g_date_time_to_unix(expires));
    out.isSecure = soup_cookie_get_secure(cookie);
    out.isHTTPOnly = soup_cookie_get_http_only(cookie);
    switch (soup_cookie_get_same_site_policy(cookie)) {
        case SOUP_SAME_SITE_POLICY_STRICT:
            out.sameSitePolicy = "strict";
            break;
        case SOUP_SAME_SITE_POLICY_LAX:
            out.sameSitePolicy = "lax";
            break;
        // A policy of none leaves the field unset, so a cookie stored with "none" reads back
        // without a policy.
        default:
            break;
    }
    return out;
}

// One engine call in flight: keeps the store's data manager and the completion until the engine
// answers.
template <typename Completion>
struct Call {
    void* dataManager;
    Completion completion;
    // The reference taken here keeps the cookie manager valid for the finish call, even if the
    // store has gone by then.
    Call(void* m, Completion c) : dataManager(g_object_ref(m)), completion(std::move(c)) {}
    ~Call() { g_object_unref(dataManager); }
    WebKitCookieManager* manager() const { return engine(dataManager); }
};

using DoneCall = Call<WKHTTPCookieStore::Completion>;

// The matching finish function is a template argument, so adding and deleting share this callback
// while each still has the plain C signature the engine expects.
template <gboolean (*finish)(WebKitCookieManager*, GAsyncResult*, GError**)>
void changeFinished(GObject*, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the engine, so the call is freed on return, after its completion
    // has run.
    std::unique_ptr<DoneCall> call(static_cast<DoneCall*>(data));
    GError* error = nullptr;
    finish(call->manager(), result, &error);
    // The error is only freed, not passed on: the completion runs in the same way after a failure
    // as after a success.
    if (error) g_error_free(error);
    if (call->completion) call->completion();
}

}  // namespace

WKHTTPCookieStore::WKHTTPCookieStore(void* engineDataManager) : manager_(g_object_ref(engineDataManager)) {}

WKHTTPCookieStore::~WKHTTPCookieStore() { g_object_unref(manager_); }

void WKHTTPCookieStore::getAllCookies(std::function<void(std::vector<HTTPCookie> cookies)> completion) {
    using ListCall = Call<std::function<void(std::vector<HTTPCookie>)>>;
    webkit_cookie_manager_get_all_cookies(
        engine(manager_), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ListCall> call(static_cast<ListCall*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_all_cookies_finish(call->manager(), result, &error);
            // On failure the list is null, so the completion receives an empty vector, the same as
            // for a store without cookies.
            if (error) g_error_free(error);
            std::vector<HTTPCookie> cookies;
            for (GList* item = list; item; item = item->next) cookies.push_back(fromSoup(static_cast<SoupCookie*>(item->data)));
            // Frees the list and its cookies together; fromSoup has copied their text by now.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            if (call->completion) call->completion(std::move(cookies));
        },
        new ListCall(manager_, std::move(completion)));
}

void WKHTTPCookieStore::setCookie(const HTTPCookie& cookie, Completion completion) {
    SoupCookie* soup = soupCookie(cookie);
    webkit_cookie_manager_add_cookie(engine(manager_), soup, nullptr, changeFinished<webkit_cookie_manager_add_cookie_finish>,
                                     new DoneCall(manager_, std::move(completion)));
    // Only the DoneCall has to last until the engine answers; the soup cookie is released once the
    // call has started.
    soup_cookie_free(soup);
}

void WKHTTPCookieStore::deleteCookie(const HTTPCookie& cookie, Completion completion) {
    SoupCookie* soup = soupCookie(cookie);
    webkit_cookie_manager_delete_cookie(engine(manager_), soup, nullptr,
                                        changeFinished<webkit_cookie_manager_delete_cookie_finish>,
                                        new DoneCall(manager_, std::move(completion)));
    soup_cookie_free(soup);
}

}  // namespace platform
