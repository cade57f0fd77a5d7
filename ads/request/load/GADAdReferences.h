#pragma once
// What a server request sends: the URL request the SDK Core's ad dictionary describes, or the
// POST of an ad string's fetch URL, and the texts the request keeps beside it. The SDK Core's
// script decides URL, body and encoding; this turns its answer into HTTP. Stateless.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

inline constexpr const char* kGADFetchURLContentType = "text/html; charset=UTF-8";

struct GADAdReferences {
    // None when the dictionary's "url" is unusable: the network source reports that.
    std::optional<platform::URLRequest> URLRequest;
    std::optional<platform::URL> baseURL;
    std::optional<std::string> postBodyString;
    std::string requestID;
};

// The request of an ad dictionary ("base_uri", "url", "post_body", "content_type",
// "use_compression", "cookies_include", "request_id"). A POST only with both a body and a content
// type. With "use_compression" the body goes as Brotli with "Content-Encoding: br"; a body that
// Brotli cannot shrink goes as it is and without that header, so the server never receives a
// plain body labelled as Brotli, nor loses it. "cookies_include" false deletes the URL's cookies
// and turns cookie handling off for the request.
GADAdReferences GADAdReferencesFromAdDictionary(const platform::Value::Dictionary& adDictionary);

// The POST of a fetch URL: the text before "?" is the URL, the text after it the body (without
// "?" the whole text is both). Internal error 8 "Invalid fetch URL." for more than one "?" or a
// first piece that is no URL.
platform::Result<platform::URLRequest> GADFetchURLRequest(const std::string& fetchURLString);

// The error a failed ad-dictionary call ends the request with. Code 2 in any domain is the page
// call's time-out: internal error 2 "Building an ad URL timed out.". A public error passes
// unchanged; any other becomes public error 0 with the "message" of the JSON object its
// description holds (logged "<Zivire> Invalid Request. %@"), or the code's table text.
platform::Error GADAdDictionaryCallError(const platform::Error& error);
bool GADIsAdDictionaryTimeout(const platform::Error& error);
